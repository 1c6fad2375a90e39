// Self-playing programs: finding string 16 in a program file, rewriting it in place and
// appending a movie that reads back at the embedded offset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/movie_list.h"
#include "tests/core/temp_files.h"
#include "tests/player/fake_environment.h"
#include "tools/common/movie_probe.h"
#include "tools/zrvenc/movie_writer.h"
#include "tools/zrvpack/pack_program.h"
#include "tools/zrvpack/pe_image_builder.h"
#include "common/pe/pe_string_table.h"

namespace {

using zrvpack::TestImageSpec;

// A string-16 placeholder of 511 '~', the most characters the player reads, so any packed line up
// to that length fits in place.
const std::string kPadded(511, '~');

// A 32 x 16 movie of three frames whose video payloads are 20, 21 and 22 bytes filled with 0, 1
// and 2; the packing test probes it back for frame_count 3 and width 32.
std::vector<uint8_t> small_movie() {
  zrvenc::MovieSpec recipe;
  recipe.width = 32;
  recipe.height = 16;
  for (int n = 0; n < 3; ++n) {
    zrvenc::FrameSpec frame;
    frame.video.assign(20 + n, static_cast<uint8_t>(n));
    recipe.frames.push_back(frame);
  }
  return zrvenc::write_movie(recipe);
}

// Returns string id once per slot, which is one per language. A lookup error is reported as a
// non-fatal failure of the calling test, and whatever slots came back are still read.
std::vector<std::string> strings_of(const std::vector<uint8_t>& image, uint32_t id) {
  pe::StringLookup lookup = pe::find_string_resource(image.data(), image.size(), id);
  EXPECT_EQ(lookup.error, "");
  std::vector<std::string> texts;
  for (const pe::StringSlot& slot : lookup.slots) texts.push_back(pe::read_string(image.data(), slot));
  return texts;
}

TEST(ProgramStrings, FoundInEveryLanguageOfBothProgramKinds) {
  for (bool plus : {false, true}) {
    for (int languages : {1, 3}) {
      // Positions in the list give ids 16 to 19, so "second" is 17 and "fourth" is 19; the empty
      // string at 18 is left unchecked.
      std::vector<uint8_t> image = zrvpack::build_test_image({{"~~~~", "second", "", "fourth"}, languages, plus});
      EXPECT_EQ(strings_of(image, 16), std::vector<std::string>(languages, "~~~~")) << plus;
      EXPECT_EQ(strings_of(image, 17), std::vector<std::string>(languages, "second")) << plus;
      EXPECT_EQ(strings_of(image, 19), std::vector<std::string>(languages, "fourth")) << plus;
    }
  }
}

TEST(ProgramStrings, RefusesWhatHoldsNoString) {
  std::vector<uint8_t> image = zrvpack::build_test_image({{"~~~~"}});
  std::vector<uint8_t> not_program = image;
  not_program[0] = 'Z';
  std::vector<uint8_t> no_resources = image;
  // Offsets assume the PE header at 0x40: 4 bytes of signature, 20 of file header, then 92 bytes
  // into the 32-bit optional header is the directory count. The resources are directory 2, so a
  // count of two leaves them out.
  no_resources[0x40 + 4 + 20 + 92] = 2;  // only two data directories
  std::vector<uint8_t> bad_magic = image;
  // The optional header's first word is its magic, and 0x07 is neither the 32-bit nor the 64-bit
  // value.
  bad_magic[0x40 + 4 + 20] = 0x07;
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    uint32_t id;
    const char* error;
  } cases[] = {
      {"empty", {}, 16, "Not a Windows program."},
      {"no MZ", not_program, 16, "Not a Windows program."},
      {"no optional header magic", bad_magic, 16, "Not a Windows program."},
      {"no resource directory", no_resources, 16, "The program has no resources."},
      {"no such table", image, 40, "The program has no string 40."},
  };
  for (const auto& c : cases) {
    // Each refusal must give its exact text and no slots at all.
    pe::StringLookup lookup = pe::find_string_resource(c.bytes.data(), c.bytes.size(), c.id);
    EXPECT_EQ(lookup.error, c.error) << c.what;
    EXPECT_TRUE(lookup.slots.empty()) << c.what;
  }
}

TEST(ProgramStrings, EveryCutOfTheFileStaysInsideIt) {
  std::vector<uint8_t> image = zrvpack::build_test_image({{kPadded, "x"}, 2});
  size_t found = 0;
  // Tries every prefix from 0 bytes to the whole file. A slot's text is UTF-16, 2 bytes a
  // character, so it must end at or before the cut.
  for (size_t size = 0; size <= image.size(); ++size) {
    std::vector<uint8_t> cut(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(size));
    pe::StringLookup lookup = pe::find_string_resource(cut.data(), cut.size(), 16);
    for (const pe::StringSlot& slot : lookup.slots) EXPECT_LE(slot.text_at + 2 * slot.length, size);
    found += !lookup.slots.empty();
  }
  // At least the uncut file must yield slots, or the bounds check above would pass vacuously.
  EXPECT_GT(found, 0u);
}

