// RLA images: header checks, colour order and line table direction, run-length data that is cut
// or points anywhere, the auxiliary channels and their panels, and the frame reader's RLA kind
// with its crash guard.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>

#include <unistd.h>

#include "rla_builder.h"
#include "vidkit/files/memory/memory_files.h"
#include "vidkit/input/frame_reader/kinds/rla_kind.h"
#include "vidkit/input/frame_reader/kinds/source_kinds.h"
#include "vidkit/input/rla/rla_reader.h"
#include "vidkit/platform/crash_guard.h"

namespace {

using namespace vidkit::rla;
using namespace rla_test;

// A header for a width x height picture whose line table starts at the top row (bottom >= top).
RlaHeader header_of(int32_t width, int32_t height) {
  RlaHeader header;
  header.right = int16_t(width - 1);
  header.bottom = int16_t(height - 1);
  return header;
}

std::unique_ptr<RlaReader> open_bytes(vidkit::MemoryFiles& files, const std::vector<uint8_t>& bytes) {
  files.put("p.rla", bytes);
  return RlaReader::open(files.ops(), "p.rla");
}

// The decoded picture as 32-bit pixels (blue | green << 8 | red << 16 | fourth << 24).
struct Decoded {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;
  uint32_t at(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

Decoded decode_bytes(const std::vector<uint8_t>& bytes) {
  vidkit::MemoryFiles files;
  auto reader = open_bytes(files, bytes);
  Decoded decoded;
  EXPECT_NE(reader, nullptr);
  if (!reader) return decoded;
  const RlaLayout& layout = reader->layout();
  decoded.width = layout.picture_width();
  decoded.height = layout.height;
  std::vector<uint8_t> picture(size_t(decoded.width) * 4 * size_t(decoded.height), 0xEE);
  std::vector<uint8_t> scratch(rla_scratch_bytes(layout));
  RlaLineData data;
  EXPECT_TRUE(reader->read_line_data(&data));
  decode_rla(layout, reader->offsets(), data.bytes.get(), data.size, picture.data(), intptr_t(decoded.width) * 4,
             scratch.data());
  decoded.pixels.resize(picture.size() / 4);
  std::memcpy(decoded.pixels.data(), picture.data(), picture.size());
  return decoded;
}

uint32_t bgra(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 0) { return b | g << 8 | r << 16 | a << 24; }

TEST(RlaHeader, ChecksAndSizes) {
  struct Case {
    const char* what;
    void (*change)(RlaHeader&);
    int32_t width, height;  // 0: refused
  } cases[] = {
      {"plain", [](RlaHeader&) {}, 3, 2},
      {"signed window", [](RlaHeader& h) { h.left = -5; h.right = 5; }, 11, 2},
      {"right below left", [](RlaHeader& h) { h.left = 7; h.right = 4; }, 4, 2},
      {"revision -3", [](RlaHeader& h) { h.revision = -3; }, 3, 2},
      {"revision -1", [](RlaHeader& h) { h.revision = -1; }, 0, 0},
      {"four colour channels", [](RlaHeader& h) { h.colour_channels = 4; }, 0, 0},
      {"16 colour bits", [](RlaHeader& h) { h.colour_bits = 16; }, 0, 0},
      // The matte bits must be 8 even without a matte.
      {"matte bits 0 without matte", [](RlaHeader& h) { h.matte_bits = 0; }, 0, 0},
      {"width 4096", [](RlaHeader& h) { h.left = -2048; h.right = 2047; }, 4096, 2},
      {"width 4097", [](RlaHeader& h) { h.left = -2048; h.right = 2048; }, 0, 0},
  };
  for (const Case& c : cases) {
    RlaHeader header = header_of(3, 2);
    c.change(header);
    vidkit::MemoryFiles files;
    auto reader = open_bytes(files, build_rla(header, 2, {}));
    ASSERT_EQ(reader != nullptr, c.width != 0) << c.what;
    if (!reader) continue;
    EXPECT_EQ(reader->layout().width, c.width) << c.what;
    EXPECT_EQ(reader->layout().height, c.height) << c.what;
  }
  // Height 4097 is refused, 4096 taken; a file shorter than its line table is refused.
  RlaHeader tall = header_of(1, 1);
  tall.bottom = 2047;
  tall.top = -2048;
  vidkit::MemoryFiles files;
  EXPECT_NE(open_bytes(files, build_rla(tall, 4096, {})), nullptr);
  tall.bottom = 2048;
  EXPECT_EQ(open_bytes(files, build_rla(tall, 4097, {})), nullptr);
  std::vector<uint8_t> cut = build_rla(header_of(3, 5), 5, {});
  cut.pop_back();
  EXPECT_EQ(open_bytes(files, cut), nullptr);
  // The data size is what follows the line table.
  auto reader = open_bytes(files, build_rla(header_of(3, 2), 2, {{1, 2, 3}, {4, 5}}));
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->data_size(), 5u);
}

TEST(RlaDecode, ColoursMatteAndLineOrder) {
  const std::vector<uint8_t> red = {200, 200, 200, 9}, green = {1, 2, 3, 4}, blue = {7, 7, 8, 8}, matte = {255, 0, 128, 64};
  for (bool reversed : {false, true}) {
    for (bool with_matte : {false, true}) {
      RlaHeader header = header_of(4, 2);
      if (reversed) std::swap(header.bottom, header.top);
      header.matte_channels = with_matte ? 1 : 0;
      const std::vector<uint8_t> first = colour_line(red, green, blue, with_matte ? matte : std::vector<uint8_t>{});
      const std::vector<uint8_t> second = colour_line(blue, red, green, with_matte ? matte : std::vector<uint8_t>{});
      const Decoded d = decode_bytes(build_rla(header, 2, {first, second}));
      ASSERT_EQ(d.width, 4);
      // Entry 0 is the top row, or the bottom row when bottom < top.
      const int32_t y0 = reversed ? 1 : 0, y1 = 1 - y0;
      for (int32_t x = 0; x < 4; ++x) {
        const uint32_t a = with_matte ? matte[size_t(x)] : 0;
        EXPECT_EQ(d.at(x, y0), bgra(red[size_t(x)], green[size_t(x)], blue[size_t(x)], a)) << x << reversed << with_matte;
        EXPECT_EQ(d.at(x, y1), bgra(blue[size_t(x)], red[size_t(x)], green[size_t(x)], a)) << x << reversed << with_matte;
      }
    }
  }
}

// One line of a 4-pixel picture: red as given (raw stored bytes with their count), green and blue
// runs of 1 and 2.
TEST(RlaDecode, RunLengthDataThatIsCutOrOverlong) {
  const std::vector<uint8_t> green_blue = [] {
    std::vector<uint8_t> bytes = channel({3, 1});
    const auto blue = channel({3, 2});
    bytes.insert(bytes.end(), blue.begin(), blue.end());
    return bytes;
  }();
  struct Case {
    const char* what;
    std::vector<uint8_t> red_stored;  // count and codes, as stored
    std::vector<uint8_t> red;         // decoded red of the four pixels
    bool green_blue_follow = true;    // false: what follows red lies beyond the data
  } cases[] = {
      {"literal and run", {0, 4, 0xFF, 10, 1, 20}, {10, 20, 20, 0}},
      {"literal cut by the byte count", {0, 3, 0xFC, 10, 11, 12, 13}, {10, 11, 0, 0}},
      {"run count without its byte", {0, 3, 0xFF, 10, 5, 99}, {10, 0, 0, 0}},
      {"stores past the width dropped", {0, 2, 9, 50, 77, 77}, {50, 50, 50, 50}},
      {"junk after the pixels skipped", {0, 6, 3, 60, 1, 2, 3, 4}, {60, 60, 60, 60}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> line = c.red_stored;
    // The junk case's count covers the junk; the others' stored bytes past the count are junk too.
    line.resize(2 + (size_t(line[0]) << 8 | line[1]));
    line.insert(line.end(), green_blue.begin(), green_blue.end());
    const Decoded d = decode_bytes(build_rla(header_of(4, 1), 1, {line}));
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(d.at(x, 0), bgra(c.red[size_t(x)], 1, 2)) << c.what << " x " << x;
  }
}

TEST(RlaDecode, LinesAndChannelsOutsideTheData) {
  const std::vector<uint8_t> good = colour_line({5, 5, 5}, {6, 6, 6}, {7, 7, 7});
  // Five rows: line data for row 0 only; rows 1-4 point before the data, into the line table,
  // past the end of the file and at row 0's data.
  const uint32_t data_start = 740 + 4 * 5;
  std::vector<uint8_t> bytes = build_rla(header_of(3, 5), 5, {good}, {0, 12, 744, 1u << 30, data_start});
  const Decoded d = decode_bytes(bytes);
  for (int32_t x = 0; x < 3; ++x) {
    EXPECT_EQ(d.at(x, 0), bgra(5, 6, 7)) << x;
    EXPECT_EQ(d.at(x, 1), 0u) << "offset before the data";
    EXPECT_EQ(d.at(x, 3), 0u) << "offset past the file";
    EXPECT_EQ(d.at(x, 4), bgra(5, 6, 7)) << "shared line";
  }
  // Row 2 points into the line table: before the line data, so it stays zero.
  for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(d.at(x, 2), 0u);
  // A last channel cut by the end of the file keeps what arrived.
  std::vector<uint8_t> line = colour_line({5, 5, 5}, {6, 6, 6}, {1, 2, 3});
  line.resize(line.size() - 2);  // blue: count 4, codes 0xFD 1 (2 and 3 missing)
  const Decoded cut_file = decode_bytes(build_rla(header_of(3, 1), 1, {line}));
  EXPECT_EQ(cut_file.at(0, 0), bgra(5, 6, 1));
  EXPECT_EQ(cut_file.at(1, 0), bgra(5, 6, 0));
  // A line whose data ends inside the first count.
  std::vector<uint8_t> one_byte = build_rla(header_of(3, 1), 1, {{0}});
  const Decoded tiny = decode_bytes(one_byte);
  EXPECT_EQ(tiny.at(0, 0), 0u);
}

TEST(RlaDecode, AuxiliaryLettersAndPanels) {
  struct Case {
    const char* program;
    int32_t panels;
  } cases[] = {
      {"renderer", 1},      {"r(Z)", 3},   {"r(U)", 2},       {"r(N)", 4},        {"r(ZU)", 4},
      {"a(z,Z)V", 3},       {"a(zun)", 1}, {"(EOBRC)x(Z)", 1}, {"(V) (Z)", 1},    {"(Z", 3},
  };
  for (const Case& c : cases) {
    RlaHeader header = header_of(2, 1);
    header.program = c.program;
    vidkit::MemoryFiles files;
    auto reader = open_bytes(files, build_rla(header, 1, {}));
    ASSERT_NE(reader, nullptr) << c.program;
    EXPECT_EQ(reader->layout().panels, c.panels) << c.program;
    EXPECT_EQ(reader->layout().picture_width(), 2 * c.panels) << c.program;
  }
}

TEST(RlaDecode, AuxiliaryPanelValues) {
  // Three pixels; channels after the colours: E (1 plane, skipped), Z, U (u then v), N.
  RlaHeader header = header_of(3, 1);
  header.program = "studio(EZUN)";
  header.matte_channels = 1;
  std::vector<uint8_t> line = colour_line({1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12});
  const auto e_plane = channel(run_length({99, 99, 99}));
  line.insert(line.end(), e_plane.begin(), e_plane.end());
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const auto z = word_planes({float_bits(-500.0f), float_bits(3.0f), float_bits(-2000.0f)});
  line.insert(line.end(), z.begin(), z.end());
  const auto u = word_planes({float_bits(0.5f), float_bits(1.0f), float_bits(nan)});
  line.insert(line.end(), u.begin(), u.end());
  const auto v = word_planes({float_bits(-0.2f), float_bits(0.1f), float_bits(2.0f)});
  line.insert(line.end(), v.begin(), v.end());
  const uint32_t n0 = (0x3FCu << 22) | (0x155u << 12) | (0x2AAu << 2);
  const auto n = word_planes({n0, 0xFFFFFFFFu, 0x3u});
  line.insert(line.end(), n.begin(), n.end());
  const Decoded d = decode_bytes(build_rla(header, 1, {line}));
  ASSERT_EQ(d.width, 12);
  // Panel 0: the picture with its matte.
  EXPECT_EQ(d.at(0, 0), bgra(1, 4, 7, 10));
  EXPECT_EQ(d.at(2, 0), bgra(3, 6, 9, 12));
  // Panel 1: U, u in byte 0 and v in byte 1.
  EXPECT_EQ(d.at(3, 0), bgra(0, 0, 127));
  EXPECT_EQ(d.at(4, 0), bgra(0, 25, 255));
  EXPECT_EQ(d.at(5, 0), bgra(0, 255, 0));
  // Panel 2: Z from 0 ... -1000 to 0 ... 255, grey.
  EXPECT_EQ(d.at(6, 0), bgra(127, 127, 127));
  EXPECT_EQ(d.at(7, 0), 0u);
  EXPECT_EQ(d.at(8, 0), bgra(255, 255, 255));
  // Panel 3: N's three 10-bit fields taken to 8 bits.
  EXPECT_EQ(d.at(9, 0), bgra(0xAA, 0x55, 0xFF));
  EXPECT_EQ(d.at(10, 0), bgra(255, 255, 255));
  EXPECT_EQ(d.at(11, 0), 0u);
}

TEST(RlaDecode, ZAloneLeavesTheUPanelBlack) {
  RlaHeader header = header_of(1, 1);
  header.program = "(Z)";
  std::vector<uint8_t> line = colour_line({9}, {9}, {9});
  const auto z = word_planes({float_bits(-1000.0f)});
  line.insert(line.end(), z.begin(), z.end());
  const Decoded d = decode_bytes(build_rla(header, 1, {line}));
  ASSERT_EQ(d.width, 3);
  EXPECT_EQ(d.at(0, 0), bgra(9, 9, 9));
  EXPECT_EQ(d.at(1, 0), 0u);
  EXPECT_EQ(d.at(2, 0), bgra(255, 255, 255));
}

class RlaKind : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("vidkit_rla_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
    vidkit::crash_flags_clear_for_testing();
  }
  void TearDown() override {
    vidkit::frames::set_rla_decode_probe_for_testing(nullptr);
    std::filesystem::remove_all(dir_);
  }
  std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
  }
  std::filesystem::path dir_;
};

struct NoSkips : vidkit::frames::SkipProgress {
  void skipping(uint32_t) override { ADD_FAILURE() << "an RLA image has one frame"; }
  void crashed(const vidkit::frames::CrashReport&) override { ADD_FAILURE(); }
};

TEST_F(RlaKind, PropertiesAndPicture) {
  RlaHeader header = header_of(2, 2);
  header.program = "(U)";
  header.matte_channels = 1;
  std::vector<uint8_t> top = colour_line({10, 20}, {30, 40}, {50, 60}, {70, 80});
  const auto u = word_planes({float_bits(1.0f), 0}), v = word_planes({0, 0});
  top.insert(top.end(), u.begin(), u.end());
  top.insert(top.end(), v.begin(), v.end());
  const std::vector<uint8_t> bytes = build_rla(header, 2, {top, colour_line({1, 2}, {3, 4}, {5, 6}, {7, 8})});
  const std::string path = write("still.rla", bytes);
  vidkit::frames::OpenRequest request;
  request.name = path.substr(0, path.size() - 4);
  vidkit::frames::KindOpen opened = vidkit::frames::open_rla_kind(request);
  ASSERT_EQ(opened.outcome, vidkit::frames::OpenOutcome::kOpened);
  auto& source = *opened.reader;
  const auto& p = source.properties();
  EXPECT_EQ(p.format_code, uint32_t(GFILE_RLA));
  EXPECT_EQ(p.format_text, "RLA still image");
  EXPECT_EQ(p.opened_name, path);
  EXPECT_EQ(p.width, 4);
  EXPECT_EQ(p.height, 2);
  EXPECT_EQ(p.bits, 32);
  EXPECT_EQ(p.rate_numerator, 15);
  EXPECT_EQ(p.rate_denominator, 1);
  EXPECT_EQ(p.frame_count, 1u);
  EXPECT_TRUE(p.has_alpha);
  NoSkips skips;
  source.start_at(0, skips);
  vidkit::frames::SourceFrame frame;
  const vidkit::frames::ReadOutcome outcome = source.read_frame(&frame);
  EXPECT_EQ(outcome.crash.guard, vidkit::GuardResult::Completed);
  EXPECT_EQ(frame.picture.bits, 32);
  EXPECT_EQ(frame.picture.width, 4);
  EXPECT_EQ(frame.picture.height, 2);
  EXPECT_EQ(frame.data_size, bytes.size() - 748);
  auto pixel = [&](int32_t x, int32_t y) {
    uint32_t v;
    std::memcpy(&v, frame.picture.row(y) + 4 * x, 4);
    return v;
  };
  EXPECT_EQ(pixel(0, 0), bgra(10, 30, 50, 70));
  EXPECT_EQ(pixel(1, 0), bgra(20, 40, 60, 80));
  EXPECT_EQ(pixel(2, 0), bgra(0, 0, 255));
  EXPECT_EQ(pixel(3, 0), bgra(0, 0, 0));
  EXPECT_EQ(pixel(1, 1), bgra(2, 4, 6, 8));
  // Not an RLA image: not this kind.
  write("other.rla", std::vector<uint8_t>(800, 0));
  request.name = (dir_ / "other.rla").string();
  EXPECT_EQ(vidkit::frames::open_rla_kind(request).outcome, vidkit::frames::OpenOutcome::kNotThisKind);
}

TEST_F(RlaKind, CrashKeepsThePicture) {
  const std::string path = write("c.rla", build_rla(header_of(1, 1), 1, {colour_line({1}, {2}, {3})}));
  vidkit::frames::OpenRequest request;
  request.name = path;
  vidkit::frames::KindOpen opened = vidkit::frames::open_rla_kind(request);
  ASSERT_NE(opened.reader, nullptr);
  auto& source = *opened.reader;
  vidkit::frames::SourceFrame frame;
  auto pixel = [&] {
    uint32_t v;
    std::memcpy(&v, frame.picture.row(0), 4);
    return v;
  };
  // A crash before any good picture: black, reported as the first RLA crash.
  vidkit::frames::set_rla_decode_probe_for_testing([] { vidkit::guard_raise_fault(); });
  vidkit::frames::ReadOutcome outcome = source.read_frame(&frame);
  EXPECT_EQ(outcome.crash.guard, vidkit::GuardResult::CrashedFirstTime);
  EXPECT_EQ(outcome.crash.kind, vidkit::CrashKind::Rla);
  EXPECT_TRUE(outcome.crash.send_crash_text);
  EXPECT_EQ(pixel(), 0u);
  vidkit::frames::set_rla_decode_probe_for_testing(nullptr);
  outcome = source.read_frame(&frame);
  EXPECT_EQ(outcome.crash.guard, vidkit::GuardResult::Completed);
  EXPECT_EQ(pixel(), bgra(1, 2, 3));
  // A later crash keeps the last good picture and is no longer the first.
  vidkit::frames::set_rla_decode_probe_for_testing([] { vidkit::guard_raise_fault(); });
  outcome = source.read_frame(&frame);
  EXPECT_EQ(outcome.crash.guard, vidkit::GuardResult::Crashed);
  EXPECT_EQ(pixel(), bgra(1, 2, 3));
}

}  // namespace
