// The bit file over the memory-backed file table: positions, buffering, bits, mode switches and
// the edge cases of its interface.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "decoder/base/allocator.h"
#include "vidkit/files/memory/memory_files.h"
#include "vidkit/util/bit_file.h"
#include "vidkit/vidkit.h"

namespace {

using vidkit::bit_file_create;
using vidkit::bit_file_open;
using vidkit::MemoryFiles;

// Builds a byte pattern from i * 7 + i / 256, cut to 8 bits. The second term makes bytes 256 apart
// differ by one: byte 0 is 0 and byte 256 is 1. A read served from the wrong buffer offset
// therefore shows as a mismatch.
std::vector<uint8_t> counting_bytes(size_t count) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
  return bytes;
}

// Fixture over one memory-backed file table. Tests open files through its helpers, and TearDown
// fails the test if any handle is still open, so every path must close what it opened.
struct BitFileTest : ::testing::Test {
  MemoryFiles files;
  // Opens an existing file. The buffer defaults to 64 bytes and the mode to read-write.
  QELFile* open(const std::string& name, int32_t buffer = 64, uint32_t mode = QELFILE_READ_WRITE) {
    return bit_file_open(files.ops(), buffer, name.c_str(), mode);
  }
  // Creates or truncates a file with the given buffer size. The last argument of bit_file_create
  // is always false here.
  QELFile* create(const std::string& name, int32_t buffer = 64) {
    return bit_file_create(files.ops(), buffer, name.c_str(), false);
  }
  void TearDown() override { EXPECT_EQ(files.open_handles(), 0u) << "a file was left open"; }
};

// Bits come from the low end of each byte first. 0xAB is 10101011, so 3 bits give 011 = 3. The
// next 8 bits take the top five bits of 0xAB (0x15) and the low three of 0xCD (5 << 5 = 0xA0),
// giving 0xB5. The last 5 bits are 0xCD >> 3 = 0x19, which ends exactly on the byte boundary.
TEST_F(BitFileTest, ReadsBitsLeastSignificantFirstAcrossBytes) {
  files.put("ab", {0xAB, 0xCD});
  QELFile* file = open("ab", 64, QELFILE_READ_ONLY);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(QELFileGetBits(file, 3), 3u);
  EXPECT_EQ(QELFileGetPos(file), 0u) << "a partly read byte is not yet passed";
  EXPECT_EQ(QELFileBitPos(file), 3u);
  EXPECT_EQ(QELFileGetBits(file, 8), 0xB5u);
  EXPECT_EQ(QELFileGetBits(file, 5), 0x19u);
  EXPECT_EQ(QELFileGetPos(file), 2u);
  EXPECT_EQ(QELFileBitPos(file), 0u);
  QELFileClose(file);
}

// Bits fill each byte from the low end. 5 in 3 bits and 1 in 5 bits make 5 | 1 << 3 = 0x0D. 3 in 2
// bits starts the second byte, and the alignment pads it with zeros to 0x03. A put of zero bits
// writes nothing.
TEST_F(BitFileTest, WritesBitsIntoBytesLeastSignificantFirst) {
  QELFile* file = create("bits");
  QELFilePutBits(file, 5, 3);
  QELFilePutBits(file, 1, 5);
  QELFilePutBits(file, 0x3, 2);
  QELFileByteAlign(file);  // completes the pending byte with zero bits
  QELFilePutBits(file, 0xFFFF, 0);
  QELFileClose(file);
  EXPECT_EQ(files.bytes("bits"), (std::vector<uint8_t>{0x0D, 0x03}));
}

// Writes each width from 1 to 32 four times, so values start at shifting bit offsets. The 16-byte
// buffer makes refills fall mid-value. The file is then read back from 0 with the same widths.
TEST_F(BitFileTest, EveryWidthFrom1To32RoundTripsAtEveryBitOffset) {
  QELFile* file = create("widths", 16);
  std::vector<std::pair<uint32_t, uint32_t>> written;
  uint32_t seed = 12345;
  for (int pass = 0; pass < 4; ++pass) {
    for (uint32_t bits = 1; bits <= 32; ++bits) {
      // A fixed linear congruential step gives the same values on every run.
      seed = seed * 1103515245u + 12345u;
      // A shift by 32 is undefined for a 32-bit value, so the full width keeps the seed whole
      // instead of building a mask.
      uint32_t value = bits == 32 ? seed : seed & ((1u << bits) - 1);
      QELFilePutBits(file, seed, bits);  // bits above the width are ignored
      written.emplace_back(value, bits);
    }
  }
  QELFilePutBits(file, 0xFFFFFFFFu, 40);  // more than 32 bits: taken as 32
  written.emplace_back(0xFFFFFFFFu, 32);
  QELFileSetPos(file, 0);
  for (auto [value, bits] : written) ASSERT_EQ(QELFileGetBits(file, bits), value) << bits << " bits";
  QELFileClose(file);
}

