// The bit file on the platform's own files: the POSIX back end natively, the Win32 back end
// under wine64 (share modes, kernel file times, result codes of erase and rename).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/core/temp_files.h"
#ifdef _WIN32
#include <windows.h>
#endif
#include "vidkit/vidkit.h"

namespace {

std::vector<uint8_t> read_all(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(BitFilePlatform, WritesReadsAndReopens) {
  temp_files::TempDir dir;
  std::string path = dir.file("data.bin");
  QELFile* file = QELFileCreate(-256, path.c_str());
  ASSERT_NE(file, nullptr);
  // 5000 values of 13 bits make 65000 bits, which round up to 8125 bytes.
  for (uint32_t i = 0; i < 5000; ++i) QELFilePutBits(file, i, 13);
  QELFileFlush(file, 1);
  EXPECT_EQ(file->write_failed, 0u);
  EXPECT_EQ(QELFileSize(file), (5000u * 13 + 7) / 8);
  QELFileClose(file);
  EXPECT_EQ(read_all(path).size(), (5000u * 13 + 7) / 8);

  file = QELFileOpen(100, path.c_str(), QELFILE_READ_ONLY);
  ASSERT_NE(file, nullptr);
  // The & 0x1FFF keeps the low 13 bits; every i below 5000 fits, so each value must read back
  // unchanged.
  for (uint32_t i = 0; i < 5000; ++i) ASSERT_EQ(QELFileGetBits(file, 13), i & 0x1FFF) << i;
  QELFilePut8(file, 1);  // the system refuses writes to a read-only file
  QELFileFlush(file, 0);
  // write_failed records the refusal once the buffered byte is flushed, and the file's length is
  // then checked to be unchanged.
  EXPECT_EQ(file->write_failed, 1u);
  QELFileClose(file);
  EXPECT_EQ(read_all(path).size(), (5000u * 13 + 7) / 8);
}

TEST(BitFilePlatform, SizeLeavesTheSystemFilePointerWhereItIs) {
  temp_files::TempDir dir;
  std::string path = dir.write("size.bin", std::vector<uint8_t>(3000, 7));
  QELFile* file = QELFileOpen(0, path.c_str(), QELFILE_READ_WRITE);
  ASSERT_NE(file, nullptr);
  // Reading two bytes first moves the file position to 2 before the size query.
  EXPECT_EQ(QELFileGet16(file), 0x0707u);
  EXPECT_EQ(QELFileSize(file), 3000u);
  QELFilePut8(file, 9);  // lands where the system file pointer stands: byte 2
  QELFileClose(file);
  std::vector<uint8_t> bytes = read_all(path);
  ASSERT_EQ(bytes.size(), 3000u);
  EXPECT_EQ(bytes[2], 9);
  // Byte 3 keeping its 7 shows that only one byte was written.
  EXPECT_EQ(bytes[3], 7);
}

TEST(BitFilePlatform, OpenFailsForMissingFilesDirectoriesAndLongNames) {
  temp_files::TempDir dir;
  EXPECT_EQ(QELFileOpen(64, dir.file("missing").c_str(), QELFILE_READ_ONLY), nullptr);
  // Opening the directory itself must fail just like opening a missing file, as must creating in a
  // missing folder or under a 300-character name.
  EXPECT_EQ(QELFileOpen(64, dir.file("").c_str(), QELFILE_READ_ONLY), nullptr);
  EXPECT_EQ(QELFileCreate(64, dir.file("no-such-folder/x").c_str()), nullptr);
  EXPECT_EQ(QELFileCreate(64, (dir.file("") + std::string(300, 'n')).c_str()), nullptr);
}

TEST(BitFilePlatform, TimesRoundTripAsTheHighWordOfTheFileTime) {
  temp_files::TempDir dir;
  std::string path = dir.write("t.bin", {1, 2, 3});
  QELFile* file = QELFileOpen(64, path.c_str(), QELFILE_READ_WRITE);
  ASSERT_NE(file, nullptr);
  const uint32_t stamp = 0x01D2A3B4;  // in 2017
  // The stamp must read back both from the open file and after closing and reopening it read-only,
  // so it has to reach the file system rather than stay in the handle.
  QELFileSetTime(file, stamp);
  EXPECT_EQ(QELFileGetTime(file), stamp);
  QELFileClose(file);
  file = QELFileOpen(64, path.c_str(), QELFILE_READ_ONLY);
  EXPECT_EQ(QELFileGetTime(file), stamp);
  QELFileClose(file);
}

TEST(BitFilePlatform, EraseAndRenameAnswerTheirResultCodes) {
  temp_files::TempDir dir;
  std::string a = dir.write("A", {1, 2}), b = dir.file("B"), c = dir.write("C", {3});
  std::filesystem::create_directories(dir.file("folder"));
  // A is renamed to B; afterwards only B exists, and it holds A's two bytes.
  EXPECT_EQ(QELFileRename(b.c_str(), a.c_str()), 0u) << "the new name comes first";
  EXPECT_FALSE(std::filesystem::exists(a));
  EXPECT_EQ(read_all(b), (std::vector<uint8_t>{1, 2}));
  struct Case {
    const char* what;
    uint32_t result, expected;
  };
  // The calls run in the order of the initialiser list, so "erase" removes B and "erase again"
  // finds it missing. 0 means done, 1 a missing file or folder, and 2 an existing target or a
  // folder.
  const Case cases[] = {
      {"rename of a missing file", QELFileRename(dir.file("D").c_str(), a.c_str()), 1},
      {"rename into a missing folder", QELFileRename(dir.file("none/B").c_str(), b.c_str()), 1},
      {"rename onto an existing file", QELFileRename(c.c_str(), b.c_str()), 2},
      {"erase", QELFileErase(b.c_str()), 0},
      {"erase again", QELFileErase(b.c_str()), 1},
      {"erase in a missing folder", QELFileErase(dir.file("none/C").c_str()), 1},
      {"erase a folder", QELFileErase(dir.file("folder").c_str()), 2},
  };
  for (const Case& test : cases) EXPECT_EQ(test.result, test.expected) << test.what;
  // C survives the refused rename onto it.
  EXPECT_TRUE(std::filesystem::exists(c));
}

#ifdef _WIN32
// A reader beside a writer must allow the writing, as players reading a growing movie do.
HANDLE open_beside_writer(const std::string& path) {
  // With FILE_SHARE_WRITE, this open tolerates the writer's write access, so it succeeds exactly
  // when the writer's handle shares reading.
  return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                     nullptr);
}

TEST(BitFilePlatform, CreatedFilesShareReadingOnlyWhenAsked) {
  temp_files::TempDir dir;
  std::string alone = dir.file("alone.bin"), shared = dir.file("shared.bin");
  QELFile* writer = QELFileCreate(64, alone.c_str());
  ASSERT_NE(writer, nullptr);
  HANDLE reader = open_beside_writer(alone);
  EXPECT_EQ(reader, INVALID_HANDLE_VALUE) << "shared with nobody";
  if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
  QELFileClose(writer);

  writer = QELFileCreateWithRead(64, shared.c_str());
  ASSERT_NE(writer, nullptr);
  QELFilePut32(writer, 0x11223344);
  // Flushing puts the four bytes into the file before the second handle reads them.
  QELFileFlush(writer, 0);
  reader = open_beside_writer(shared);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE) << "others may read while it is written";
  uint32_t value = 0;
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(reader, &value, 4, &got, nullptr));
  EXPECT_EQ(value, 0x11223344u);
  CloseHandle(reader);
  // A second open for writing must fail while the writer holds the file.
  EXPECT_EQ(CreateFileA(shared.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE)
      << "nobody else may write";
  QELFileClose(writer);
}

TEST(BitFilePlatform, OpenedFilesShareReadingOnly) {
  temp_files::TempDir dir;
  std::string path = dir.write("open.bin", {1, 2, 3, 4});
  // For each mode, a second read-only open is expected to succeed only beside a read-only one, and
  // creating the same file beside either mode must fail.
  for (uint32_t mode : {QELFILE_READ_ONLY, QELFILE_READ_WRITE}) {
    QELFile* file = QELFileOpen(64, path.c_str(), mode);
    ASSERT_NE(file, nullptr);
    QELFile* other = QELFileOpen(64, path.c_str(), QELFILE_READ_ONLY);
    EXPECT_EQ(other != nullptr, mode == QELFILE_READ_ONLY) << "a second reader beside mode " << mode;
    QELFileClose(other);
    EXPECT_EQ(QELFileCreate(64, path.c_str()), nullptr) << "no writer beside mode " << mode;
    QELFileClose(file);
  }
}
#endif

}  // namespace
