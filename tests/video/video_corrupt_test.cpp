// Corrupt packets stop the plane they are found in and keep what was decoded before; nothing is
// read past the packet or written past a buffer (the sanitizers watch every case).
#include <gtest/gtest.h>

#include <functional>

#include "tests/video/video_fixtures.h"

namespace {

using namespace video_fixtures;
namespace v = zerva::video;

// Rows of fill blocks: row r is filled with 10 + r, so a stopped plane shows where it stopped.
zrvenc::VideoPacketSpec rows_frame(uint32_t width, uint32_t height) {
  zrvenc::VideoPacketSpec recipe;
  recipe.width = width;
  recipe.height = height;
  recipe.movie_flags = zerva::kMovieGrey;
  for (uint32_t y = 0; y < height; y += 8)
    for (uint32_t x = 0; x < width; x += 8) recipe.luma.blocks.push_back(blocks::fill(static_cast<uint8_t>(10 + y / 8)));
  // Fresh values every row, so a broken row cannot borrow from the one before.
  for (auto& s : recipe.luma.streams) s.fill = zrvenc::FillChoice::Never;
  return recipe;
}

// The block rows of the luma plane that hold their fill value.
uint32_t rows_intact(tools::DecodedPicture& picture) {
  Plane p = plane_of(picture, zerva::kPlaneLuma);
  uint32_t rows = 0;
  for (uint32_t y = 0; y < p.height; y += 8, ++rows)
    for (uint32_t x = 0; x < p.width; ++x)
      if (p.at(x, y) != 10 + y / 8) return rows;
  return rows;
}

TEST(CorruptData, ATruncatedPacketKeepsTheRowsBeforeTheCut) {
  zrvenc::VideoPacketSpec recipe = rows_frame(64, 64);
  std::vector<uint8_t> packet = packet_of(recipe);
  tools::DecodedPicture whole(64, 64, false, false);
  whole.decode(packet, zerva::kMovieGrey, zerva::kMovieGrey);
  EXPECT_EQ(rows_intact(whole), 8u);
  uint32_t previous = 8;
  for (size_t cut = packet.size(); cut-- > 0;) {
    tools::DecodedPicture picture(64, 64, false, false);
    // A copy of exactly the cut length, so that ASan sees any read past it.
    std::vector<uint8_t> truncated(packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(cut));
    picture.decode(truncated.data(), static_cast<uint32_t>(cut), zerva::kMovieGrey, zerva::kMovieGrey);
    uint32_t rows = rows_intact(picture);
    EXPECT_LE(rows, previous) << cut;
    previous = rows;
  }
  EXPECT_EQ(previous, 0u);
}

TEST(CorruptData, CutsInsideALaterPlaneStayInsideThePacket) {
  // Versions f, g and h find each plane where the one before ended, a word boundary that a cut
  // packet may not reach. A cut never brings a value from outside the packet: every byte of a
  // plane is its own value or untouched, and a longer packet never decodes less.
  const struct {
    int plane;
    uint8_t value;
  } planes[] = {{zerva::kPlaneAlpha, 1}, {zerva::kPlaneColour1, 50}, {zerva::kPlaneColour2, 60}, {zerva::kPlaneLuma, 0}};
  for (char version : {'h', 'i'}) {
    zrvenc::VideoPacketSpec recipe = rows_frame(16, 16);
    recipe.version = version;
    recipe.movie_flags = zerva::kMovieAlpha;
    recipe.alpha = uniform_plane(16, 16, blocks::fill(1));
    recipe.colour1 = uniform_plane(8, 8, blocks::fill(50));
    recipe.colour2 = uniform_plane(8, 8, blocks::fill(60));
    std::vector<uint8_t> packet = packet_of(recipe);
    size_t previous_decoded = 0;
    for (size_t cut = 0; cut <= packet.size(); ++cut) {
      std::vector<uint8_t> truncated(packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(cut));
      tools::DecodedPicture picture(16, 16, true, true);
      picture.decode(truncated.data(), static_cast<uint32_t>(cut), zrvenc::version_open_flags(version) | zerva::kMovieAlpha,
                     zerva::kMovieAlpha);
      size_t decoded = 0;
      for (const auto& p : planes) {
        Plane plane = plane_of(picture, p.plane);
        for (uint32_t y = 0; y < plane.height; ++y)
          for (uint32_t x = 0; x < plane.width; ++x) {
            // Luma rows of blocks hold 10 + the block row.
            uint8_t value = p.plane == zerva::kPlaneLuma ? static_cast<uint8_t>(10 + y / 8) : p.value;
            uint8_t got = plane.at(x, y);
            if (got == value) {
              ++decoded;
            } else if (got != 0) {
              ADD_FAILURE() << version << " cut " << cut << ": plane " << p.plane << " holds " << int(got) << " at "
                            << x << "," << y;
              break;
            }
          }
      }
      EXPECT_GE(decoded, previous_decoded) << version << " cut " << cut << ": a longer packet decodes no less";
      previous_decoded = decoded;
    }
    EXPECT_EQ(previous_decoded, 2u * 16 * 16 + 2u * 8 * 8) << version << ": the whole packet decodes every plane";
  }
}

TEST(CorruptData, AReferenceOutsideThePlaneStopsThePlane) {
  for (auto [dx, dy] : {std::pair{-1, 0}, {0, 1}, {9, 0}, {-15, -15}}) {
    zrvenc::VideoPacketSpec recipe = rows_frame(32, 32);
    recipe.unchecked = true;
    // Block (3, 3) is the plane's bottom right corner.
    recipe.luma.blocks[3 * 4 + 3] = blocks::motion(dx, dy);
    if (dx == -1) recipe.luma.blocks[2 * 4 + 0] = blocks::motion(dx, dy);
    tools::DecodedPicture picture(32, 32, true, false);
    picture.decode(packet_of(recipe), zerva::kMovieGrey, zerva::kMovieGrey);
    EXPECT_EQ(rows_intact(picture), dx == -1 ? 2u : 3u) << dx << "," << dy;
  }
}

TEST(CorruptData, ACountBeyondTheStreamBufferStopsThePlane) {
  // Two rows of fills, then six rows of raw blocks whose 768 colour values come in one refill:
  // more than the 640 a 16-wide picture's buffer holds, within what a 128-wide one holds.
  zrvenc::VideoPacketSpec recipe = rows_frame(16, 64);
  recipe.capacity_width = 128;
  std::mt19937 rng(1);
  Plane raw{16, 48, random_bytes(rng, 16 * 48)};
  for (uint32_t b = 4; b < 16; ++b) recipe.luma.blocks[b] = blocks::raw(raw.block((b % 2) * 8, (b / 2 - 2) * 8));
  recipe.luma.streams[v::kStreamColour].counts = {2, 2, 768};
  ASSERT_LT(v::stream_capacity(v::kStreamColour, 16), 768u);
  std::vector<uint8_t> packet = packet_of(recipe);

  // With the colour buffer of a 128-wide picture the packet decodes whole.
  tools::DecodedPicture wide(16, 64, false, false);
  std::vector<uint8_t> big(v::stream_buffer_bytes(v::kStreamColour, 128));
  wide.streams()->buffers[v::kStreamColour] = big.data();
  wide.streams()->capacities[v::kStreamColour] = v::stream_capacity(v::kStreamColour, 128);
  wide.decode(packet, zerva::kMovieGrey, zerva::kMovieGrey);
  std::vector<uint8_t> whole = wide.plane_copy(zerva::kPlaneLuma);
  EXPECT_EQ(std::vector<uint8_t>(whole.begin() + 16 * 16, whole.end()), raw.pixels);

  tools::DecodedPicture narrow(16, 64, false, false);
  narrow.decode(packet, zerva::kMovieGrey, zerva::kMovieGrey);
  EXPECT_EQ(rows_intact(narrow), 2u);
  std::vector<uint8_t> rest = narrow.plane_copy(zerva::kPlaneLuma);
  EXPECT_EQ(std::vector<uint8_t>(rest.begin() + 16 * 16, rest.end()), std::vector<uint8_t>(16 * 48, 0));
}

TEST(CorruptData, ABlockTypeRunPassingTheCountStopsThePlane) {
  // By hand: 23 identity code descriptions, then a block-type refill of 1 value, coded, whose
  // only symbol is the run code 15 (32 repeats).
  zrvenc::BitWriter w;
  for (int i = 0; i < v::kCodeSlots; ++i) w.put(0, 4);
  w.put(1, v::count_width(v::kStreamBlockType, 16));
  w.bit(false);
  w.put(15, 4);
  for (int i = 0; i < 64; ++i) w.put(0xFFFFFFFF, 32);
  std::vector<uint8_t> plane = w.finish();
  std::vector<uint8_t> packet(4);
  zerva::store_le32(packet.data(), static_cast<uint32_t>(4 + plane.size()));
  packet.insert(packet.end(), plane.begin(), plane.end());
  tools::DecodedPicture picture(16, 16, false, false);
  std::fill(picture.plane(zerva::kPlaneLuma), picture.plane(zerva::kPlaneLuma) + 256, 3);
  picture.decode(packet, zerva::kMovieGrey, zerva::kMovieGrey);
  EXPECT_EQ(picture.plane_copy(zerva::kPlaneLuma), std::vector<uint8_t>(256, 3));
}

TEST(CorruptData, BadSectionLengthsStopBeforeTheSection) {
  zrvenc::VideoPacketSpec recipe = rows_frame(16, 16);
  recipe.movie_flags = 0;
  recipe.colour1 = uniform_plane(8, 8, blocks::fill(50));
  recipe.colour2 = uniform_plane(8, 8, blocks::fill(60));
  std::vector<uint8_t> packet = packet_of(recipe);
  for (uint32_t bad : {0u, 3u, 0xFFFFFFF0u, static_cast<uint32_t>(packet.size() + 1)}) {
    std::vector<uint8_t> broken = packet;
    zerva::store_le32(broken.data(), bad);
    tools::DecodedPicture picture(16, 16, false, false);
    picture.decode(broken, 0, 0);
    EXPECT_EQ(picture.plane_copy(zerva::kPlaneColour1), std::vector<uint8_t>(64, 0)) << bad;
  }
  // A luma length pointing at the wrong place still leaves the luma plane decoded.
  std::vector<uint8_t> shifted = packet;
  zerva::store_le32(shifted.data(), 8);
  tools::DecodedPicture picture(16, 16, false, false);
  picture.decode(shifted, 0, 0);
  EXPECT_EQ(rows_intact(picture), 2u);
}

}  // namespace
