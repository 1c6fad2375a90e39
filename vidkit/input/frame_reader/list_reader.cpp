/*
 * Opens a list by walking all its entries once: each is opened as a frame reader of its own and
 * closed again, while the list keeps the first entry's rate, the largest width, height and bits,
 * any sound or alpha, and each entry's frame count. The walk is then rewound and given to a
 * ListSource, which opens one entry at a time while reading. It copies each picture so that it
 * outlives its entry, and it repeats the last picture for the frames of an entry that no longer
 * opens.
 */
#include "vidkit/input/frame_reader/list_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "vidkit/input/frame_reader/detection.h"

namespace vidkit::frames {
namespace {

// Counts the open_list calls still running on this thread. The check against kListNestingLimit
// stops a chain of lists that open lists.
thread_local int open_list_depth = 0;

struct DepthCount {
  DepthCount() { ++open_list_depth; }
  ~DepthCount() { --open_list_depth; }
};

// GFileOpen of one entry: the outer flags, rates and scaling codes, the entry's range, no
// placement, frame size or palette file, full palette, pack mode 2.
GFile* open_entry(const list::ListEntry& entry, const OpenArguments& outer, VidkitMessageCallback callback) {
  return GFileOpen(entry.name.c_str(), outer.flags, outer.input_rate_numerator, outer.input_rate_denominator,
                   outer.output_rate_numerator, outer.output_rate_denominator, outer.width_code, outer.height_code,
                   0, 0, 0, 0, entry.first, entry.last, 65536, 0, 256, 0, 0, 2, nullptr, "", callback);
}

class ListSource final : public ListSourceReader {
 public:
  ListSource(std::unique_ptr<list::ListWalk> walk, const OpenArguments& outer, std::vector<uint32_t> entry_frames,
             const SourceProperties& properties)
      : walk_(std::move(walk)), outer_(outer), entry_frames_(std::move(entry_frames)) {
    properties_ = properties;
  }
  ~ListSource() override { close_entry(); }

  void set_picture_arguments(const palette::PictureArguments& arguments) override { arguments_ = arguments; }

  void start_at(uint32_t first_index, SkipProgress&) override {
    // Whole entries first, then the rest of the skip read from the entry.
    uint32_t rest = first_index;
    // Example with entry frames {5, 3} and first_index 6: the first entry is dropped whole (rest
    // becomes 1), position_ becomes 1, and 1 < 3 leaves one frame to skip inside the second entry.
    while (rest > 0 && rest >= frames_of(position_)) {
      rest -= frames_of(position_);
      if (!next_entry(nullptr)) return;
    }
    skip_in_entry_ = rest;
  }

  ReadOutcome read_frame(SourceFrame* frame) override {
    // An exhausted entry is closed here, so the next entry opens on this same call.
    if (entry_ != nullptr && ListEntryAccess::no_more_frames(entry_)) {
      close_entry();
      advance_position();
    }
    // While a failed entry's repeats are pending, no open is tried.
    if (entry_ == nullptr && repeat_left_ == 0) open_current();
    if (entry_ == nullptr) {
      // An entry that no longer opens: the previous picture stands for its frames.
      if (repeat_left_ > 0 && --repeat_left_ == 0) advance_position();
      frame->picture = held_;
      return {};
    }
    // The skip stops early if the entry runs out. The one advance after it still delivers the
    // following frame.
    for (; skip_in_entry_ > 0 && !ListEntryAccess::no_more_frames(entry_); --skip_in_entry_)
      ListEntryAccess::advance(entry_, arguments_);
    skip_in_entry_ = 0;
    ListEntryAccess::advance(entry_, arguments_);
    hold(ListEntryAccess::current_picture(entry_));
    frame->picture = held_;
    frame->brings_palette = held_.bits <= 8 && held_.start != nullptr;
    frame->palette_changed = ListEntryAccess::palette_changed(entry_);
    frame->data_size = entry_->frame_data_size;
    return {};
  }

  void reset() override {
    close_entry();
    walk_->rewind();
    position_ = 0;
    have_entry_ = false;
    repeat_left_ = 0;
    skip_in_entry_ = 0;
  }

 private:
  uint32_t frames_of(size_t position) const {
    // With no counts, every entry counts as one frame. The modulo keeps any position_ inside the
    // vector.
    return entry_frames_.empty() ? 1 : entry_frames_[position % entry_frames_.size()];
  }

  // Takes the next list entry into current_ (the walk rewinds itself at the end).
  bool take_entry() {
    std::string error;
    // A kEnd answer means the walk has rewound, so position_ restarts at 0 and one more try takes
    // the list's first entry. Two ends in a row give false.
    for (int tries = 0; tries < 2; ++tries) {
      const list::ListStep step = walk_->next(&current_, &error);
      if (step == list::ListStep::kEntry) return true;
      if (step == list::ListStep::kError) return false;
      position_ = 0;
    }
    return false;
  }

  bool next_entry(list::ListEntry*) {
    // If open_current already took the entry, it is not taken again; it is only passed over.
    if (!have_entry_ && !take_entry()) return false;
    have_entry_ = false;
    ++position_;
    return true;
  }

