// The DirectShow picture and sound readers: a graph per reader, the frame fetch and the sound
// hand-over fed from the sink, and the table the frame and sound readers reach them through.
#include <cstring>
#include <new>

#include "vidkit/input/platform/directshow/media_graph.h"
#include "vidkit/input/platform/media_types/directshow_ops.h"
#include "vidkit/input/platform/media_types/frame_fetcher.h"
#include "vidkit/input/platform/media_types/frame_timing.h"
#include "vidkit/input/platform/media_types/media_types.h"
#include "vidkit/input/platform/media_types/sound_pump.h"
#include "vidkit/util/file_ops.h"

namespace vidkit::directshow {

namespace {

// Both types hold 16 bytes, so a plain byte copy carries the identifier over.
GUID guid_of(const media::Guid& g) {
  GUID out;
  std::memcpy(&out, g.bytes, 16);
  return out;
}

// Only the three identifiers are set; every other field stays zero, so the type carries no format
// block.
AM_MEDIA_TYPE accepted_type(const media::Guid& major, const media::Guid& subtype, const media::Guid& format) {
  AM_MEDIA_TYPE type = {};
  type.majortype = guid_of(major);
  type.subtype = guid_of(subtype);
  type.formattype = guid_of(format);
  return type;
}

// 0 for names that are not files (a source filter may open other things).
uint64_t measured_file_size(const char* name) {
  // A failed open or size query both give 0.
  const FileOps& files = platform_file_ops();
  FileHandle file = files.open(files.context, name, FileOpenKind::kReadOnly);
  if (file == kNoFile) return 0;
  uint64_t size = 0;
  if (!files.size(file, &size)) size = 0;
  files.close(file);
  return size;
}

// Samples from the sink, a graph's worth.
class SinkFeed final : public media::SampleFeed, public media::SoundFeed {
 public:
  // Serves one graph as both a picture feed and a sound feed, and never owns the graph it points
  // to.
  explicit SinkFeed(MediaGraph* graph) : graph_(graph) {}

  bool next_sample(media::FeedSample* sample) override {
    BYTE* data = nullptr;
    LONG length = 0;
    BOOL changed = FALSE;
    REFERENCE_TIME start = 0, stop = 0;
    // A missing sink, a failed call or a sample without data ends the feed with false.
    if (graph_->sink() == nullptr || FAILED(graph_->sink()->GetSample(&data, &length, &changed, &start, &stop)) ||
        data == nullptr)
      return false;
    sample->data = data;
    sample->length = length > 0 ? uint32_t(length) : 0;
    // kNoSampleTime in start marks a sample that carries no time.
    sample->has_time = start != kNoSampleTime;
    sample->start = start;
    sample->stop = stop;
    sample->format_changed = changed != FALSE;
    return true;
  }
  bool current_picture_format(media::PictureFormat* format) override {
    AM_MEDIA_TYPE type = {};
    if (graph_->sink() == nullptr || FAILED(graph_->sink()->GetConnectionType(&type))) return false;
    const bool read = media::read_picture_format(view_of(type), format);
    // The connection type is freed whether or not its format could be read.
    free_media_type(&type);
    return read;
  }
  bool seek(int64_t time) override { return graph_->seek(time); }
  bool restart() override { return graph_->restart(); }
  // Stopped, set to 0 and run again: seeking a running graph back after its end of stream
  // brought no samples under Wine.
  bool rewind() override { return graph_->restart(); }

