// The frame reader's Skarn and appended-movie kinds: what they report at open, the pictures and
// palettes they deliver (compared with the movie readers' own decode), skipping, resetting, the
// crash guard, and movies appended to a program made by zrvpack.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "decoder/display/frame_copy.h"
#include "skarn_builder.h"
#include "tools/zrvenc/encoder.h"
#include "tools/zrvenc/test_sequence.h"
#include "tools/zrvpack/pack_program.h"
#include "tools/zrvpack/pe_image_builder.h"
#include "vidkit/input/frame_reader/kinds/movie_sources.h"
#include "vidkit/input/frame_reader/kinds/source_kinds.h"
#include "vidkit/input/skarn/reader/skarn_reader.h"
#include "vidkit/input/zerva/decoder_build.h"
#include "vidkit/platform/crash_guard.h"

namespace {

namespace fs = std::filesystem;
namespace sb = skarn_builder;
using namespace vidkit;
using namespace vidkit::frames;

// ---- fixtures ----

std::vector<uint8_t> numbered_picture(uint32_t width, uint32_t height, uint32_t seed) {
  // Pixel values are (x*3 + y*5 + seed*11) % 23 + seed, so each frame's values lie between seed
  // and seed+22 and every seed gives a different pattern. For example, x=1, y=0, seed=2 gives (3 +
  // 0 + 22) % 23 + 2 = 4. The cast keeps only the low byte.
  std::vector<uint8_t> p(size_t{width} * height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) p[size_t{y} * width + x] = static_cast<uint8_t>((x * 3 + y * 5 + seed * 11) % 23 + seed);
  return p;
}

// Frames of full, skip and solid runs over changing pictures; every third frame changes palette
// entry 0 (and entry 1 from frame 4 on), so palettes differ from frame to frame.
sb::Movie skarn_movie(uint32_t frames, uint32_t width = 32, uint32_t stored_height = 16, uint32_t flags = 0) {
  sb::Movie m;
  m.version4 = true;
  m.width = width;
  m.stored_height = stored_height;
  m.frame_count = frames;
  m.movie_flags = flags;
  // A negative rate counts in 10-microsecond units: 4000 of them are 40 ms, so the kinds report
  // 25/1 for this default.
  m.frame_rate = -4000;
  // This is the number of 4x4 blocks in the stored picture. At the default 32x16 it is 8 * 4 = 32,
  // and every frame's runs must add up to it.
  const uint32_t blocks = width / 4 * (stored_height / 4);
  // With the ring flag set, the flag's value is added to the number of frames built, so the recipe
  // holds pictures past frame_count while frame_count itself is unchanged.
  for (uint32_t f = 0; f < frames + (flags & sb::kRing); ++f) {
    sb::Frame frame;
    frame.picture = numbered_picture(width, stored_height, f);
    // Even frames are all full blocks, so their picture depends on nothing decoded before; the
    // crash test relies on this for frame 4.
    if (f % 2 == 0) {
      frame.runs = sb::runs_of(sb::kFull, blocks);
    } else {
      frame.runs = sb::runs_of(sb::kSkip, 3);
      for (auto r : sb::runs_of(sb::kSolid, 2)) frame.runs.push_back(r);
      for (auto r : sb::runs_of(sb::kFull, blocks - 5)) frame.runs.push_back(r);
    }
    // Palette changes come on frames 0, 3, 6 and so on, with every byte before the tail kept below
    // 64. For example, frame 6 gets {6, 30, 63, 7, 6, 9, 0xFF, 0xFD}.
    if (f % 3 == 0) {
      frame.has_palette = true;
      frame.palette_commands = {static_cast<uint8_t>(f % 64), static_cast<uint8_t>((5 * f) % 64), 63};
      if (f >= 4) {
        frame.palette_commands.insert(frame.palette_commands.end(), {7, static_cast<uint8_t>(f % 64), 9, 0xFF, 0xFD});
      } else {
        frame.palette_commands.insert(frame.palette_commands.end(), {0xFF, 0xFE});
      }
    }
    m.frames.push_back(frame);
  }
  return m;
}

// The check is EXPECT rather than ASSERT so the helper can still return a value. On a build error
// the bytes are returned anyway and the failure shows later in the test.
std::vector<uint8_t> build_skarn(const sb::Movie& recipe) {
  sb::Built built = sb::build(recipe);
  EXPECT_EQ(built.error, "");
  return built.bytes;
}

// Picture n of the encoded movie is test-sequence frame n*3, so neighbouring frames differ. A key
// interval of 4 puts frames 0 to 3 in one group, which the Zerva crash test depends on.
std::vector<uint8_t> zerva_movie(uint32_t width, uint32_t height, uint32_t frames, bool alpha = false) {
  zrvenc::EncoderSettings settings{.width = width, .height = height, .rate_numerator = 24, .quality = 90,
                                   .key_interval = 4, .alpha = alpha};
  zrvenc::VideoEncoder encoder(settings);
  zrvenc::MovieSpec movie = encoder.movie();
  for (uint32_t n = 0; n < frames; ++n) {
    zrvenc::BgraPicture picture = zrvenc::test_sequence_frame(n * 3, width, height);
    zrvenc::FrameSpec frame;
    // The source row stride is width * 4 bytes, one BGRA pixel of four bytes per column. An empty
    // error string means the frame was encoded.
    EXPECT_EQ(encoder.encode(picture.bytes.data(), size_t{width} * 4, &frame), "");
    movie.frames.push_back(std::move(frame));
  }
  return zrvenc::write_movie(movie);
}

// A stand-in player program: one string table (strings 16 to 31), string 16 the padded
// embedded line.
std::vector<uint8_t> player_program(std::vector<std::string> strings = {}) {
  zrvpack::TestImageSpec image_layout;
  // When no strings are given, a 60-character run of '~' and "Zerva" are used. The offset-search
  // test passes its own strings to control exactly what the search sees.
  image_layout.strings = strings.empty() ? std::vector<std::string>{std::string(60, '~'), "Zerva"} : strings;
  image_layout.trailing_bytes = 100;
  return zrvpack::build_test_image(image_layout);
}

// Gives every test its own empty temporary folder, named after the suite and test, and resets the
// process-wide crash state and decode hook around each test.
struct Folder : ::testing::Test {
  fs::path dir;
  void SetUp() override {
    // First-time crash reporting is remembered per process. Without this clear, a crash in one
    // test would turn the next test's CrashedFirstTime into Crashed.
    crash_flags_clear_for_testing();
    set_movie_decode_hook_for_testing(nullptr);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = fs::temp_directory_path() / (std::string("frmovie_") + info->test_suite_name() + "_" + info->name());
    // Leftovers from an earlier run are removed first, so names that must be missing, such as
    // "missing.skn" or "clip", really are.
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    set_movie_decode_hook_for_testing(nullptr);
    // The error_code overload keeps teardown from throwing when removal fails.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
  }
  // The stream is closed when the function returns, so the file is complete before any reader
  // opens the returned path.
  std::string put(const std::string& name, const std::vector<uint8_t>& bytes) {
    fs::path path = dir / name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path.string();
  }
  // Builds a name in the folder without writing anything. It is used for names the kind must
  // complete itself, or that must not exist.
  std::string path(const std::string& name) const { return (dir / name).string(); }
};

// Records what the frame reader would be told while skipping.
struct Progress : SkipProgress {
  // Indices passed to skipping() in call order. Callers that reuse one Progress across several
  // start_at calls see all the indices accumulated.
  std::vector<uint32_t> skipped;
  std::vector<CrashReport> crashes;
  void skipping(uint32_t i) override { skipped.push_back(i); }
  void crashed(const CrashReport& crash) override { crashes.push_back(crash); }
};

// Opens a name through the given kind's open function. It checks that "opened" and "has a reader"
// agree, and returns null when the kind declined, so callers ASSERT on the result.
std::unique_ptr<SourceReader> open_kind(KindOpen (*open)(const OpenRequest&), const std::string& name,
                                        VidkitMessageCallback callback = nullptr) {
  OpenRequest request;
  request.name = name;
  request.callback = callback;
  KindOpen opened = open(request);
  EXPECT_EQ(opened.outcome == OpenOutcome::kOpened, opened.reader != nullptr);
  return std::move(opened.reader);
}

// What the Skarn reader itself shows, frame after frame.
struct SkarnReference {
  // Opens the same file through the Skarn reader directly, with an 8-bit output buffer of the
  // header's full width and height. This gives the pictures and palettes the kind must match.
  skarn::SkarnMovie* movie;
  std::vector<uint8_t> pixels;
  explicit SkarnReference(const std::string& name) {
    movie = skarn::SkarnOpen(name.c_str(), 0, 0);
    EXPECT_NE(movie, nullptr);
    pixels.assign(size_t{movie->header.width} * movie->header.height, 0);
    skarn::SkarnSetOutput(movie, 0, 0, movie->header.width, movie->header.height, pixels.data());
  }
  ~SkarnReference() { skarn::SkarnClose(movie); }
  struct Shown {
    std::vector<uint8_t> pixels, palette;
    uint32_t size;
  };
  Shown next() {
    Shown shown;
    // The size is read before decoding and advancing, so it belongs to the frame being shown.
    // Reading it after SkarnAdvanceFrame would give the next frame's size.
    shown.size = movie->current_frame_size;
    skarn::SkarnDecodeFrame(movie);
    shown.pixels = pixels;
    // The palette is copied after the decode so that this frame's palette commands are already
    // applied.
    shown.palette.assign(movie->palette, movie->palette + 768);
    skarn::SkarnAdvanceFrame(movie);
    return shown;
  }
};

// Packs the picture row by row through row(y), dropping any padding between rows. Each row keeps
// width * bits / 8 bytes, for example 48 * 32 / 8 = 192 bytes for a 48-pixel BGRA row.
std::vector<uint8_t> picture_bytes(const SourceFrame& frame) {
  const picture::PictureView& p = frame.picture;
  int32_t row_bytes = p.width * p.bits / 8;
  std::vector<uint8_t> bytes;
  for (int32_t y = 0; y < p.height; ++y) bytes.insert(bytes.end(), p.row(y), p.row(y) + row_bytes);
  return bytes;
}

std::vector<uint8_t> palette_bytes(const SourceFrame& frame) {
  return std::vector<uint8_t>(frame.picture.palette, frame.picture.palette + 768);
}

// Compares the kind's next `count` pictures with the reference's.
void expect_same_frames(SourceReader& kind, SkarnReference& reference, uint32_t count, bool first_read) {
  // Reads the kind and the reference in lockstep, one frame each per pass. Both must start at the
  // same frame, which is why callers advance the reference by as many frames as start_at skipped.
  for (uint32_t n = 0; n < count; ++n) {
    SCOPED_TRACE("read " + std::to_string(n));
    SourceFrame frame;
    ReadOutcome outcome = kind.read_frame(&frame);
    SkarnReference::Shown shown = reference.next();
    EXPECT_EQ(outcome.crash.guard, GuardResult::Completed);
    EXPECT_FALSE(outcome.ended);
    ASSERT_EQ(frame.picture.bits, 8);
    EXPECT_EQ(picture_bytes(frame), shown.pixels);
    EXPECT_TRUE(frame.brings_palette);
    EXPECT_EQ(palette_bytes(frame), shown.palette);
    EXPECT_EQ(frame.palette_changed, first_read && n == 0) << "only the first read counts as a change by itself";
    EXPECT_EQ(frame.data_size, shown.size);
  }
}

// ---- the Skarn kind ----

TEST_F(Folder, SkarnKindReportsTheHeaderAndTheNameItOpened) {
  // Each case gives the header's frame time, sound descriptor and flags, with the rate and height
  // the kind must report.
  struct Case {
    const char* what;
    int32_t frame_rate;
    uint32_t descriptor;
    uint32_t flags;
    int32_t numerator, denominator;
    uint32_t reported_height;
  };
  // The rates follow from the frame time. 40 ms gives 1000/40 = 25/1, and 66 ms gives 1000/66 =
  // 500/33. Negative values are 10-microsecond units: -3003 gives 100000/3003, and INT_MIN gives
  // 100000/2147483648, reduced by 32 to 3125/67108864. Zero gives 0/1.
  const Case cases[] = {
      {"milliseconds", 40, 0, 0, 25, 1, 16},
      {"milliseconds, reduced", 66, 0, 0, 500, 33, 16},
      {"10-microsecond units", -4000, 0, 0, 25, 1, 16},
      {"10-microsecond units, reduced", -3003, 0, 0, 100000, 3003, 16},
      {"the most negative frame time", INT_MIN, 0, 0, 3125, 67108864, 16},
      {"no timing: no rate", 0, 0, 0, 0, 1, 16},
      {"a sound track", 40, 0x20000000u | 22050, 0, 25, 1, 16},
      {"interlaced", 40, 0, sb::kInterlaced, 25, 1, 32},
      {"line-doubled", 40, 0, sb::kLineDoubled, 25, 1, 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case overwrites the same movie.skn, and each case's reader is released at the end of
    // its iteration.
    sb::Movie recipe = skarn_movie(3, 32, 16, c.flags);
    recipe.frame_rate = c.frame_rate;
    // Only whether the descriptor is zero is checked: any nonzero descriptor must report sound.
    recipe.track_descriptors[4] = c.descriptor;
    put("movie.skn", build_skarn(recipe));
    // The name is given without its extension, so the kind has to find movie.skn itself.
    std::unique_ptr<SourceReader> kind = open_kind(open_skarn_kind, path("movie"));
    ASSERT_NE(kind, nullptr);
    const SourceProperties& p = kind->properties();
    EXPECT_EQ(p.format_code, uint32_t{GFILE_SKARN});
    EXPECT_EQ(p.format_text, "Skarn");
    EXPECT_EQ(p.opened_name, path("movie") + ".skn") << "the extension the kind appended";
    EXPECT_EQ(p.width, 32);
    // Interlaced and line-doubled movies report twice the stored height of 16.
    EXPECT_EQ(p.height, int32_t(c.reported_height));
    EXPECT_EQ(p.bits, 8);
    EXPECT_EQ(p.rate_numerator, c.numerator);
    EXPECT_EQ(p.rate_denominator, c.denominator);
    EXPECT_EQ(p.frame_count, 3u);
    EXPECT_EQ(p.has_sound, c.descriptor != 0);
    EXPECT_FALSE(p.has_alpha);
  }
}

TEST_F(Folder, SkarnKindTakesNamesAsGivenAndRefusesOtherFiles) {
  std::vector<uint8_t> movie = build_skarn(skarn_movie(2));
  put("clip.dat", movie);
  std::unique_ptr<SourceReader> kind = open_kind(open_skarn_kind, path("clip.dat"));
  ASSERT_NE(kind, nullptr) << "a name with an extension is opened as it stands";
  EXPECT_EQ(kind->properties().opened_name, path("clip.dat"));

  // Overwriting the first four bytes with "SKN3" makes a file that is not this kind. short.skn is
  // four bytes with nothing after them.
  std::vector<uint8_t> not_skarn = movie;
  std::memcpy(not_skarn.data(), "SKN3", 4);
  put("other.skn", not_skarn);
  put("short.skn", {'S', 'K', 'N', '2'});
  // Pictures the frame reader could not hold: no pixels, or wider than any picture it takes.
  std::vector<uint8_t> empty = movie, wide = movie;
  const uint8_t no_width[4] = {0, 0, 0, 0}, too_wide[4] = {0x01, 0x80, 0, 0};  // 32769
  // Bytes 4 to 7 are the width field the kind checks, read little-endian.
  std::memcpy(empty.data() + 4, no_width, 4);
  std::memcpy(wide.data() + 4, too_wide, 4);
  put("empty.skn", empty);
  put("wide.skn", wide);
  // "missing.skn" was never written. "clip" has no extension, so the kind tries clip.skn, which
  // does not exist. Only clip.dat was written.
  for (const char* name : {"other.skn", "short.skn", "missing.skn", "clip", "empty.skn", "wide.skn"}) {
    SCOPED_TRACE(name);
    OpenRequest request;
    request.name = path(name);
    KindOpen opened = open_skarn_kind(request);
    EXPECT_EQ(opened.outcome, OpenOutcome::kNotThisKind);
    EXPECT_EQ(opened.reader, nullptr);
  }
}

TEST_F(Folder, SkarnKindDeliversTheReadersPicturesAndPalettes) {
  struct Case {
    const char* what;
    sb::Movie recipe;
  };
  // The cases cover a small movie and a larger, longer one (the two storage paths the names
  // describe), an extra ring picture, and the two doubled-height layouts.
  const Case cases[] = {
      {"held in memory", skarn_movie(9)},
      {"streamed", skarn_movie(40, 64, 32)},
      {"ring frame", skarn_movie(5, 32, 16, sb::kRing)},
      {"interlaced", skarn_movie(6, 32, 16, sb::kInterlaced)},
      {"line-doubled", skarn_movie(6, 32, 16, sb::kLineDoubled)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string name = put("movie.skn", build_skarn(c.recipe));
    std::unique_ptr<SourceReader> kind = open_kind(open_skarn_kind, name);
    ASSERT_NE(kind, nullptr);
    SkarnReference reference(name);
    Progress progress;
    // Starting at 0 must not report any skipped frame.
    kind->start_at(0, progress);
    EXPECT_TRUE(progress.skipped.empty());
    // A whole pass and the start of the next: the kind follows the movie's own order.
    expect_same_frames(*kind, reference, c.recipe.frame_count + 3, true);
  }
}

// Skipping decodes frames 0 to 3 rather than seeking. Frame 4's picture and palette must therefore
// equal what a plain reader shows after four frames, and frame 4 counts as a palette change
// because it is the first one read.
TEST_F(Folder, SkarnKindSkipsLeadingFramesByDecodingThem) {
  sb::Movie recipe = skarn_movie(9);
  std::string name = put("movie.skn", build_skarn(recipe));
  std::unique_ptr<SourceReader> kind = open_kind(open_skarn_kind, name);
  ASSERT_NE(kind, nullptr);
  SkarnReference reference(name);
  Progress progress;
  // The argument is the index of the first frame to read, and each frame before it is reported
  // once through skipping().
  kind->start_at(4, progress);
  EXPECT_EQ(progress.skipped, (std::vector<uint32_t>{0, 1, 2, 3}));
  EXPECT_TRUE(progress.crashes.empty());
  // Skip blocks of frame 5 show frame 4's picture, and frame 3's palette change is kept.
  for (int n = 0; n < 4; ++n) reference.next();
  expect_same_frames(*kind, reference, 5, true);
}

TEST_F(Folder, SkarnKindResetStartsAgainAsFreshlyOpened) {
  sb::Movie recipe = skarn_movie(7);
  std::string name = put("movie.skn", build_skarn(recipe));
  std::unique_ptr<SourceReader> kind = open_kind(open_skarn_kind, name);
  ASSERT_NE(kind, nullptr);
  Progress progress;
  // A reset before anything was read changes nothing.
  kind->reset();
  kind->start_at(0, progress);
  {
    // The reference is scoped so it is closed before the loop below opens fresh ones.
    SkarnReference reference(name);
    expect_same_frames(*kind, reference, 5, true);
  }
  // After a reset: the same pictures and palettes from frame 0 (palette changed on the first read),
  // also with a skip at the start.
  for (uint32_t first : {0u, 2u}) {
    SCOPED_TRACE("first index " + std::to_string(first));
    kind->reset();
    kind->start_at(first, progress);
    SkarnReference reference(name);
    for (uint32_t n = 0; n < first; ++n) reference.next();
    expect_same_frames(*kind, reference, 4, true);
  }
}

// The guard's seam: a fault raised inside the guarded decode of chosen steps.
CrashKind g_fault_kind;
// -1 turns the hook off, and n makes the (n+1)th matching call fault. The post-decrement leaves -1
// after the fault, so it fires once. For example, starting at 1, the first call only lowers it to
// 0 and the second call faults.
int g_fault_countdown = -1;  // faults when it reaches 0
void fault_on_chosen_call(CrashKind kind) {
  if (kind != g_fault_kind || g_fault_countdown < 0) return;
  if (g_fault_countdown-- == 0) guard_raise_fault();
}
// Faults on every call of the chosen kind, so every guarded step of that kind fails while the hook
// is installed.
void fault_always(CrashKind kind) {
  if (kind == g_fault_kind) guard_raise_fault();
}

TEST_F(Folder, SkarnReadingCrashKeepsThePictureAndGoesOnWithTheNextFrame) {
  sb::Movie recipe = skarn_movie(8);
  std::string name = put("movie.skn", build_skarn(recipe));
  std::unique_ptr<SourceReader> kind = open_kind(open_skarn_kind, name);
  ASSERT_NE(kind, nullptr);
  SkarnReference reference(name);
  Progress progress;
  kind->start_at(0, progress);
  // Frames 0 and 1 are read first, so the crash lands on frame 2 with a decoded picture already in
  // the buffer.
  expect_same_frames(*kind, reference, 2, true);

  g_fault_kind = CrashKind::SkarnReading;
  // Starting at 0 makes the very next guarded Skarn read fault.
  g_fault_countdown = 0;
  set_movie_decode_hook_for_testing(fault_on_chosen_call);
  SourceFrame frame;
  ReadOutcome outcome = kind->read_frame(&frame);
  EXPECT_EQ(outcome.crash.guard, GuardResult::CrashedFirstTime);
  EXPECT_EQ(outcome.crash.kind, CrashKind::SkarnReading);
  EXPECT_FALSE(outcome.crash.send_crash_text) << "no \"Crash while reading input file...\" after this step";
  std::vector<uint8_t> frame_1;
  {
    // A new reader, advanced twice, gives frame 1's picture. This is what the buffer must still
    // hold after the crash on frame 2.
    SkarnReference again(name);
    again.next();
    frame_1 = again.next().pixels;
  }
  EXPECT_EQ(picture_bytes(frame), frame_1) << "the buffer keeps the previous picture";
  EXPECT_FALSE(outcome.ended);

  // Frame 3 crashes as well; then frame 4 follows.
  g_fault_countdown = 0;
  outcome = kind->read_frame(&frame);
  EXPECT_EQ(outcome.crash.guard, GuardResult::Crashed) << "reported once per process";
  set_movie_decode_hook_for_testing(nullptr);
  outcome = kind->read_frame(&frame);
  EXPECT_EQ(outcome.crash.guard, GuardResult::Completed);
  // Frame 4 is all full blocks: whatever came before, the picture is frame 4's own.
  std::vector<uint8_t> expected = numbered_picture(32, 16, 4);
  EXPECT_EQ(picture_bytes(frame), expected) << "the reader went on to frame 4";
}

// Every skipped frame crashes in turn. Skipping still goes through all three indices and gives one
// report each, and a later read completes without any hook.
TEST_F(Folder, SkarnSkippingCrashIsReportedAndSkippingGoesOn) {
  sb::Movie recipe = skarn_movie(8);
  std::string name = put("movie.skn", build_skarn(recipe));
  std::unique_ptr<SourceReader> kind = open_kind(open_skarn_kind, name);
  ASSERT_NE(kind, nullptr);
  g_fault_kind = CrashKind::SkarnSkipping;
  set_movie_decode_hook_for_testing(fault_always);
  Progress progress;
  kind->start_at(3, progress);
  // The hook is removed right after skipping, so read_frame decodes normally.
  set_movie_decode_hook_for_testing(nullptr);
  EXPECT_EQ(progress.skipped, (std::vector<uint32_t>{0, 1, 2}));
  ASSERT_EQ(progress.crashes.size(), 3u);
  EXPECT_EQ(progress.crashes[0].guard, GuardResult::CrashedFirstTime);
  EXPECT_EQ(progress.crashes[1].guard, GuardResult::Crashed);
  for (const CrashReport& crash : progress.crashes) {
    EXPECT_EQ(crash.kind, CrashKind::SkarnSkipping);
    // Skipping crashes ask for the crash text, unlike the Skarn reading crash above, which does
    // not.
    EXPECT_TRUE(crash.send_crash_text);
  }
  EXPECT_FALSE(crash_reported(CrashKind::SkarnReading)) << "separate first-time flags";
  SourceFrame frame;
  ReadOutcome outcome = kind->read_frame(&frame);
  EXPECT_EQ(outcome.crash.guard, GuardResult::Completed);
  // Frame 3 has skip blocks over a buffer nothing was decoded into, then full blocks.
  std::vector<uint8_t> picture = picture_bytes(frame);
  std::vector<uint8_t> full = numbered_picture(32, 16, 3);
  EXPECT_EQ(picture[0], 0) << "skip blocks over the zeroed buffer";
  // The last pixel lies in the last block, which is a full block, so it must equal frame 3's own
  // picture there.
  EXPECT_EQ(picture[32 * 16 - 1], full[32 * 16 - 1]);
}

// ---- movies appended to a program ----

struct Appended : Folder {
  // A program made by zrvpack with the movie appended; zrvpack takes Zerva movies only, so
  // others are appended by hand and the line written with zrvpack's own writer.
  std::string pack(const std::string& name, const std::vector<uint8_t>& movie) {
    std::vector<uint8_t> program = player_program();
    // Skarn data is recognised by its "SKN" prefix. The line's offset is the program's size before
    // the movie is appended, which is where the movie starts. For example, a 5000-byte program
    // gets ":5000 /L".
    if (movie.size() >= 4 && std::memcmp(movie.data(), "SKN", 3) == 0) {
      std::string line = std::string(1, ':').append(std::to_string(program.size())).append(" /L");
      EXPECT_EQ(zrvpack::write_embedded_line(&program, line), "");
      program.insert(program.end(), movie.begin(), movie.end());
      return put(name, program);
    }
    // For Zerva movies zrvpack chooses the offset itself. The check confirms that its line has the
    // same ":<offset> /L" shape as the one written by hand above.
    zrvpack::PackedProgram packed = zrvpack::pack_program(program, movie, "/L");
    EXPECT_EQ(packed.error, "");
    EXPECT_EQ(packed.line, std::string(1, ':').append(std::to_string(packed.movie_offset)).append(" /L"));
    return put(name, packed.bytes);
  }
};

TEST_F(Appended, SkarnMovieInAProgramReadsLikeThePlainMovie) {
  sb::Movie recipe = skarn_movie(6);
  std::vector<uint8_t> movie = build_skarn(recipe);
  std::string plain = put("movie.skn", movie);
  // The three names check that .exe and .scr are both accepted, whatever their letter case.
  for (const char* name : {"player.exe", "SAVER.SCR", "Mixed.Exe"}) {
    SCOPED_TRACE(name);
    std::string program = pack(name, movie);
    std::unique_ptr<SourceReader> kind = open_kind(open_appended_movie_kind, program);
    ASSERT_NE(kind, nullptr);
    const SourceProperties& p = kind->properties();
    EXPECT_EQ(p.format_code, uint32_t{GFILE_SKARN});
    EXPECT_EQ(p.format_text, "Skarn");
    EXPECT_EQ(p.opened_name, program);
    EXPECT_EQ(p.frame_count, 6u);
    // The 25 comes from the recipe's default frame time of -4000, just as for the plain movie.
    EXPECT_EQ(p.rate_numerator, 25);
    Progress progress;
    // The kind starts at frame 1, so the reference is advanced once before the comparison. After
    // the reset, a new reference checks all six frames from 0.
    kind->start_at(1, progress);
    SkarnReference reference(plain);
    reference.next();
    expect_same_frames(*kind, reference, 5, true);
    kind->reset();
    kind->start_at(0, progress);
    SkarnReference again(plain);
    expect_same_frames(*kind, again, 6, true);
  }
}

// What the library's decoder shows of a Zerva movie, frame after frame.
std::vector<std::vector<uint8_t>> zerva_reference(const std::vector<uint8_t>& bytes, uint32_t frames) {
  // The movie is decoded from memory with alpha allowed. Each frame is copied out as
  // whole-rectangle BGRA into a width * 4 stride buffer, which is the layout picture_bytes
  // produces.
  ZervaMovie* movie = open_zerva_movie(reinterpret_cast<const char*>(bytes.data()), kZervaInMemory | kZervaAlpha);
  EXPECT_NE(movie, nullptr);
  std::vector<std::vector<uint8_t>> pictures;
  if (!movie) return pictures;
  // Decode, copy and then next frame: the copy must come between the decode and the advance to
  // capture frame n.
  for (uint32_t n = 0; n < frames; ++n) {
    std::vector<uint8_t> picture(size_t{movie->width} * 4 * movie->height, 0);
    ZervaDecodeFrame(movie);
    copy_zerva_frame(movie, picture.data(), int32_t(movie->width * 4), movie->height, 0, 0,
                     zerva::kFormatBgra | zerva::kCopyWholeRectangle);
    pictures.push_back(picture);
    ZervaNextFrame(movie);
  }
  ZervaClose(movie);
  return pictures;
}

TEST_F(Appended, ZervaMovieInAProgramDeliversTheDecodersPictures) {
  for (bool alpha : {false, true}) {
    SCOPED_TRACE(alpha ? "with alpha" : "without alpha");
    const uint32_t width = 48, height = 32, frames = 9;
    std::vector<uint8_t> movie = zerva_movie(width, height, frames, alpha);
    std::vector<std::vector<uint8_t>> expected = zerva_reference(movie, frames);
    ASSERT_EQ(expected.size(), frames);
    std::string program = pack("player.exe", movie);
    std::unique_ptr<SourceReader> kind = open_kind(open_appended_movie_kind, program);
    ASSERT_NE(kind, nullptr);
    const SourceProperties& p = kind->properties();
    EXPECT_EQ(p.format_code, uint32_t{GFILE_ZERVA});
    EXPECT_EQ(p.format_text, "Zerva");
    EXPECT_EQ(p.opened_name, program);
    EXPECT_EQ(p.width, int32_t(width));
    EXPECT_EQ(p.height, int32_t(height));
    EXPECT_EQ(p.bits, 32);
    // Only the ratio is checked, so any scaling of 24/1 such as 48/2 passes. The numerator is
    // widened before the comparison.
    EXPECT_EQ(uint64_t{uint32_t(p.rate_numerator)} * 1, 24u * uint32_t(p.rate_denominator));
    EXPECT_EQ(p.frame_count, frames);
    EXPECT_EQ(p.has_alpha, alpha);
    EXPECT_FALSE(p.has_sound);

    Progress progress;
    // Both passes use the same reader and the same Progress. The first pass skips nothing and the
    // second skips 0, 1 and 2, which is why the list checked after the loop holds exactly those.
    for (uint32_t first : {0u, 3u}) {
      SCOPED_TRACE("first index " + std::to_string(first));
      kind->reset();
      kind->start_at(first, progress);
      for (uint32_t n = first; n < frames; ++n) {
        SourceFrame frame;
        ReadOutcome outcome = kind->read_frame(&frame);
        EXPECT_EQ(outcome.crash.guard, GuardResult::Completed);
        EXPECT_FALSE(outcome.ended);
        ASSERT_EQ(frame.picture.bits, 32);
        // The first frame read after each start counts as a palette change, and later frames do
        // not.
        EXPECT_EQ(frame.palette_changed, n == first);
        EXPECT_GT(frame.data_size, 0u);
        EXPECT_TRUE(picture_bytes(frame) == expected[n]) << "frame " << n;
      }
    }
    EXPECT_EQ(progress.skipped, (std::vector<uint32_t>{0, 1, 2}));
  }
}

#ifdef ZERVA_PLAYER_PROGRAM
// A program built from the player's own resource script, packed as zrvpack packs the player.
TEST_F(Appended, MoviesInAProgramWithThePlayersResources) {
  std::ifstream in(ZERVA_PLAYER_PROGRAM, std::ios::binary);
  ASSERT_TRUE(in.good()) << ZERVA_PLAYER_PROGRAM;
  // The whole program file is read into memory so it can be packed and extended like the built
  // one.
  std::vector<uint8_t> player((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint8_t> zerva = zerva_movie(32, 32, 5);
  std::vector<std::vector<uint8_t>> expected = zerva_reference(zerva, 5);
  // The Zerva movie is packed the way the player is, with the "/L2" option after the offset.
  zrvpack::PackedProgram packed = zrvpack::pack_program(player, zerva, "/L2");
  ASSERT_EQ(packed.error, "");
  std::unique_ptr<SourceReader> kind = open_kind(open_appended_movie_kind, put("zerva.exe", packed.bytes));
  ASSERT_NE(kind, nullptr);
  EXPECT_EQ(kind->properties().format_code, uint32_t{GFILE_ZERVA});
  Progress progress;
  kind->start_at(0, progress);
  for (uint32_t n = 0; n < 5; ++n) {
    SourceFrame frame;
    kind->read_frame(&frame);
    EXPECT_TRUE(picture_bytes(frame) == expected[n]) << "frame " << n;
  }

  std::vector<uint8_t> skarn = build_skarn(skarn_movie(4));
  std::vector<uint8_t> program = player;
  // The Skarn movie is appended by hand with a line of just a colon and the offset, with no option
  // after it. This checks that the search needs nothing after the digits.
  ASSERT_EQ(zrvpack::write_embedded_line(&program, std::string(1, ':').append(std::to_string(program.size()))), "");
  program.insert(program.end(), skarn.begin(), skarn.end());
  kind = open_kind(open_appended_movie_kind, put("skarn.scr", program));
  ASSERT_NE(kind, nullptr);
  EXPECT_EQ(kind->properties().format_code, uint32_t{GFILE_SKARN});
  // The same Progress is reused, so skipped stays empty across both starts at 0.
  kind->start_at(0, progress);
  SkarnReference reference(put("movie.skn", skarn));
  expect_same_frames(*kind, reference, 4, true);
}
#endif

TEST_F(Appended, ZervaCrashesAreReportedPerStep) {
  std::vector<uint8_t> movie = zerva_movie(32, 32, 6);
  std::vector<std::vector<uint8_t>> expected = zerva_reference(movie, 6);
  std::unique_ptr<SourceReader> kind = open_kind(open_appended_movie_kind, pack("player.exe", movie));
  ASSERT_NE(kind, nullptr);
  // The skip crash and the read crash below have their own first-time flags. Both can report
  // CrashedFirstTime in one test because the fixture cleared them.
  g_fault_kind = CrashKind::ZervaSkipping;
  set_movie_decode_hook_for_testing(fault_always);
  Progress progress;
  // Skipping frames 0 and 1 crashes twice.
  kind->start_at(2, progress);
  ASSERT_EQ(progress.crashes.size(), 2u);
  EXPECT_EQ(progress.crashes[0].guard, GuardResult::CrashedFirstTime);
  EXPECT_EQ(progress.crashes[0].kind, CrashKind::ZervaSkipping);
  EXPECT_TRUE(progress.crashes[0].send_crash_text);

  // fault_always stays installed, and changing the kind moves the fault from skipping to reading,
  // so frame 2's read crashes.
  g_fault_kind = CrashKind::ZervaReading;
  SourceFrame frame;
  ReadOutcome outcome = kind->read_frame(&frame);
  EXPECT_EQ(outcome.crash.guard, GuardResult::CrashedFirstTime);
  EXPECT_EQ(outcome.crash.kind, CrashKind::ZervaReading);
  // Zerva reading crashes ask for the crash text, unlike Skarn reading crashes.
  EXPECT_TRUE(outcome.crash.send_crash_text);
  EXPECT_EQ(picture_bytes(frame), std::vector<uint8_t>(32 * 32 * 4, 0)) << "nothing was copied yet";
  set_movie_decode_hook_for_testing(nullptr);
  // The reader went on: frame 3 follows (frames 0 to 3 are one key frame's group, so frame 3
  // decodes over the frames that were never decoded; the key frame at 4 is exact again).
  outcome = kind->read_frame(&frame);
  EXPECT_EQ(outcome.crash.guard, GuardResult::Completed);
  outcome = kind->read_frame(&frame);
  EXPECT_TRUE(picture_bytes(frame) == expected[4]) << "frame 4, a key frame";
}

// The message callback is a plain function, so the count and the last text live in globals that
// each case resets.
uint32_t g_messages = 0;
std::string g_last_message;
uint32_t VIDKIT_CALLBACK record_message(const char* text, uint32_t severity) {
  ++g_messages;
  g_last_message = std::string(text) + " / " + std::to_string(severity);
  return 0;
}

TEST_F(Appended, ZervaMovieCutShortEndsTheSource) {
  struct Case {
    const char* what;
    uint32_t width, height, frames;
    bool preloaded;  // read whole at open: the short read fails every frame
  };
  const Case cases[] = {
      {"preloaded", 32, 32, 8, true},
      {"streamed", 320, 240, 48, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> movie = zerva_movie(c.width, c.height, c.frames);
    std::vector<std::vector<uint8_t>> expected = zerva_reference(movie, c.frames);
    // The program ends inside the frames: the index at the movie's start says there are more.
    zrvpack::PackedProgram packed = zrvpack::pack_program(player_program(), movie, "");
    ASSERT_EQ(packed.error, "");
    // Removing a third of the movie's size from the end cuts into the frame data, while the
    // movie's start and its index stay whole. For example, a 9000-byte movie loses its last 3000
    // bytes.
    packed.bytes.resize(packed.bytes.size() - movie.size() / 3);
    std::string program = put("cut.exe", packed.bytes);
    g_messages = 0;
    std::unique_ptr<SourceReader> kind = open_kind(open_appended_movie_kind, program, record_message);
    ASSERT_NE(kind, nullptr);
    Progress progress;
    kind->start_at(0, progress);
    SourceFrame frame;
    // This starts zeroed: if no frame is delivered, the picture must stay black.
    std::vector<uint8_t> last(size_t{c.width} * c.height * 4, 0);
    uint32_t delivered = 0;
    // The loop stops at the first read that reports an end. Every frame before it must match the
    // decoder exactly.
    for (; delivered < c.frames; ++delivered) {
      ReadOutcome outcome = kind->read_frame(&frame);
      if (outcome.ended) break;
      ASSERT_TRUE(picture_bytes(frame) == expected[delivered]) << "frame " << delivered;
      last = picture_bytes(frame);
    }
    EXPECT_TRUE(picture_bytes(frame) == last) << "the last picture stands (black before the first)";
    // The smaller movie is read whole at open, so the first read already fails. The larger one
    // delivers some frames before the cut is reached.
    if (c.preloaded) {
      EXPECT_EQ(delivered, 0u);
    } else {
      EXPECT_GT(delivered, 0u);
      EXPECT_LT(delivered, c.frames);
    }
    // The whole read failure produces exactly one message, with this text and severity 4.
    EXPECT_EQ(g_messages, 1u);
    EXPECT_EQ(g_last_message, "Error reading the input file. / 4");
    // Reading on ends again and says nothing more.
    EXPECT_TRUE(kind->read_frame(&frame).ended);
    EXPECT_EQ(g_messages, 1u);
  }
}

TEST_F(Appended, ProgramsWithoutAUsableMovieAreNotThisKind) {
  std::vector<uint8_t> skarn = build_skarn(skarn_movie(3));
  struct Case {
    const char* what;
    std::string name;
    std::vector<uint8_t> bytes;
  };
  // Eight bytes that are neither a Skarn nor a Zerva movie, packed so the line points at them.
  std::vector<uint8_t> no_movie = zrvpack::pack_program(player_program(), {'n', 'o', 'p', 'e', 0, 0, 0, 0}, "").bytes;
  // The only string names a movie but has no colon followed by digits, so the search finds no
  // offset even though a Skarn movie is appended.
  std::vector<uint8_t> plain_line = player_program({"movie.zrv /L" + std::string(40, '~')});
  plain_line.insert(plain_line.end(), skarn.begin(), skarn.end());
  // The cases cover a movie that is not a program though named .exe, a line with no offset, an
  // offset pointing at unknown data, and a correctly packed program with an extension the kind
  // does not take.
  const Case cases[] = {
      {"not a program", "movie.exe", skarn},
      {"a program without a colon and digits", "plain.exe", plain_line},
      {"neither a Skarn nor a Zerva movie at the offset", "nope.exe", no_movie},
      {"another extension", "player.bin", zrvpack::pack_program(player_program(), skarn, "").bytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string name = put(c.name, c.bytes);
    OpenRequest request;
    request.name = name;
    KindOpen opened = open_appended_movie_kind(request);
    EXPECT_EQ(opened.outcome, OpenOutcome::kNotThisKind);
    EXPECT_EQ(opened.reader, nullptr);
    // Nothing keeps the program open: it can be replaced at once.
    EXPECT_TRUE(fs::remove(name));
  }
}

// The offset search itself, on programs whose block 2 holds the given strings.
TEST(AppendedMovieOffset, ColonAndDigitsAreSearchedInsideTheStringsOnly) {
  std::string fifty_eight(58, 'x');
  // In the built image a string is preceded by its length. A 58-character string's length reads as
  // the byte 0x3A, so with a '7' after it a search over raw bytes would find ":7".
  fifty_eight[0] = '7';  // right after the length word 0x003A, which reads as a colon
  struct Case {
    const char* what;
    std::vector<std::string> strings;
    uint64_t file_size;
    bool found;
    uint64_t offset;
  };
  // An offset must be digits right after a colon and below the file size. "a:b:987" finds 987 at
  // the second colon; "a: 12" and "b:" have no digit right after the colon. 99999 is the last byte
  // of a 100000-byte file and is found, while 100000 is not. 2^64-1 is not below UINT64_MAX. 2^64
  // and longer numbers are rejected rather than wrapped. Leading zeros still give 17.
  const Case cases[] = {
      {"the embedded line", {":1234 /L ~~~"}, 100000, true, 1234},
      {"digits after text", {"play a:b:987 x"}, 100000, true, 987},
      {"a later string", {"Zerva", "", "see :42"}, 100000, true, 42},
      {"a 58-character string's length word is no colon", {fifty_eight, ":2000"}, 100000, true, 2000},
      {"a 58-character string alone", {fifty_eight}, 100000, false, 0},
      {"no digits after the colon", {"a: 12", "b:"}, 100000, false, 0},
      {"the last byte of the file", {":99999"}, 100000, true, 99999},
      {"the end of the file", {":100000"}, 100000, false, 0},
      {"beyond the file", {":4000000000 /L"}, 100000, false, 0},
      {"the largest number", {":18446744073709551615"}, UINT64_MAX, false, 0},
      {"overflow", {":18446744073709551616"}, UINT64_MAX, false, 0},
      {"overflow by many digits", {":99999999999999999999999999"}, UINT64_MAX, false, 0},
      {"leading zeros", {":000000000000000000000000017"}, 100000, true, 17},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case builds a program whose string table holds only the given strings. The search sees
    // only that program's bytes, with file_size given separately.
    std::vector<uint8_t> program = player_program(c.strings);
    uint64_t offset = 0;
    EXPECT_EQ(find_appended_movie_offset(program.data(), program.size(), c.file_size, &offset), c.found);
    if (c.found) {
      // The offset is compared only when one must be found, so nothing is assumed about what a
      // failed search leaves in it.
      EXPECT_EQ(offset, c.offset);
    }
  }
}

}  // namespace
