// The QELFlic and QELOFlic exports on the platform's files (the DLL in the Windows trees): a
// written animation read back through the reader's exports, names, palettes and seeking.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "vidkit/vidkit.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The directory name carries gtest's random seed, so runs with different seeds use different
// folders.
TEST(FlicExports, WrittenAnimationReadsBack) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("vidkit_flic_exports_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directories(dir);
  const std::string base = (dir / "anim").string();

  // Asking for a 321 x 200 animation yields no writer.
  EXPECT_EQ(QELOFlicCreate(base.c_str(), 321, 200, -4000), nullptr);
  // The time code -6667 is read back unchanged below.
  QELOFlic* writer = QELOFlicCreate(base.c_str(), 10, 6, -6667);
  ASSERT_NE(writer, nullptr);
  EXPECT_EQ(writer->width, 10u);
  EXPECT_EQ(writer->height, 6u);
  std::vector<Bytes> frames;
  Bytes palette(768);
  for (uint32_t i = 0; i < 768; ++i) palette[i] = uint8_t(i);
  for (uint32_t n = 0; n < 4; ++n) {
    Bytes p(60);
    // Row i / 10 and column i % 10: frame n adds n only to its own row n, so frame 0 is plain x %
    // 7 and each later frame differs in one row, with values below 7.
    for (uint32_t i = 0; i < 60; ++i) p[i] = uint8_t((i % 10 + n * (i / 10 == n)) % 7);
    EXPECT_EQ(QELOFlicPutNext(writer, p.data(), n == 0 ? palette.data() : nullptr), 1);
    frames.push_back(p);
  }
  EXPECT_EQ(writer->frames_written, 4u);
  // Close returns the bytes written, which must equal the size of base + ".flc", since the writer
  // adds the extension.
  const uint32_t size = QELOFlicClose(writer);
  EXPECT_EQ(size, std::filesystem::file_size(base + ".flc"));

  QELFlic* flic = QELFlicOpen(base.c_str());
  ASSERT_NE(flic, nullptr);
  char name[260] = {};
  EXPECT_STREQ(QELFlicGetName(flic, name), (base + ".flc").c_str());
  EXPECT_STREQ(name, (base + ".flc").c_str());
  EXPECT_EQ(flic->frame_count, 4u);
  EXPECT_EQ(flic->frame_time_code, -6667);
  // For 10 x 6 the reader's buffer is 12 bytes wide and 8 rows high.
  EXPECT_EQ(flic->row_step, 12u);
  EXPECT_EQ(flic->buffer_height, 8u);
  // Filled with 0xAA so the check below shows that the margins beyond 10 x 6 are set to 0.
  Bytes buffer(12 * 8, 0xAA);
  for (uint32_t n = 0; n < 4; ++n) {
    // GetNext must return 2 on frame 0, the one written with a palette, and 1 on the others.
    EXPECT_EQ(QELFlicGetNext(flic, buffer.data()), n == 0 ? 2u : 1u);
    for (uint32_t y = 0; y < 8; ++y)
      for (uint32_t x = 0; x < 12; ++x)
        ASSERT_EQ(buffer[y * 12 + x], x < 10 && y < 6 ? frames[n][y * 10 + x] : 0) << n << ": " << x << "," << y;
  }
  EXPECT_EQ(Bytes(QELFlicGetPalette(flic), QELFlicGetPalette(flic) + 768), palette);
  // Goto counts frames from 1, so frame 2 is frames[1]. Its row 2 holds (1 + 0) % 7 = 1 at column
  // 1, where frames[2] would hold 3.
  EXPECT_EQ(QELFlicGoto(flic, 2, buffer.data()), 2u);
  EXPECT_EQ(buffer[2 * 12 + 1], frames[1][21]);
  // Null handles give nullptr or 0, and both close calls accept nullptr.
  EXPECT_EQ(QELFlicGetName(nullptr, name), nullptr);
  EXPECT_EQ(QELFlicGetNext(nullptr, buffer.data()), 0u);
  QELFlicClose(flic);
  QELFlicClose(nullptr);
  EXPECT_EQ(QELOFlicClose(nullptr), 0u);
  EXPECT_EQ(QELFlicOpen((dir / "missing").string().c_str()), nullptr);
  std::filesystem::remove_all(dir);
}

}  // namespace
