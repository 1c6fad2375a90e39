// Lists through the sound reader, with a stand-in for the list walk that hands out the entries a
// test names: the first entry's format for the list, converted totals, entry ranges, the outer
// range across entries, failed entries, reset.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/core/temp_files.h"
#include "vidkit/input/sound/sfile_state.h"
#include "vidkit/vidkit.h"

namespace {

using vidkit::list::ListEntry;
using vidkit::list::ListStep;

// Maps list names to the entries StandInWalk hands out. Tests fill it, TearDown clears it, and the
// map is created on first use.
std::map<std::string, std::vector<ListEntry>>& lists() {
  static std::map<std::string, std::vector<ListEntry>> all;
  return all;
}

// Hands out its copy of the entries in order, then kEnd. Reaching the end also resets the
// position, so the next walk starts again from the first entry, the same as rewind.
class StandInWalk final : public vidkit::list::ListWalk {
 public:
  explicit StandInWalk(std::vector<ListEntry> entries) : entries_(std::move(entries)) {}
  // The message argument is left unset.
  ListStep next(ListEntry* entry, std::string*) override {
    if (at_ == entries_.size()) {
      at_ = 0;
      return ListStep::kEnd;
    }
    *entry = entries_[at_++];
    return ListStep::kEntry;
  }
  void rewind() override { at_ = 0; }

 private:
  std::vector<ListEntry> entries_;
  size_t at_ = 0;
};

// A name counts as a list only if a test has stored entries under it.
bool stand_in_is_list(const char* name) { return lists().count(name) != 0; }
// Returns nullptr for unknown names; otherwise it returns a new walk over a copy of the entries,
// so each open starts at the first entry.
std::unique_ptr<vidkit::list::ListWalk> stand_in_open(const vidkit::FileOps&, const char* name,
                                                      vidkit::list::ListUse) {
  auto found = lists().find(name);
  if (found == lists().end()) return nullptr;
  return std::make_unique<StandInWalk>(found->second);
}
// Installed in SetUp through set_list_source_for_testing and removed in TearDown.
const vidkit::sound::ListSource kStandIn = {stand_in_is_list, stand_in_open};

// Appends low byte first: put32(out, 0x12345678) adds 78 56 34 12.
void put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// Writes a 44-byte PCM header (format tag 1) and then the samples. Byte rate and frame size come
// from the format; for example, 2000 Hz 16-bit stereo gives 8000 bytes per second and 4 bytes per
// frame.
std::vector<uint8_t> wave(uint32_t rate, uint32_t bits, uint32_t channels, const std::vector<uint8_t>& samples) {
  std::vector<uint8_t> w = {'R', 'I', 'F', 'F'};
  put32(w, uint32_t(36 + samples.size()));
  w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(w, 16);
  put16(w, 1);
  put16(w, channels);
  put32(w, rate);
  put32(w, rate * channels * bits / 8);
  put16(w, channels * bits / 8);
  put16(w, bits);
  w.insert(w.end(), {'d', 'a', 't', 'a'});
  put32(w, uint32_t(samples.size()));
  w.insert(w.end(), samples.begin(), samples.end());
  return w;
}

// Byte i is i x (5 + seed) + seed modulo 256, so seeds 1 and 2 give different data: 1, 7, 13 ...
// and 2, 9, 16 ...
std::vector<uint8_t> ramp(size_t bytes, uint32_t seed) {
  std::vector<uint8_t> out(bytes);
  for (size_t i = 0; i < bytes; ++i) out[i] = uint8_t(i * (5 + seed) + seed);
  return out;
}

std::vector<std::string>* g_texts = nullptr;
// Collects message texts while g_texts is set; the severity is ignored.
uint32_t VIDKIT_CALLBACK record(const char* text, uint32_t) {
  if (g_texts) g_texts->push_back(text);
  return 0;
}

// Stops at the first request that returns 0. The guard bounds the number of requests, so a reader
// that never reports the end fails the test instead of hanging.
std::vector<uint8_t> read_all(SFile* file, uint32_t step) {
  std::vector<uint8_t> out, piece(step);
  for (int guard = 0; guard < 100000; ++guard) {
    uint32_t got = SFileGet(file, piece.data(), step);
    if (got == 0) break;
    out.insert(out.end(), piece.begin(), piece.begin() + got);
  }
  return out;
}

struct ListFixture : ::testing::Test {
  temp_files::TempDir dir;
  std::vector<std::string> texts;
  std::string first, second;
  std::vector<uint8_t> first_sound, second_sound;

  // g_texts and the list source are set before any open, so every message and list name of the
  // test goes through them.
  void SetUp() override {
    g_texts = &texts;
    vidkit::sound::set_list_source_for_testing(&kStandIn);
    // 1000 Hz 8-bit mono (one byte per millisecond), then 2000 Hz 16-bit stereo.
    first_sound = ramp(500, 1);
    // 2000 frames x 4 bytes / 2 = 4000 bytes, which is 500 ms at 8000 bytes per second.
    second_sound = ramp(2000 * 4 / 2, 2);  // 500 ms
    first = dir.write("one.wav", wave(1000, 8, 1, first_sound));
    second = dir.write("two.wav", wave(2000, 16, 2, second_sound));
  }
  // Unsets the source and empties the table so no list names reach the next test.
  void TearDown() override {
    vidkit::sound::set_list_source_for_testing(nullptr);
    lists().clear();
    g_texts = nullptr;
  }