TEST(EmbeddedLine, WrittenInPlacePaddedToTheStoredLength) {
  std::vector<uint8_t> image = zrvpack::build_test_image({{std::string(40, '~'), "next"}, 2});
  const std::vector<uint8_t> before = image;
  ASSERT_EQ(zrvpack::write_embedded_line(&image, ":4096 /l /r"), "");
  EXPECT_EQ(strings_of(image, 16), std::vector<std::string>(2, ":4096 /l /r" + std::string(29, '~')));
  EXPECT_EQ(strings_of(image, 17), std::vector<std::string>(2, "next"));
  ASSERT_EQ(image.size(), before.size());
  size_t changed = 0;
  for (size_t i = 0; i < image.size(); ++i) changed += image[i] != before[i];
  // Only the low byte of each UTF-16 character differs from '~', and there are two language
  // copies: 11 characters x 2 copies = 22 changed bytes.
  EXPECT_EQ(changed, 2 * std::string(":4096 /l /r").size());

  // A rewrite replaces the earlier line completely.
  ASSERT_EQ(zrvpack::write_embedded_line(&image, ":8"), "");
  // ":8" plus 38 '~' refills all 40 stored characters, so nothing of ":4096 /l /r" survives.
  EXPECT_EQ(strings_of(image, 16)[0], ":8" + std::string(38, '~'));
}

TEST(EmbeddedLine, RefusesLinesThatDoNotFit) {
  std::vector<uint8_t> image = zrvpack::build_test_image({{std::string(12, '~')}});
  const std::vector<uint8_t> before = image;
  // Exactly the stored 12 characters fit; 13 do not.
  EXPECT_EQ(zrvpack::write_embedded_line(&image, std::string(12, 'a')), "");
  EXPECT_NE(zrvpack::write_embedded_line(&image, std::string(13, 'a')), "");
  EXPECT_NE(zrvpack::write_embedded_line(&image, ":1 /x~y"), "");  // the player would cut it at "~"
  EXPECT_NE(zrvpack::write_embedded_line(&image, ":1\t/x"), "");
  // The refused writes left the earlier 12 'a' untouched.
  EXPECT_EQ(strings_of(image, 16)[0], std::string(12, 'a'));

  // The player reads 511 characters, whatever the resource stores.
  std::vector<uint8_t> long_string = zrvpack::build_test_image({{std::string(600, '~')}});
  EXPECT_EQ(zrvpack::write_embedded_line(&long_string, std::string(511, 'b')), "");
  EXPECT_NE(zrvpack::write_embedded_line(&long_string, std::string(512, 'b')), "");
}

TEST(PackProgram, MovieAppendedAndNamedByTheEmbeddedLine) {
  const std::vector<uint8_t> player = zrvpack::build_test_image({{kPadded}, 1, true, 100});
  const std::vector<uint8_t> movie = small_movie();
  zrvpack::PackedProgram packed = zrvpack::pack_program(player, movie, "/l /r");
  ASSERT_EQ(packed.error, "");
  EXPECT_EQ(packed.movie_offset, player.size());
  // The line names the movie's offset, which is the player's unchanged size, followed by the given
  // switches.
  EXPECT_EQ(packed.line, ":" + std::to_string(player.size()) + " /l /r");
  ASSERT_EQ(packed.bytes.size(), player.size() + movie.size());
  EXPECT_TRUE(std::equal(movie.begin(), movie.end(), packed.bytes.begin() + static_cast<std::ptrdiff_t>(player.size())));

  // The player finds the movie the line names.
  FakeEnvironment environment;
  environment.embedded = strings_of(packed.bytes, 16)[0];
  // The command's /-l overrides the embedded /l, giving a loop count of 1. The embedded line's
  // other switch still takes effect.
  environment.command = "/-l";
  player::ParsedLine parsed = environment.parse();
  ASSERT_FALSE(parsed.show_usage);
  EXPECT_EQ(parsed.settings.loop_count, 1);
  EXPECT_TRUE(parsed.settings.black_fill);
  EXPECT_EQ(player::classify_item(parsed.list),
            (player::MovieItem{player::MovieItem::Kind::AppendedToProgram, "", player.size()}));

  // And a reader opened at "program|offset" reads the movie.
  temp_files::TempDir dir;
  std::string program = dir.write("packed.exe", packed.bytes);
  zerva::ZervaReader reader{};
  // A "path|offset" name opens the file with the movie starting at that byte.
  ASSERT_EQ(tools::open_movie_file(program + "|" + std::to_string(packed.movie_offset), &reader), "");
  tools::MovieProbe probe;
  EXPECT_EQ(tools::probe_movie(&reader, &probe), "");
  EXPECT_EQ(probe.header.frame_count, 3u);
  EXPECT_EQ(probe.header.width, 32u);
  // The reader is closed through its own ops table; nothing closes it automatically.
  reader.ops.close(&reader);
}

TEST(PackProgram, Refusals) {
  const std::vector<uint8_t> player = zrvpack::build_test_image({{std::string(20, '~')}});
  const std::vector<uint8_t> movie = small_movie();
  EXPECT_EQ(zrvpack::pack_program(player, {'n', 'o'}, "").error, "Not a Zerva file.");
  EXPECT_EQ(zrvpack::pack_program(movie, movie, "").error, "Not a Windows program.");
  // The switches alone are 21 characters, more than the 20 '~' the placeholder stores, even before
  // ":" and the offset. A refused pack returns no bytes.
  zrvpack::PackedProgram too_long = zrvpack::pack_program(player, movie, "/l /r /s /q /x10 /y10");
  EXPECT_NE(too_long.error, "");
  EXPECT_TRUE(too_long.bytes.empty());
}

}  // namespace
