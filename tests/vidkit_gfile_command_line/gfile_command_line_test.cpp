// GFileCommandLine as a table: a command line, the values it stores, and what is left of the line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "vidkit/vidkit.h"

namespace {

// Everything GFileCommandLine stores, with the values an empty line gives.
struct Stored {
  // Checks GFileCommandLine, which reads vidkit switches from a command line into 26 optional
  // outputs and removes the text of each switch it reads, leaving the surrounding spaces and all
  // other text for the caller. Stored gathers every output together with its empty-line default.
  // parse_all poisons every output, runs the parser on a writable copy of the line, and returns
  // the values along with the edited line. Table rows compare both against a Stored built by
  // with(); separate tests cover null output pointers, the link between the first palette index
  // and the colour count, and a null line.
  uint32_t flags = 0;
  int32_t input_rate[2] = {0, 0};
  int32_t output_rate[2] = {0, 0};
  int32_t median = 0;
  uint32_t softening = 0;
  int32_t contrast = 0;
  // Brightness defaults to 100 and gamma to 1, while most other picture settings default to 0.
  int32_t brightness = 100;
  float gamma = 1.0f;
  int32_t threshold = 0;
  int32_t width_code = 0, height_code = 0;
  int32_t x = 0, y = 0;
  int32_t frame_width = 0, frame_height = 0;
  int32_t first_frame = 0, last_frame = 0;
  // -1 when no /U is given; /U0 and anything above 65536 give 65536 instead.
  int32_t frames_to_analyse = -1;
  int32_t first_palette_index = 0;
  // With 256 colours the centred first index is (256 - 256) / 2 = 0.
  int32_t palette_colour_count = 256;
  int32_t alternation_step = 0;
  int32_t reserve_mode = 0;
  int32_t pack_mode = 0;
  std::string palette_file_name;