// With 3 bits pending, byte and 16-bit puts are not aligned. Every byte is split across two stored
// bytes, and the reads that follow must undo the same shift.
TEST_F(BitFileTest, ByteReadsAndWritesFollowPendingBits) {
  QELFile* file = create("shifted");
  QELFilePutBits(file, 0x5, 3);
  const uint8_t bytes[] = {0x12, 0x34, 0xFF};
  EXPECT_EQ(QELFilePut(file, bytes, 3), 3u);
  QELFilePut16(file, 0xBEEF);
  QELFilePutBits(file, 0x1F, 5);
  QELFileFlush(file, 0);
  // The stream is 101, then the bytes, then the 16-bit value, then 11111: shifted by 3 bits.
  std::vector<uint8_t> expected;
  // Each stored byte is the 3 bits carried from before plus the next byte shifted up by 3; its top
  // 3 bits carry on. For 0x12 that is 5 | 0x90 = 0x95 with carry 0. The 16-bit value enters low
  // byte first, as 0xEF then 0xBE.
  uint32_t carry = 0x5;
  for (uint8_t b : {0x12, 0x34, 0xFF, 0xEF, 0xBE}) {
    expected.push_back(static_cast<uint8_t>(carry | b << 3));
    carry = b >> 5;
  }
  // The last byte holds the final 3-bit carry and the five one-bits of 0x1F.
  expected.push_back(static_cast<uint8_t>(carry | 0x1F << 3));
  EXPECT_EQ(files.bytes("shifted"), expected);

  // Seeking to 0 on the same handle switches from writing to reading. The reads mirror the writes
  // in kind and order.
  QELFileSetPos(file, 0);
  EXPECT_EQ(QELFileGetBits(file, 3), 5u);
  uint8_t back[3] = {};
  EXPECT_EQ(QELFileGet(file, back, 3), 3u);
  EXPECT_EQ(std::vector<uint8_t>(back, back + 3), std::vector<uint8_t>(bytes, bytes + 3));
  EXPECT_EQ(QELFileGet16(file), 0xBEEFu);
  EXPECT_EQ(QELFileGetBits(file, 5), 0x1Fu);
  QELFileClose(file);
}

// Multi-byte values are stored low byte first, and Put8 keeps only the low 8 bits of 0x1FF. The
// file is reopened with a 4-byte buffer so the 32-bit read straddles a refill.
TEST_F(BitFileTest, ValuesAreLittleEndianAndShortReadsGiveWhatArrived) {
  QELFile* file = create("values");
  QELFilePut8(file, 0x1FF);
  QELFilePut16(file, 0x1234);
  QELFilePut32(file, 0x89ABCDEF);
  QELFilePut8(file, 0x77);
  QELFilePut8(file, 0x66);
  QELFileClose(file);
  EXPECT_EQ(files.bytes("values"), (std::vector<uint8_t>{0xFF, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89, 0x77, 0x66}));
  file = open("values", 4, QELFILE_READ_ONLY);
  EXPECT_EQ(QELFileGet8(file), 0xFFu);
  EXPECT_EQ(QELFileGet16(file), 0x1234u);
  EXPECT_EQ(QELFileGet32(file), 0x89ABCDEFu);
  // Only 0x77 and 0x66 remain, so the 32-bit read returns them in its low bytes with zero above.
  // Every read after that gives 0.
  EXPECT_EQ(QELFileGet32(file), 0x6677u) << "only two bytes were left";
  EXPECT_EQ(QELFileGet8(file), 0u);
  EXPECT_EQ(QELFileGetBits(file, 12), 0u);
  EXPECT_TRUE(QELFileAtEnd(file));
  QELFileClose(file);
}