  void advance_position() {
    have_entry_ = false;
    ++position_;
  }

  void open_current() {
    if (!have_entry_) {
      if (!take_entry()) return;
      have_entry_ = true;
    }
    const size_t slot = position_ % std::max<size_t>(entry_frames_.size(), 1);
    // An entry that failed before opens without the callback, so its texts are sent only once,
    // even after a reset.
    const bool failed_before = failed_.count(slot) != 0;
    entry_ = open_entry(current_, outer_, failed_before ? nullptr : outer_.callback);
    if (entry_ == nullptr) {
      failed_.insert(slot);
      repeat_left_ = frames_of(position_);
    }
  }

  void close_entry() {
    if (entry_ != nullptr) GFileClose(entry_);
    entry_ = nullptr;
  }

  // The entry's picture is copied: it must outlive the entry, which closes at its end.
  void hold(const picture::PictureView& picture) {
    // A picture with no pixels leaves the previous held picture in place.
    if (picture.start == nullptr) return;
    // Rows are packed tightly at width times bytes per pixel, top row first, whatever the entry's
    // own row step or direction was.
    const size_t row_bytes = size_t(picture.width) * size_t(picture.bits / 8);
    held_pixels_.resize(row_bytes * size_t(picture.height));
    for (int32_t y = 0; y < picture.height; ++y)
      std::memcpy(held_pixels_.data() + row_bytes * size_t(y), picture.row(y), row_bytes);
    if (picture.bits <= 8 && picture.palette != nullptr) std::memcpy(held_palette_, picture.palette, sizeof held_palette_);
    held_ = picture;
    held_.start = held_pixels_.data();
    held_.row_step = intptr_t(row_bytes);
    held_.palette = picture.bits <= 8 ? held_palette_ : nullptr;
  }

  std::unique_ptr<list::ListWalk> walk_;
  OpenArguments outer_;
  std::vector<uint8_t> held_pixels_;
  uint8_t held_palette_[768] = {};
  picture::PictureView held_;
  std::vector<uint32_t> entry_frames_;  // output frames of each entry, in walk order
  palette::PictureArguments arguments_;
  list::ListEntry current_;
  bool have_entry_ = false;
  size_t position_ = 0;
  GFile* entry_ = nullptr;
  uint32_t repeat_left_ = 0;
  uint32_t skip_in_entry_ = 0;
  std::set<size_t> failed_;
};

}  // namespace

GFile* open_list(std::unique_ptr<list::ListWalk> walk, const OpenArguments& arguments) {
  VidkitMessageCallback callback = arguments.callback;
  // This is checked before DepthCount exists, so a refused open does not change the count.
  if (open_list_depth >= kListNestingLimit) {
    send_text(callback, "List files nested too deeply.", VIDKIT_ERROR);
    return nullptr;
  }
  DepthCount depth;
  SourceProperties properties;
  properties.format_code = GFILE_LIST;
  properties.format_text = "List";
  properties.opened_name = arguments.name;
  properties.bits = 8;
  std::vector<uint32_t> entry_frames;
  uint64_t frames = 0, file_size = 0;
  for (;;) {
    list::ListEntry entry;
    std::string error;
    const list::ListStep step = walk->next(&entry, &error);
    if (step == list::ListStep::kError) {
      send_text(callback, error.c_str(), VIDKIT_ERROR);
      return nullptr;
    }
    if (step == list::ListStep::kEnd) break;
    char text[320];
    std::snprintf(text, sizeof text, "Opening %s...", entry.name.c_str());
    send_text(callback, text, VIDKIT_PROGRESS);
    GFile* opened = open_entry(entry, arguments, callback);
    // Any entry that does not open at this stage fails the whole list. Its own texts have already
    // gone to the callback.
    if (opened == nullptr) return nullptr;
    // Only the first entry sets the rate, because entry_frames is still empty at that point.
    if (entry_frames.empty()) {
      properties.rate_numerator = opened->output_rate_numerator;
      properties.rate_denominator = opened->output_rate_denominator;
    }
    properties.width = std::max(properties.width, opened->frame_width);
    properties.height = std::max(properties.height, int32_t(opened->frame_height));
    properties.bits = std::max(properties.bits, int32_t(opened->source_bits));
    properties.has_sound = properties.has_sound || opened->has_sound;
    properties.has_alpha = properties.has_alpha || opened->has_alpha;
    entry_frames.push_back(opened->output_frame_count);
    frames += opened->output_frame_count;
    file_size += opened->file_size;
    GFileClose(opened);
  }
  if (entry_frames.empty()) {
    send_text(callback, "No files in the list file.", VIDKIT_ERROR);
    return nullptr;
  }
  // The gathering pass used up the walk, so the reader starts again from the first entry.
  walk->rewind();
  // Frame counts are added in 64 bits and then clamped to the 32-bit field.
  properties.frame_count = uint32_t(std::min<uint64_t>(frames, UINT32_MAX));
  auto source = std::make_unique<ListSource>(std::move(walk), arguments, std::move(entry_frames), properties);
  return open_frame_reader(std::move(source), arguments, true, file_size);
}

}  // namespace vidkit::frames
