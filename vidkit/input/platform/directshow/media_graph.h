// A filter graph that plays one stream of a file into our sink: built, run without a clock,
// sought, restarted and torn down. Also the COM start of the calling thread.
#pragma once

#include <windows.h>

#include <dshow.h>

#include <cstdint>

#include "vidkit/input/platform/directshow/media_reader_sink.h"
#include "vidkit/input/platform/media_types/media_types.h"

namespace vidkit::directshow {

// COM for the calling thread, multithreaded, once; a thread that already has a single-threaded
// apartment keeps it. Never uninitialised. False when COM cannot be used on this thread.
bool start_com();

// A media type as the portable format readers see it (no copy of the format block).
media::MediaTypeView view_of(const AM_MEDIA_TYPE& type);

enum class StreamKind { kVideo, kAudio };

class MediaGraph {
 public:
  ~MediaGraph() { close(); }

  // The file's stream of `kind` connected to a sink taking `types`; audio `track` 0 and 1 are
  // the first audio stream. The graph is built, not yet run.
  bool open(const char* name, StreamKind kind, uint32_t track, const AM_MEDIA_TYPE* types, int type_count);
  void close();
  bool run();

  IMediaReader* sink() const { return reader_; }
  IGraphBuilder* graph() const { return graph_; }

  // Duration in 100 ns units, 0 when unknown; frames when the graph counts them, else -1.
  int64_t duration() const;
  int64_t duration_in_frames() const;
  // The average frame time of the connection, or of a format further upstream.
  int64_t average_frame_time() const;
  bool source_has_audio() const;

  // The stream moved to `time`; false when the graph cannot seek there.
  bool seek(int64_t time);
  // Stopped, back at 0 and run again; the graph is built again when it cannot be positioned.
  bool restart();

 private:
  bool build();
  void release_all();
  bool connect_stream();
  bool choose_audio_track();
  void set_discard(bool discard) { reader_->SetDiscard(discard ? TRUE : FALSE); }

  // What open was given, for building again.
  char* name_ = nullptr;
  StreamKind kind_ = StreamKind::kVideo;
  uint32_t track_ = 0;
  const AM_MEDIA_TYPE* types_ = nullptr;
  int type_count_ = 0;

  IGraphBuilder* graph_ = nullptr;
  ICaptureGraphBuilder2* builder_ = nullptr;
  IBaseFilter* source_ = nullptr;
  IBaseFilter* sink_filter_ = nullptr;
  IMediaReader* reader_ = nullptr;
  IMediaControl* control_ = nullptr;
  IMediaEvent* events_ = nullptr;
  IMediaSeeking* seeking_ = nullptr;
};

}  // namespace vidkit::directshow