// A bit read asking for more than is left returns the remaining bits at the bottom of the result.
// The file is the single byte 0xC3 = 11000011. After 4 bits, both 12 and 5 more give 0xC. With
// nothing read first, 12 bits give all of 0xC3. After 3 bits, 32 give 0xC3 >> 3 = 0x18.
TEST_F(BitFileTest, BitReadsAtTheEndGiveTheRestOfTheStreamInPlace) {
  struct Case {
    uint32_t first_bits, bits, expected;
  };
  const Case cases[] = {
      {4, 12, 0xC}, {4, 5, 0xC}, {0, 12, 0xC3}, {3, 32, 0xC3 >> 3}, {1, 24, 0xC3 >> 1},
  };
  for (const Case& c : cases) {
    // Each case gets its own table, so positions and cached state from the case before cannot
    // carry over.
    MemoryFiles local;
    local.put("one", {0xC3});
    QELFile* file = bit_file_open(local.ops(), 16, "one", QELFILE_READ_ONLY);
    QELFileGetBits(file, c.first_bits);
    EXPECT_EQ(QELFileGetBits(file, c.bits), c.expected) << c.first_bits << " then " << c.bits;
    // Every case ends with the one byte passed and no bits pending, whatever width was asked.
    EXPECT_EQ(QELFileGetPos(file), 1u);
    EXPECT_EQ(QELFileBitPos(file), 0u) << "nothing is left";
    QELFileClose(file);
  }
}

// 1000 bytes go through a 64-byte buffer, so the buffer goes out many times and the last bytes are
// still pending when the size is asked.
TEST_F(BitFileTest, WrittenBytesReadBackAfterSeekingOnAReadWriteFile) {
  files.put("rw", {});
  QELFile* file = open("rw", 64, QELFILE_READ_WRITE);
  std::vector<uint8_t> bytes = counting_bytes(1000);
  // Half through the exports, half through the inline fast paths of the library's own loops.
  for (size_t i = 0; i < bytes.size(); ++i) i % 2 ? QELFilePut8(file, bytes[i]) : vidkit::put8(file, bytes[i]);
  EXPECT_EQ(QELFileSize(file), 1000u) << "bytes waiting in the buffer count";
  // SetPos returns the position it left, here 1000.
  EXPECT_EQ(QELFileSetPos(file, 0), 1000u);
  std::vector<uint8_t> back(1000);
  // Reads alternate between the two paths too, with the inline one on every third byte.
  for (size_t i = 0; i < back.size(); ++i) back[i] = static_cast<uint8_t>(i % 3 ? QELFileGet8(file) : vidkit::get8(file));
  EXPECT_EQ(back, bytes);
  EXPECT_TRUE(QELFileAtEnd(file));
  QELFileClose(file);
  // After close the table holds every byte, so closing wrote out what the buffer still held.
  EXPECT_EQ(files.bytes("rw"), bytes);
}

// Mixes reads and writes on one handle. A write lands where the read stopped, and the next read
// goes on after the written bytes rather than where the read buffer had been filled.
TEST_F(BitFileTest, SwitchingBetweenReadAndWriteKeepsTheLogicalPosition) {
  files.put("mix", counting_bytes(300));
  QELFile* file = open("mix", 32);
  uint8_t head[10];
  EXPECT_EQ(QELFileGet(file, head, 10), 10u);
  QELFilePut32(file, 0xDDCCBBAA);  // overwrites bytes 10 to 13
  EXPECT_EQ(QELFileGetPos(file), 14u);
  EXPECT_EQ(QELFileGet8(file), counting_bytes(300)[14]) << "reading goes on after the written bytes";
  EXPECT_EQ(QELFileGetPos(file), 15u);
  // This byte lands at 15, right after byte 14 was read.
  QELFilePut8(file, 0x99);
  QELFileClose(file);
  std::vector<uint8_t> expected = counting_bytes(300);
  expected[10] = 0xAA, expected[11] = 0xBB, expected[12] = 0xCC, expected[13] = 0xDD, expected[15] = 0x99;
  EXPECT_EQ(files.bytes("mix"), expected);
}