  // The second file as the list delivers it: converted to the first one's format.
  std::vector<uint8_t> second_converted(int32_t start = 0, int32_t end = 0) {
    // Opens the second file alone with the first file's format (1000 Hz, 8-bit, mono) and the
    // given range, giving the bytes the list should produce for it.
    SFile* file = SFileOpen(second.c_str(), 1000, 8, 1, start, end, 0, 0, 0, 0, nullptr);
    EXPECT_NE(file, nullptr);
    std::vector<uint8_t> out = read_all(file, 100);
    SFileClose(file);
    return out;
  }
};

std::vector<uint8_t> join(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(ListFixture, EntriesInTheFirstEntrysFormat) {
  // The missing middle entry is passed over, and the open still succeeds with the two files that
  // exist.
  lists()["all.lst"] = {{first, 0, 0, false}, {dir.file("missing.wav"), 0, 0, false}, {second, 0, 0, false}};
  SFile* file = SFileOpen("all.lst", 0, 0, 0, 0, 0, 0, 0, 0, 0, record);
  ASSERT_NE(file, nullptr);
  EXPECT_STREQ(file->format_text, "List");
  EXPECT_EQ(file->source_kind, uint32_t(SFILE_LIST));
  EXPECT_EQ(file->output_rate, 1000u);
  EXPECT_EQ(file->output_bits, 8u);
  EXPECT_EQ(file->output_channels, 1u);
  EXPECT_EQ(file->source_rate, 1000u) << "the list's source format is its output format";
  EXPECT_EQ(file->total_bytes, 1000u) << "500 + 500 ms at one byte per millisecond";
  const std::vector<uint8_t> expected = join(first_sound, second_converted());
  EXPECT_EQ(read_all(file, 64), expected);
  EXPECT_EQ(file->at_end, 1u);
  // After a reset the same bytes come back, read here in 333-byte requests; the request size does
  // not change them.
  SFileReset(file);
  EXPECT_EQ(file->at_end, 0u);
  EXPECT_EQ(read_all(file, 333), expected) << "after a reset";
  SFileClose(file);
}

TEST_F(ListFixture, ArgumentsChooseTheFormat) {
  lists()["fmt.lst"] = {{second, 0, 0, false}, {first, 0, 0, false}};
  // Rate and bits come from the arguments, and channels 0 takes the first entry's 2. total_bytes
  // is 1 s of sound (500 + 500 ms) at 4000 Hz x 4 bytes = 16000.
  SFile* file = SFileOpen("fmt.lst", 4000, 16, 0, 0, 0, 0, 0, 0, 0, nullptr);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->output_rate, 4000u);
  EXPECT_EQ(file->output_bits, 16u);
  EXPECT_EQ(file->output_channels, 2u) << "channels from the first entry";
  EXPECT_EQ(file->total_bytes, 2u * 4000 * 4 / 2);
  EXPECT_NEAR(double(read_all(file, 1000).size()), double(file->total_bytes), 64) << "a few frames short where rising rates end";
  SFileClose(file);
}

TEST_F(ListFixture, EntryRangesAndTheOuterRange) {
  // The first entry from 100 to 300 ms (its /S and /E), then the whole second one.
  lists()["cut.lst"] = {{first, 100, 300, false}, {second, 0, 0, false}};
  SFile* file = SFileOpen("cut.lst", 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  ASSERT_NE(file, nullptr);
  // At 1000 bytes per second, 100 to 300 ms is bytes 100 to 300 of the first file.
  const std::vector<uint8_t> first_part(first_sound.begin() + 100, first_sound.begin() + 300);
  EXPECT_EQ(read_all(file, 50), join(first_part, second_converted()));
  SFileClose(file);

  // An outer start of 250 ms skips the first entry (200 ms) whole and 50 ms of the second;
  // an outer end of 400 ms keeps 150 ms.
  file = SFileOpen("cut.lst", 0, 0, 0, 250, 400, 0, 0, 0, 0, nullptr);
  ASSERT_NE(file, nullptr);
  // At one byte per millisecond, the outer start in bytes equals its 250 ms.
  EXPECT_EQ(file->skip_bytes, 250u);
  const std::vector<uint8_t> tail = second_converted(50, 0);
  // tail begins 50 ms into the second file, and 150 ms at 1000 bytes per second is 150 bytes.
  EXPECT_EQ(read_all(file, 64), std::vector<uint8_t>(tail.begin(), tail.begin() + 150));
  SFileReset(file);
  // A reset repeats the outer range, not the whole list.
  EXPECT_EQ(read_all(file, 7), std::vector<uint8_t>(tail.begin(), tail.begin() + 150));
  SFileClose(file);
}

TEST_F(ListFixture, NumberedFilesAreReadWhole) {
  // Both entries have their last field set and name the same file; each is read in full.
  lists()["n.lst"] = {{first, 0, 0, true}, {first, 0, 0, true}};
  SFile* file = SFileOpen("n.lst", 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(read_all(file, 128), join(first_sound, first_sound));
  SFileClose(file);
}

TEST_F(ListFixture, ListsWithoutSound) {
  lists()["none.lst"] = {{dir.file("missing.wav"), 0, 0, false}};
  EXPECT_EQ(SFileOpen("none.lst", 0, 0, 0, 0, 0, 0, 0, 0, 0, record), nullptr);
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "No files in the list file.");
  // An entry naming its own list: the open fails and returns.
  lists()["self.lst"] = {{"self.lst", 0, 0, false}};
  EXPECT_EQ(SFileOpen("self.lst", 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr), nullptr) << "a list naming itself ends";
}

}  // namespace