  // The tests compare describe() text rather than using this operator, so a failure names every
  // field.
  bool operator==(const Stored&) const = default;
};

// Prints every field on one line. Gamma goes through %g, so the parsed gamma and 2.2f are compared
// at six significant digits.
std::string describe(const Stored& s) {
  char text[512];
  std::snprintf(text, sizeof text,
                "flags 0x%x in %d/%d out %d/%d median %d soft %u contrast %d bright %d gamma %g thr %d "
                "w %d h %d x %d y %d fw %d fh %d range %d-%d analyse %d index %d count %d step %d reserve %d "
                "pack %d pal \"%s\"",
                s.flags, s.input_rate[0], s.input_rate[1], s.output_rate[0], s.output_rate[1], s.median,
                s.softening, s.contrast, s.brightness, static_cast<double>(s.gamma), s.threshold, s.width_code,
                s.height_code, s.x, s.y, s.frame_width, s.frame_height, s.first_frame, s.last_frame,
                s.frames_to_analyse, s.first_palette_index, s.palette_colour_count, s.alternation_step,
                s.reserve_mode, s.pack_mode, s.palette_file_name.c_str());
  return text;
}

struct Case {
  const char* line;
  Stored stored;
  const char* left;  // the line afterwards
};

// The parser edits its line in place, so it is given a NUL-terminated copy; afterwards the copy,
// up to its NUL, replaces line.
Stored parse_all(std::string& line) {
  std::vector<char> text(line.begin(), line.end());
  text.push_back('\0');
  // The palette name buffer is one byte longer than the whole line, so any name taken from the
  // line fits.
  std::vector<char> palette(text.size() + 1, 'x');
  // Poisoned first: every target must be written.
  const int32_t poison = 0x5A5A5A5A;
  // Every output starts at 0x5A5A5A5A and gamma at 99, so any value the parser leaves unwritten
  // differs from every row's expectation.
  Stored s{poison, {poison, poison}, {poison, poison}, poison, poison, poison, poison, 99.0f, poison, poison, poison,
           poison, poison, poison, poison, poison, poison, poison, poison, poison, poison, poison, poison, ""};
  GFileCommandLine(text.data(), &s.flags, &s.input_rate[0], &s.input_rate[1], &s.output_rate[0], &s.output_rate[1],
                   &s.median, &s.softening, &s.contrast, &s.brightness, &s.gamma, &s.threshold, &s.width_code,
                   &s.height_code, &s.x, &s.y, &s.frame_width, &s.frame_height, &s.first_frame, &s.last_frame,
                   &s.frames_to_analyse, &s.first_palette_index, &s.palette_colour_count, &s.alternation_step,
                   &s.reserve_mode, &s.pack_mode, palette.data());
  s.palette_file_name = palette.data();
  line = text.data();
  return s;
}

// Builds an expected Stored from the defaults plus one row's changes.
template <typename Change>
Stored with(Change change) {
  Stored s;
  s.first_palette_index = 0;  // (256 - 256) / 2
  change(s);
  return s;
}

// In the /Z rows, the part of the value below 100 is the palette mode, kept to its low three bits
// (9 gives 1, -1 gives 7). A hundreds digit of 1 adds 0x4000 and of 2 adds 0x8000, and a thousands
// digit of 1 adds 0x100, so /Z1203 gives 0x100 | 0x8000 | 3. In /;, 1 adds 0x800 and 2 adds
// 0x1000; 9 and 10 add 0x2000 to those, and 3 adds nothing.
const std::vector<Case>& cases() {
  // Plain rates get a denominator of 1, decimals are scaled (29.97 becomes 2997/100), and a;b
  // gives a over b. A negative rate is a frame time in milliseconds: -40 gives 1000/40 = 25/1,
  // -1500 gives 1000/1500 reduced to 2/3, and -33.3 gives 10000/333.
  static const std::vector<Case> table = {
      // Defaults: nothing given.
      {"movie.zrv", with([](Stored&) {}), "movie.zrv"},
      // Palette mode, filters and keep alpha from /Z.
      {"/Z1 a", with([](Stored& s) { s.flags = 1; }), " a"},
      {"/Z0", with([](Stored&) {}), ""},
      {"/Z105", with([](Stored& s) { s.flags = 0x4000 | 5; }), ""},
      {"/Z203", with([](Stored& s) { s.flags = 0x8000 | 3; }), ""},
      {"/Z1203", with([](Stored& s) { s.flags = 0x100 | 0x8000 | 3; }), ""},
      {"/Z1000", with([](Stored& s) { s.flags = 0x100; }), ""},
      // The low three bits are the palette mode's: the flags beside it stay.
      {"/Z1109", with([](Stored& s) { s.flags = 0x100 | 0x4000 | 1; }), ""},
      {"/Z9", with([](Stored& s) { s.flags = 1; }), ""},
      {"/Z-1", with([](Stored& s) { s.flags = 7; }), ""},
      // Field modes from /;.
      {"/;1", with([](Stored& s) { s.flags = 0x800; }), ""},
      {"/;2 /Z2", with([](Stored& s) { s.flags = 0x1000 | 2; }), " "},
      {"/;9", with([](Stored& s) { s.flags = 0x800 | 0x2000; }), ""},
      {"/;10", with([](Stored& s) { s.flags = 0x1000 | 0x2000; }), ""},
      {"/;3", with([](Stored&) {}), ""},
      // Rates: fractions, and negative values as frame times.
      {"/F30 /A15", with([](Stored& s) { s.input_rate[0] = 30, s.input_rate[1] = 1, s.output_rate[0] = 15, s.output_rate[1] = 1; }), " "},
      {"/F29.97", with([](Stored& s) { s.input_rate[0] = 2997, s.input_rate[1] = 100; }), ""},
      {"/A30000;1001", with([](Stored& s) { s.output_rate[0] = 30000, s.output_rate[1] = 1001; }), ""},
      {"/F-40", with([](Stored& s) { s.input_rate[0] = 25, s.input_rate[1] = 1; }), ""},
      {"/F-4000", with([](Stored& s) { s.input_rate[0] = 25, s.input_rate[1] = 1; }), ""},
      {"/A-1500", with([](Stored& s) { s.output_rate[0] = 2, s.output_rate[1] = 3; }), ""},
      {"/A-1501", with([](Stored& s) { s.output_rate[0] = 100000, s.output_rate[1] = 1501; }), ""},
      {"/F-33.3", with([](Stored& s) { s.input_rate[0] = 10000, s.input_rate[1] = 333; }), ""},
      {"/F-1", with([](Stored& s) { s.input_rate[0] = 1000, s.input_rate[1] = 1; }), ""},
      // A quotient of 0 is left as it is (the reader refuses it).
      {"/F-0.5", with([](Stored& s) { s.input_rate[0] = -1, s.input_rate[1] = 2; }), ""},
      {"/F0", with([](Stored& s) { s.input_rate[0] = 0, s.input_rate[1] = 1; }), ""},
      // Far beyond 32 bits: the rate kept as closely as 32-bit parts allow (10^11 / (2^31 - 1)).
      {"/F-2147483647;1000000", with([](Stored& s) { s.input_rate[0] = 48828125, s.input_rate[1] = 1048576; }), ""},
      // The picture arguments.
      {"/~3 /:2560 /{200 /[120 /]22;10 /}7",
       with([](Stored& s) { s.median = 3, s.softening = 2560, s.contrast = 200, s.brightness = 120, s.gamma = 2.2f, s.threshold = 7; }),
       "     "},
      {"/]0.5", with([](Stored& s) { s.gamma = 0.5f; }), ""},
      // Width and height codes.
      {"/(320 /)240", with([](Stored& s) { s.width_code = 320, s.height_code = 240; }), " "},
      {"/(320.7", with([](Stored& s) { s.width_code = 320; }), ""},
      {"/(-1 /)-1", with([](Stored& s) { s.width_code = -1, s.height_code = -1; }), " "},
      {"/(-2", with([](Stored& s) { s.width_code = -3000; }), ""},
      {"/(-0.5", with([](Stored& s) { s.width_code = -1500; }), ""},
      {"/)-1.5", with([](Stored& s) { s.height_code = -2500; }), ""},
      {"/(0", with([](Stored&) {}), ""},
      {"/(-3000000", with([](Stored& s) { s.width_code = -2147483647; }), ""},
      // Placement, frame size and range.
      {"/X-10 /Y4 /W160 /H120 /S5 /E50",
       with([](Stored& s) { s.x = -10, s.y = 4, s.frame_width = 160, s.frame_height = 120, s.first_frame = 5, s.last_frame = 50; }),
       "     "},
      // Frames to analyse: 0 and above 65536 mean 65536.
      {"/U30", with([](Stored& s) { s.frames_to_analyse = 30; }), ""},
      {"/U0", with([](Stored& s) { s.frames_to_analyse = 65536; }), ""},
      {"/U70000", with([](Stored& s) { s.frames_to_analyse = 65536; }), ""},
      {"/U65536", with([](Stored& s) { s.frames_to_analyse = 65536; }), ""},
      // The colour count, and the first index centred on it and kept inside the palette.
      {"/Q200", with([](Stored& s) { s.palette_colour_count = 200, s.first_palette_index = 28; }), ""},
      {"/Q0", with([](Stored&) {}), ""},
      {"/Q300", with([](Stored&) {}), ""},
      {"/Q201", with([](Stored& s) { s.palette_colour_count = 201, s.first_palette_index = 27; }), ""},
      {"/I10 /Q200", with([](Stored& s) { s.palette_colour_count = 200, s.first_palette_index = 10; }), " "},
      {"/I100 /Q200", with([](Stored& s) { s.palette_colour_count = 200, s.first_palette_index = 56; }), " "},
      {"/I5", with([](Stored&) {}), ""},
      // The remaining numbers and the palette file.
      {"/$16 /D2 /T1", with([](Stored& s) { s.alternation_step = 16, s.reserve_mode = 2, s.pack_mode = 1; }), "  "},
      {"in.avi /&pal.bmp out.avi", with([](Stored& s) { s.palette_file_name = "pal.bmp"; }), "in.avi  out.avi"},
      {"/&\"my /F30 palette.bmp\" /F15",
       with([](Stored& s) { s.palette_file_name = "my /F30 palette.bmp", s.input_rate[0] = 15, s.input_rate[1] = 1; }), " "},
      // Letters fold; switches of other parsers and unknown text stay for the caller.
      {"/z1 /f-40 /w64", with([](Stored& s) { s.flags = 1, s.input_rate[0] = 25, s.input_rate[1] = 1, s.frame_width = 64; }), "  "},
      {"a.avi /O /V0 /R22050 /Wx + /B8",
       with([](Stored&) {}), "a.avi /O /V0 /R22050 /Wx + /B8"},
  };
  // For width and height codes, fractions are cut (320.7 becomes 320) and -1 stays -1. Any other
  // negative v becomes -(1000 + 1000·|v|), so -2 gives -3000 and -1.5 gives -2500, held at
  // -2147483647. /Q200 sets the count and centres the first index at (256 - 200) / 2 = 28, while
  // /Q0 and /Q300 leave 256. /I is capped at 256 minus the count, so 100 becomes 56.
  return table;
}

// Each row is parsed once; both the stored values and what is left of the line must match, and the
// row's line is shown on failure.
TEST(GFileCommandLine, TableOfLinesAndStoredValues) {
  for (const Case& c : cases()) {
    std::string line = c.line;
    const Stored stored = parse_all(line);
    EXPECT_EQ(describe(stored), describe(c.stored)) << "line: " << c.line;
    EXPECT_EQ(line, c.left) << "line: " << c.line;
  }
}

TEST(GFileCommandLine, NullPointersLeaveTheirSwitchesInTheLine) {
  // With every output null, no switch is read, so the line comes back unchanged.
  char line[] = "/Z1 /F30 /W64 /Q200 /I3 /U5 /&p.bmp rest";
  GFileCommandLine(line, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_STREQ(line, "/Z1 /F30 /W64 /Q200 /I3 /U5 /&p.bmp rest");

  // Only the frame width and the input rate's denominator: both switches are read.
  int32_t frame_width = -7, rate_denominator = -7;
  // Only /F and /W are removed, and the spaces around them stay, leaving three spaces after /Z1.
  // One pointer of a pair is enough for the switch to be read.
  GFileCommandLine(line, nullptr, nullptr, &rate_denominator, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &frame_width, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(frame_width, 64);
  EXPECT_EQ(rate_denominator, 1);
  EXPECT_STREQ(line, "/Z1   /Q200 /I3 /U5 /&p.bmp rest");
}

TEST(GFileCommandLine, TheFirstIndexAloneStillReadsTheColourCount) {
  // The index's default and limit need the count, so /Q is taken even without its pointer.
  char line[] = "/Q100 x";
  int32_t first_index = -1;
  GFileCommandLine(line, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   &first_index, nullptr, nullptr, nullptr, nullptr, nullptr);
  // (256 - 100) / 2 = 78, the centred default, and /Q is taken out of the line.
  EXPECT_EQ(first_index, 78);
  EXPECT_STREQ(line, " x");

  char capped[] = "/I250 /Q100";
  int32_t count = 0;
  GFileCommandLine(capped, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   &first_index, &count, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(count, 100);
  // /I250 is held at 256 - 100 = 156, even though /I comes before /Q in the line.
  EXPECT_EQ(first_index, 156);
}

TEST(GFileCommandLine, ANullLineGivesEveryDefault) {
  std::string empty;
  // The values an empty string gives are the ones expected for a null line.
  const Stored expected = parse_all(empty);
  Stored s;
  std::vector<char> palette(8, 'x');
  GFileCommandLine(nullptr, &s.flags, &s.input_rate[0], &s.input_rate[1], &s.output_rate[0], &s.output_rate[1],
                   &s.median, &s.softening, &s.contrast, &s.brightness, &s.gamma, &s.threshold, &s.width_code,
                   &s.height_code, &s.x, &s.y, &s.frame_width, &s.frame_height, &s.first_frame, &s.last_frame,
                   &s.frames_to_analyse, &s.first_palette_index, &s.palette_colour_count, &s.alternation_step,
                   &s.reserve_mode, &s.pack_mode, palette.data());
  s.palette_file_name = palette.data();
  EXPECT_EQ(describe(s), describe(expected));
}

}  // namespace