// After 40 single-byte reads, the 64-byte buffer holds bytes 0 to 63. A position inside it is
// served by moving the cursor; a position outside costs a system seek.
TEST_F(BitFileTest, SeekingBackIntoTheReadBufferOnlyMovesTheCursor) {
  files.put("seek", counting_bytes(200));
  QELFile* file = open("seek", 64, QELFILE_READ_ONLY);
  for (int i = 0; i < 40; ++i) QELFileGet8(file);
  // The counters are taken now so the following checks count only what the seeks cause.
  uint32_t seeks = files.calls.seeks, reads = files.calls.reads;
  EXPECT_TRUE(QELFileIsInBuffer(file, 5));
  // 64 is one past the last buffered byte.
  EXPECT_FALSE(QELFileIsInBuffer(file, 64));
  // SetPos returns the position before the move, here 40.
  EXPECT_EQ(QELFileSetPos(file, 5), 40u);
  EXPECT_EQ(files.calls.seeks, seeks) << "the system file pointer was moved";
  EXPECT_EQ(QELFileGet8(file), counting_bytes(200)[5]);
  EXPECT_EQ(files.calls.reads, reads);
  // The position returned is 6, one past byte 5 just read.
  EXPECT_EQ(QELFileSetPos(file, 150), 6u);  // outside the buffer: the system pointer moves
  EXPECT_EQ(files.calls.seeks, seeks + 1);
  EXPECT_EQ(QELFileGet8(file), counting_bytes(200)[150]);
  // The read of byte 150 left the position at 151, so this is a seek to the current position.
  EXPECT_EQ(QELFileSetPos(file, 151), 151u) << "the current position: nothing happens";
  QELFileClose(file);
}

// 12 bits pass the first byte and half of the second, so the byte position is 1. A seek, even one
// inside the buffer, throws the half-read bits away.
TEST_F(BitFileTest, SeekingDropsPartlyReadBits) {
  files.put("bits", {0xFF, 0x0F, 0xF0});
  QELFile* file = open("bits", 64, QELFILE_READ_ONLY);
  QELFileGetBits(file, 12);
  EXPECT_EQ(QELFileGetPos(file), 1u);
  QELFileSetPos(file, 0);  // inside the buffer
  EXPECT_EQ(QELFileBitPos(file), 0u);
  EXPECT_EQ(QELFileGetBits(file, 8), 0xFFu);
  QELFileClose(file);
}

// Asking the size must not move the system file pointer. This is checked against the table's own
// pointer and the seek counter, and the file's system_position must still match that pointer.
TEST_F(BitFileTest, SizeAsksTheSystemWithoutMovingItsFilePointer) {
  files.put("size", counting_bytes(100));
  QELFile* file = open("size", 16, QELFILE_READ_ONLY);
  QELFileGet8(file);
  uint64_t pointer = MemoryFiles::position(file->handle);
  uint32_t seeks = files.calls.seeks;
  EXPECT_EQ(QELFileSize(file), 100u);
  EXPECT_EQ(MemoryFiles::position(file->handle), pointer);
  EXPECT_EQ(files.calls.seeks, seeks);
  EXPECT_EQ(file->system_position, pointer) << "the system position is the real file pointer";
  EXPECT_FALSE(QELFileAtEnd(file));
  QELFileClose(file);
}

// The size, cached at 10, must grow as 20 bytes are written from position 10. After seeking back
// the answer is 30, not the cached 10.
TEST_F(BitFileTest, SizeKeepsWrittenBytesAfterSeekingBack) {
  files.put("grow", counting_bytes(10));
  QELFile* file = open("grow", 8);
  EXPECT_EQ(QELFileSize(file), 10u);  // now cached
  QELFileSetPos(file, 10);
  for (int i = 0; i < 20; ++i) QELFilePut8(file, i);
  QELFileSetPos(file, 0);
  EXPECT_EQ(QELFileSize(file), 30u);
  QELFileClose(file);
}

// The cached size of 0 must take in the byte that the switch to reading flushes. The 4 bits of 0x5
// are padded to one byte, which reads back as 0x05, and the size becomes 1.
TEST_F(BitFileTest, SizeCountsBitsFlushedWhenSwitchingToReading) {
  QELFile* file = create("pad");
  EXPECT_EQ(QELFileSize(file), 0u);  // now cached
  QELFilePutBits(file, 0x5, 4);
  EXPECT_EQ(QELFileGetBits(file, 8), 0x05u) << "the pending bits are padded and read back";
  EXPECT_EQ(QELFileSize(file), 1u);
  EXPECT_TRUE(QELFileAtEnd(file));
  QELFileClose(file);
}