 private:
  MediaGraph* graph_;
};

// One allocation per reader: record.private_state points back to this state, so close_pictures
// frees everything through the record alone.
struct PictureState {
  DirectShowPictureReader record = {};
  MediaGraph graph;
  SinkFeed feed{&graph};
  media::FrameFetcher fetcher;
  media::MovieTiming timing;
};

// Copies the fetcher's current format and pixels into the public record; it runs after every fetch
// because the format can change between samples.
void show_picture(PictureState& state) {
  DirectShowPictureReader& r = state.record;
  const media::PictureFormat& format = state.fetcher.format();
  r.width = uint32_t(format.width);
  r.height = uint32_t(format.height);
  r.row_step = format.row_step();
  r.bits = format.bits;
  r.has_alpha = format.has_alpha ? 1 : 0;
  std::memcpy(r.palette, format.palette, sizeof r.palette);
  // The picture as the sample stores it: the first stored row first, the bottom one when the
  // row step is negative.
  r.pixels = const_cast<uint8_t*>(state.fetcher.pixels());
  r.graph = state.graph.graph();
}

DirectShowPictureReader* open_pictures(const char* name) {
  if (name == nullptr || !start_com()) return nullptr;
  // Holds at most 8 types, so kVideoSubtypes must not list more.
  AM_MEDIA_TYPE types[8];
  int count = 0;
  for (const media::VideoSubtype& subtype : media::kVideoSubtypes)
    types[count++] = accepted_type(media::kMajorVideo, *subtype.subtype, media::kFormatVideoInfo);

  PictureState* state = new (std::nothrow) PictureState();
  if (state == nullptr) return nullptr;
  state->record.private_state = state;
  bool opened = state->graph.open(name, StreamKind::kVideo, 0, types, count);
  media::PictureFormat format;
  // The format is read from the sink's connection, which exists only after the graph has been
  // opened and connected.
  opened = opened && state->feed.current_picture_format(&format) && state->fetcher.start(&state->feed, format);
  if (opened) {
    state->timing = media::movie_timing(state->graph.average_frame_time(), state->graph.duration(),
                                        state->graph.duration_in_frames());
    // The graph runs only after the fetcher and the timing are ready.
    opened = state->graph.run();
  }
  if (!opened) {
    // Any failed step frees the partly built state and returns null.
    delete state;
    return nullptr;
  }
  DirectShowPictureReader& r = state->record;
  r.frame_count = state->timing.frame_count;
  r.rate_numerator = state->timing.rate_numerator;
  r.rate_denominator = state->timing.rate_denominator;
  r.file_size = measured_file_size(name);
  // Bytes per frame, clamped to UINT32_MAX: a 1,000,000-byte file with 250 frames gives 4000.
  r.stored_size = uint32_t(r.file_size / r.frame_count > UINT32_MAX ? UINT32_MAX : r.file_size / r.frame_count);
  r.has_sound = state->graph.source_has_audio() ? 1 : 0;
  show_picture(*state);
  return &state->record;
}

int fetch_frame(DirectShowPictureReader* reader) {
  PictureState& state = *static_cast<PictureState*>(reader->private_state);
  // The time to fetch comes from the frame number and the movie timing.
  const int64_t target = media::frame_target_time(reader->next_frame, state.timing);
  const media::FrameFetcher::Fetch fetched = state.fetcher.fetch(target);
  // The counter advances even when nothing was delivered, so a missed frame is not tried again.
  ++reader->next_frame;
  show_picture(state);
  // The record is refreshed either way; 1 only for a delivered frame.
  return fetched == media::FrameFetcher::Fetch::kDelivered ? 1 : 0;
}

void close_pictures(DirectShowPictureReader* reader) {
  // A null reader is ignored.
  if (reader) delete static_cast<PictureState*>(reader->private_state);
}

struct SoundState {
  DirectShowSoundReader record = {};
  MediaGraph graph;
  SinkFeed feed{&graph};
  media::SoundPump pump;
};

DirectShowSoundReader* open_sound(const char* name, uint32_t track) {
  if (name == nullptr || !start_com()) return nullptr;
  // Sound is accepted only as PCM described by a wave format block.
  AM_MEDIA_TYPE pcm = accepted_type(media::kMajorAudio, media::kSubtypePcm, media::kFormatWaveFormatEx);
  SoundState* state = new (std::nothrow) SoundState();
  if (state == nullptr) return nullptr;
  state->record.private_state = state;
  media::SoundFormat format;
  bool opened = state->graph.open(name, StreamKind::kAudio, track, &pcm, 1);
  if (opened) {
    AM_MEDIA_TYPE type = {};
    // Reads the rate, bits and channels the sink was actually connected with.
    opened = SUCCEEDED(state->graph.sink()->GetConnectionType(&type)) &&
             media::read_sound_format(view_of(type), &format);
    free_media_type(&type);
  }
  // A stream without a duration has no sound to give (a wave file without its data, say).
  const uint64_t length =
      opened ? media::sound_length(format.channels, format.bits, format.rate, state->graph.duration()) : 0;
  // The graph runs only for a stream with a nonzero length.
  opened = opened && length > 0 && state->graph.run();
  if (!opened) {
    delete state;
    return nullptr;
  }
  DirectShowSoundReader& r = state->record;
  r.rate = format.rate;
  r.bits = format.bits;
  r.channels = format.channels;
  r.length = length;
  r.graph = state->graph.graph();
  // The pump starts after the record is filled and is given the computed length.
  state->pump.start(&state->feed, r.length);
  return &state->record;
}

uint32_t read_sound(DirectShowSoundReader* reader, uint8_t* destination, uint32_t bytes) {
  return static_cast<SoundState*>(reader->private_state)->pump.read(destination, bytes);
}

int reset_sound(DirectShowSoundReader* reader) {
  // Rewinds through the pump and reports success as 1, failure as 0.
  return static_cast<SoundState*>(reader->private_state)->pump.rewind() ? 1 : 0;
}

void close_sound(DirectShowSoundReader* reader) {
  if (reader) delete static_cast<SoundState*>(reader->private_state);
}

// Fields in the order DirectShowOps declares them: pictures first, then sound.
const media::DirectShowOps kOps = {open_pictures, fetch_frame, close_pictures, open_sound,
                                   read_sound,    reset_sound, close_sound};

}  // namespace

}  // namespace vidkit::directshow

namespace vidkit::media {

// A pointer to a static table, valid for the life of the program.
const DirectShowOps* directshow_ops() { return &directshow::kOps; }

}  // namespace vidkit::media