// Align moves the position to the next multiple of the alignment. Where that lies past the end of
// a writable file, the gap is filled with zero bytes. Each case gives the existing size, start
// position, alignment, whether the file is created, and the expected position and size.
TEST_F(BitFileTest, AlignMovesToTheNextMultipleAndPadsPastTheEnd) {
  struct Case {
    const char* what;
    uint32_t existing, position, alignment;
    bool created;
    uint64_t expected_position, expected_size;
  };
  const Case cases[] = {
      {"appends zero bytes at the end of a file being written", 0, 6, 4, true, 8, 8},
      {"moves inside the file", 20, 6, 4, false, 8, 20},
      {"already aligned", 20, 8, 4, false, 8, 20},
      {"alignment 0 does nothing", 20, 7, 0, false, 7, 20},
      {"pads a read-write file past its end", 10, 10, 16, false, 16, 16},
  };
  // Every case needs a table of its own, since one case's file must not affect the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryFiles local;
    local.put("a", std::vector<uint8_t>(c.existing, 0x11));
    QELFile* file = c.created ? bit_file_create(local.ops(), 64, "a", false)
                              : bit_file_open(local.ops(), 64, "a", QELFILE_READ_WRITE);
    // A created file reaches its position by writing 0x22 bytes, so the padding follows pending
    // writes; an opened file seeks instead.
    if (c.created) {
      for (uint32_t i = 0; i < c.position; ++i) QELFilePut8(file, 0x22);
    } else {
      QELFileSetPos(file, c.position);
    }
    QELFileAlign(file, c.alignment);
    EXPECT_EQ(QELFileGetPos(file), c.expected_position);
    QELFileClose(file);
    std::vector<uint8_t> bytes = local.bytes("a");
    EXPECT_EQ(bytes.size(), c.expected_size);
    // Only bytes past both the old end and the written bytes must be zero. That is bytes 6 to 7
    // for the created file, 10 to 15 for the padded read-write file, and none where the size is
    // unchanged.
    for (size_t i = std::max<size_t>(c.existing, c.created ? c.position : 0); i < bytes.size(); ++i)
      EXPECT_EQ(bytes[i], 0) << i;
  }
}

// The single bit becomes byte 0x01 padded with zeros, and three zero bytes follow to reach a
// multiple of 4.
TEST_F(BitFileTest, AlignCompletesPendingBitsFirst) {
  QELFile* file = create("a");
  QELFilePutBits(file, 1, 1);
  QELFileAlign(file, 4);
  QELFileClose(file);
  EXPECT_EQ(files.bytes("a"), (std::vector<uint8_t>{0x01, 0, 0, 0}));
}

// Aligning 5 to 4 would reach 8, but a read-only file of 6 bytes cannot be padded, so the position
// stops at 6. No write is tried, so write_failed stays 0 and the bytes are unchanged.
TEST_F(BitFileTest, AlignPastTheEndOfAReadOnlyFileStopsAtTheEnd) {
  files.put("ro", counting_bytes(6));
  QELFile* file = open("ro", 64, QELFILE_READ_ONLY);
  QELFileSetPos(file, 5);
  QELFileAlign(file, 4);
  EXPECT_EQ(QELFileGetPos(file), 6u);
  EXPECT_EQ(file->write_failed, 0u);
  QELFileClose(file);
  EXPECT_EQ(files.bytes("ro"), counting_bytes(6));
}

// The lines are "one\r\n", "two\n", "\n", "longer\r\r\n" and "last" with no line end. They are
// read through an 8-byte buffer so lines straddle refills.
TEST_F(BitFileTest, GetLineStopsAtLineEndsAndStripsThem) {
  files.put("lines", std::vector<uint8_t>{'o', 'n', 'e', '\r', '\n', 't', 'w', 'o', '\n', '\n', 'l', 'o', 'n', 'g',
                                          'e', 'r', '\r', '\r', '\n', 'l', 'a', 's', 't'});
  QELFile* file = open("lines", 8, QELFILE_READ_ONLY);
  char line[32];
  struct Step {
    uint32_t size;
    const char* expected;
  };
  // Size 1 leaves room only for the terminator and size 0 for nothing; neither consumes input,
  // since "two" follows. Size 4 gives "lon", and the next call gives the rest, "ger", with both
  // carriage returns and the newline stripped. Past the end an empty string comes back.
  const Step steps[] = {{32, "one"}, {1, ""}, {0, ""}, {32, "two"}, {32, ""}, {4, "lon"},
                        {32, "ger"}, {32, "last"}, {32, ""}};
  for (const Step& step : steps) {
    // Filling with 'x' makes a missing terminator fail the string compare. line[0] is cleared so
    // the size-0 call, which writes nothing, still reads as empty.
    std::memset(line, 'x', sizeof line);
    line[0] = '\0';
    // GetLine returns the buffer it was given.
    EXPECT_EQ(QELFileGetLine(file, line, step.size), line);
    EXPECT_STREQ(line, step.expected) << "size " << step.size;
  }
  QELFileClose(file);
}

// The buffer size given to open is taken by its magnitude and capped at 64 << 20 bytes. So -100
// gives 100, both INT32_MIN and INT32_MAX give the cap, and 0 means no buffer. Opening only
// records the size.
TEST_F(BitFileTest, BufferSizesAreTakenByMagnitudeAndLimited) {
  struct Case {
    int32_t asked;
    uint32_t allocated;
  };
  const Case cases[] = {{0, 0}, {100, 100}, {-100, 100}, {64 << 20, 64 << 20}, {(64 << 20) + 1, 64 << 20},
                        {INT32_MIN, 64 << 20}, {INT32_MAX, 64 << 20}};
  files.put("f", {1, 2, 3});
  for (const Case& c : cases) {
    QELFile* file = open("f", c.asked);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->allocated_size, c.allocated) << c.asked;
    EXPECT_EQ(file->buffer, nullptr) << "the buffer comes with the first read or write";
    EXPECT_EQ(QELFileGetPos(file), 0u);
    QELFileClose(file);
  }
}

// With buffer size 0, every Get8 is one system read: 10 bytes cost 10 reads, and no buffer is ever
// allocated.
TEST_F(BitFileTest, UnbufferedFilesAskTheSystemForEveryRead) {
  files.put("u", counting_bytes(50));
  QELFile* file = open("u", 0, QELFILE_READ_ONLY);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(QELFileGet8(file), counting_bytes(50)[i]);
  EXPECT_EQ(files.calls.reads, 10u);
  EXPECT_EQ(file->buffer, nullptr);
  QELFileClose(file);
}

// With a 100-byte buffer, 150 single reads take two refills. The 500-byte read takes the 50 bytes
// left in the buffer and fetches the other 450 in one system call, so the count rises by one. From
// 650 only 350 bytes remain, and after that 0.
TEST_F(BitFileTest, BufferedFilesRefillInAllocatedSizesAndReadLargeCountsDirectly) {
  files.put("b", counting_bytes(1000));
  QELFile* file = open("b", 100, QELFILE_READ_ONLY);
  for (int i = 0; i < 150; ++i) QELFileGet8(file);
  EXPECT_EQ(files.calls.reads, 2u);
  std::vector<uint8_t> big(500);
  EXPECT_EQ(QELFileGetNB(file, big.data(), 500), 500u);  // 50 from the buffer, 450 directly
  EXPECT_EQ(files.calls.reads, 3u);
  std::vector<uint8_t> all = counting_bytes(1000);
  EXPECT_EQ(big, std::vector<uint8_t>(all.begin() + 150, all.begin() + 650));
  EXPECT_EQ(QELFileGetNB(file, big.data(), 500), 350u) << "a short read at the end is a count";
  EXPECT_EQ(QELFileGetNB(file, big.data(), 10), 0u);
  QELFileClose(file);
}

// 10 bytes wait in the 100-byte buffer with no system write. The 500-byte put fills the buffer
// with 90, writes it out, and sends the other 410 in a second write. Flush with 0 writes without a
// commit; with 1 the table sees one commit.
TEST_F(BitFileTest, LargeWritesGoDirectlyAndSmallOnesWait) {
  QELFile* file = create("w", 100);
  std::vector<uint8_t> bytes = counting_bytes(1000);
  EXPECT_EQ(QELFilePutNB(file, bytes.data(), 10), 10u);
  EXPECT_EQ(files.calls.writes, 0u);
  EXPECT_EQ(QELFilePutNB(file, bytes.data() + 10, 500), 500u);  // fills, writes out, rest direct
  EXPECT_EQ(files.calls.writes, 2u);
  EXPECT_EQ(QELFilePutNB(file, bytes.data() + 510, 490), 490u);
  QELFileFlush(file, 0);
  EXPECT_EQ(files.calls.commits, 0u);
  QELFileFlush(file, 1);
  EXPECT_EQ(files.calls.commits, 1u);
  QELFileClose(file);
  EXPECT_EQ(files.bytes("w"), bytes);
}

// The table takes 150 bytes in all. The 90 bytes first put only wait in the buffer, so nothing
// fails yet.
TEST_F(BitFileTest, ShortWritesSetTheFailureFlagAndReturnWhatTheSystemTook) {
  files.set_capacity(150);
  QELFile* file = create("full", 100);
  std::vector<uint8_t> bytes = counting_bytes(400);
  EXPECT_EQ(QELFilePut(file, bytes.data(), 90), 90u);
  EXPECT_EQ(file->write_failed, 0u);
  // 10 bytes complete the buffer, which goes out whole; 290 go directly and 50 of them fit.
  EXPECT_EQ(QELFilePut(file, bytes.data(), 300), 10u + 50u);
  EXPECT_EQ(file->write_failed, 1u);
  QELFileClose(file);
  EXPECT_EQ(files.bytes("full").size(), 150u);
}

// The allocation hook refuses only the request made for a 4096-byte buffer, its size plus the
// allocator's overhead. The size is a static because the lambda is passed as a plain function
// pointer and cannot capture.
TEST_F(BitFileTest, AFailedBufferAllocationLeavesTheFileUnbuffered) {
  static uint32_t refused_size;
  refused_size = 4096 + zerva::kAllocOverhead;
  ZervaSetAllocator([](size_t bytes) -> void* { return bytes == refused_size ? kZervaAllocRefuse : nullptr; },
                    nullptr);
  files.put("nomem", counting_bytes(20));
  QELFile* file = open("nomem", 4096, QELFILE_READ_ONLY);
  EXPECT_EQ(QELFileGet8(file), counting_bytes(20)[0]);
  // The hook is removed before the checks so no later allocation is refused.
  ZervaSetAllocator(nullptr, nullptr);
  // The file falls back to unbuffered, with no buffer and allocated size 0, and reads go on from
  // byte 1.
  EXPECT_EQ(file->buffer, nullptr);
  EXPECT_EQ(file->allocated_size, 0u);
  EXPECT_EQ(QELFileGet8(file), counting_bytes(20)[1]);
  EXPECT_EQ(QELFileGetPos(file), 2u);
  QELFileClose(file);
}

// Names of 259 characters open; 260 are refused rather than cut, so a name with its terminator
// fits the 260-byte array below. Modes 0, 1, 249 and 252 are refused, and a null name fails both
// open and create.
TEST_F(BitFileTest, OpenAndCreateRefuseBadArguments) {
  files.put("there", {1});
  std::string longest(259, 'n'), too_long(260, 'n');
  files.put(longest, {1});
  files.put(too_long, {1});
  EXPECT_EQ(open("missing", 64, QELFILE_READ_ONLY), nullptr);
  for (uint32_t mode : {0u, 1u, 249u, 252u}) EXPECT_EQ(open("there", 64, mode), nullptr) << mode;
  EXPECT_EQ(bit_file_open(files.ops(), 64, nullptr, QELFILE_READ_ONLY), nullptr);
  EXPECT_EQ(bit_file_create(files.ops(), 64, nullptr, false), nullptr);
  EXPECT_EQ(open(too_long, 64, QELFILE_READ_ONLY), nullptr) << "a name is never stored truncated";
  EXPECT_EQ(create(too_long), nullptr);
  QELFile* file = open(longest, 64, QELFILE_READ_ONLY);
  ASSERT_NE(file, nullptr);
  char name[260];
  // GetName copies into the caller's array and returns the file's own name. With a null array it
  // only returns the name.
  EXPECT_EQ(QELFileGetName(file, name), file->name);
  EXPECT_EQ(std::string(name), longest);
  EXPECT_EQ(QELFileGetName(file, nullptr), file->name);
  QELFileClose(file);
}

// Creating over an existing file empties it. Mode is 1, size and AtEnd report an empty file, and
// after close the name still exists with no bytes.
TEST_F(BitFileTest, CreateTruncatesAndStartsInWriteMode) {
  files.put("old", counting_bytes(100));
  QELFile* file = create("old");
  EXPECT_EQ(file->mode, 1u);
  EXPECT_EQ(QELFileSize(file), 0u);
  EXPECT_TRUE(QELFileAtEnd(file));
  QELFileClose(file);
  EXPECT_TRUE(files.exists("old"));
  EXPECT_TRUE(files.bytes("old").empty());
}

// 0x01D2A3B4 becomes the high 32 bits of all three file times, with the low word zero, and GetTime
// returns that high word. The byte written before must already be in the table when SetTime
// returns.
TEST_F(BitFileTest, TimesAreTheHighWordOfTheFileTime) {
  files.put("t", {1, 2, 3});
  QELFile* file = open("t");
  QELFilePut8(file, 9);
  QELFileSetTime(file, 0x01D2A3B4);
  EXPECT_EQ(files.bytes("t")[0], 9) << "SetTime flushes first";
  EXPECT_EQ(QELFileGetTime(file), 0x01D2A3B4u);
  EXPECT_EQ(files.write_time("t"), uint64_t{0x01D2A3B4} << 32);
  EXPECT_EQ(files.creation_time("t"), uint64_t{0x01D2A3B4} << 32);
  EXPECT_EQ(files.access_time("t"), uint64_t{0x01D2A3B4} << 32);
  QELFileClose(file);
}

// Every call accepts a null file. Value reads give 0, AtEnd gives 1, and name and line reads give
// null. Puts, align, flush and close do nothing. GetLine still clears the caller's line, from "x"
// to "".
TEST_F(BitFileTest, NullFilesAnswerZero) {
  char line[8] = "x";
  uint8_t byte = 0;
  EXPECT_EQ(QELFileGet8(nullptr), 0u);
  EXPECT_EQ(QELFileGet32(nullptr), 0u);
  EXPECT_EQ(QELFileGetBits(nullptr, 5), 0u);
  EXPECT_EQ(QELFileGet(nullptr, &byte, 1), 0u);
  EXPECT_EQ(QELFilePut(nullptr, &byte, 1), 0u);
  EXPECT_EQ(QELFileSize(nullptr), 0u);
  EXPECT_EQ(QELFileGetPos(nullptr), 0u);
  EXPECT_EQ(QELFileSetPos(nullptr, 5), 0u);
  EXPECT_EQ(QELFileAtEnd(nullptr), 1u);
  EXPECT_EQ(QELFileGetName(nullptr, line), nullptr);
  EXPECT_EQ(QELFileGetLine(nullptr, line, sizeof line), nullptr);
  EXPECT_STREQ(line, "");
  EXPECT_EQ(QELFileGetTime(nullptr), 0u);
  QELFilePut8(nullptr, 1);
  QELFilePutBits(nullptr, 1, 3);
  QELFileAlign(nullptr, 4);
  QELFileFlush(nullptr, 1);
  QELFileClose(nullptr);
}

// rename takes the new name before the old one. It reports missing when the old name is absent and
// failed when the new one is taken. A second erase of the same name reports missing.
TEST_F(BitFileTest, EraseAndRenameAnswerTheirCodes) {
  const vidkit::FileOps& ops = files.ops();
  files.put("A", {1, 2});
  files.put("C", {3});
  EXPECT_EQ(ops.rename(ops.context, "B", "A"), vidkit::kNameDone) << "the new name comes first";
  EXPECT_FALSE(files.exists("A"));
  EXPECT_EQ(files.bytes("B"), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(ops.rename(ops.context, "D", "A"), vidkit::kNameMissing);
  EXPECT_EQ(ops.rename(ops.context, "C", "B"), vidkit::kNameFailed) << "the new name exists";
  EXPECT_EQ(ops.erase(ops.context, "B"), vidkit::kNameDone);
  EXPECT_EQ(ops.erase(ops.context, "B"), vidkit::kNameMissing);
}

}  // namespace
