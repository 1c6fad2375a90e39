#include "vidkit/input/platform/directshow/media_graph.h"

#include <cstring>
#include <new>

#include "vidkit/input/platform/media_types/media_types.h"

namespace vidkit::directshow {

namespace {

template <class T>
void release(T*& object) {
  if (object) object->Release();
  object = nullptr;
}

IPin* find_pin(IBaseFilter* filter, PIN_DIRECTION wanted, int index) {
  IEnumPins* pins = nullptr;
  if (FAILED(filter->EnumPins(&pins)) || pins == nullptr) return nullptr;
  IPin* pin = nullptr;
  IPin* found = nullptr;
  while (found == nullptr && pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION direction;
    if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == wanted && index-- == 0) {
      found = pin;
    } else {
      pin->Release();
    }
  }
  pins->Release();
  return found;
}

IBaseFilter* owner_of(IPin* pin) {
  PIN_INFO info;
  if (FAILED(pin->QueryPinInfo(&info))) return nullptr;
  return info.pFilter;
}

// Does the pin carry (or offer first among its types) sound?
bool pin_is_audio(IPin* pin) {
  AM_MEDIA_TYPE type = {};
  if (SUCCEEDED(pin->ConnectionMediaType(&type))) {
    const bool audio = type.majortype == MEDIATYPE_Audio;
    free_media_type(&type);
    return audio;
  }
  IEnumMediaTypes* types = nullptr;
  if (FAILED(pin->EnumMediaTypes(&types)) || types == nullptr) return false;
  bool audio = false;
  AM_MEDIA_TYPE* offered = nullptr;
  for (int i = 0; i < 8 && !audio && types->Next(1, &offered, nullptr) == S_OK; ++i) {
    audio = offered->majortype == MEDIATYPE_Audio;
    free_media_type(offered);
    CoTaskMemFree(offered);
  }
  types->Release();
  return audio;
}

// The filter the source's first output feeds (the splitter), or the source itself.
IBaseFilter* splitter_of(IBaseFilter* source) {
  IPin* out = find_pin(source, PINDIR_OUTPUT, 0);
  if (out == nullptr) return nullptr;
  IPin* next = nullptr;
  IBaseFilter* splitter = nullptr;
  if (SUCCEEDED(out->ConnectedTo(&next)) && next) {
    splitter = owner_of(next);
    next->Release();
  }
  out->Release();
  if (splitter == nullptr) {
    splitter = source;
    source->AddRef();
  }
  return splitter;
}

}  // namespace

media::MediaTypeView view_of(const AM_MEDIA_TYPE& type) {
  media::MediaTypeView view;
  std::memcpy(view.major_type.bytes, &type.majortype, 16);
  std::memcpy(view.subtype.bytes, &type.subtype, 16);
  std::memcpy(view.format_type.bytes, &type.formattype, 16);
  view.format = type.pbFormat;
  view.format_size = type.pbFormat ? type.cbFormat : 0;
  return view;
}

bool start_com() {
  thread_local int state = 0;  // 0 not tried, 1 usable, 2 not
  if (state == 0) {
    const HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // A single-threaded apartment the thread already has is kept and used.
    state = SUCCEEDED(result) || result == RPC_E_CHANGED_MODE ? 1 : 2;
  }
  return state == 1;
}

bool MediaGraph::open(const char* name, StreamKind kind, uint32_t track, const AM_MEDIA_TYPE* types, int type_count) {
  const size_t length = std::strlen(name);
  name_ = new (std::nothrow) char[length + 1];
  if (name_ == nullptr) return false;
  std::memcpy(name_, name, length + 1);
  kind_ = kind;
  track_ = track;
  types_ = types;
  type_count_ = type_count;
  return build();
}

bool MediaGraph::build() {
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                              reinterpret_cast<void**>(&graph_))))
    return false;
  if (FAILED(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                              reinterpret_cast<void**>(&builder_))) ||
      FAILED(builder_->SetFiltergraph(graph_)))
    return false;

  // The name in wide characters through the thread's ANSI code page.
  const int wide_length = MultiByteToWideChar(CP_THREAD_ACP, 0, name_, -1, nullptr, 0);
  if (wide_length <= 0) return false;
  WCHAR* wide = new (std::nothrow) WCHAR[size_t(wide_length)];
  if (wide == nullptr) return false;
  MultiByteToWideChar(CP_THREAD_ACP, 0, name_, -1, wide, wide_length);
  const HRESULT added = graph_->AddSourceFilter(wide, L"Source", &source_);
  delete[] wide;
  if (FAILED(added) || source_ == nullptr) return false;

  sink_filter_ = create_media_reader_sink();
  if (sink_filter_ == nullptr) return false;
  if (FAILED(sink_filter_->QueryInterface(kMediaReaderInterfaceId, reinterpret_cast<void**>(&reader_)))) return false;
  for (int i = 0; i < type_count_; ++i)
    if (FAILED(reader_->AddAcceptedType(&types_[i]))) return false;
  if (FAILED(graph_->AddFilter(sink_filter_, L"Media Reader"))) return false;
  if (!connect_stream()) return false;

  if (FAILED(graph_->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control_))) ||
      FAILED(graph_->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events_))) ||
      FAILED(graph_->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking_))))
    return false;
  // Without a clock the graph runs as fast as samples are taken.
  IMediaFilter* timing = nullptr;
  if (SUCCEEDED(graph_->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(&timing)))) {
    timing->SetSyncSource(nullptr);
    timing->Release();
  }
  return true;
}

bool MediaGraph::connect_stream() {
  const GUID* major = kind_ == StreamKind::kVideo ? &MEDIATYPE_Video : &MEDIATYPE_Audio;
  bool connected = SUCCEEDED(builder_->RenderStream(nullptr, major, source_, nullptr, sink_filter_));
  if (!connected) {
    // As under Wine, where the capture builder refuses file sources: connect pin to pin and let
    // the graph insert the splitter and any decoder.
    IPin* input = find_pin(sink_filter_, PINDIR_INPUT, 0);
    if (input == nullptr) return false;
    for (int i = 0; !connected; ++i) {
      IPin* output = find_pin(source_, PINDIR_OUTPUT, i);
      if (output == nullptr) break;
      connected = SUCCEEDED(graph_->Connect(output, input));
      output->Release();
    }
    input->Release();
  }
  if (!connected) return false;
  return kind_ != StreamKind::kAudio || track_ <= 1 || choose_audio_track();
}

// Sound track n: the n-th audio output of the splitter, connected instead of the first.
bool MediaGraph::choose_audio_track() {
  IBaseFilter* splitter = splitter_of(source_);
  if (splitter == nullptr) return false;
  IPin* chosen = nullptr;
  uint32_t audio_pins = 0;
  for (int i = 0; chosen == nullptr; ++i) {
    IPin* pin = find_pin(splitter, PINDIR_OUTPUT, i);
    if (pin == nullptr) break;
    if (pin_is_audio(pin) && ++audio_pins == track_) {
      chosen = pin;
    } else {
      pin->Release();
    }
  }
  IPin* input = find_pin(sink_filter_, PINDIR_INPUT, 0);
  bool connected = false;
  if (chosen && input) {
    // Take away the chain that feeds the sink now, up to the splitter.
    IPin* upstream = nullptr;
    input->ConnectedTo(&upstream);
    while (upstream) {
      IBaseFilter* owner = owner_of(upstream);
      IPin* next = nullptr;
      if (owner && owner != splitter) {
        IPin* owner_input = find_pin(owner, PINDIR_INPUT, 0);
        if (owner_input) {
          owner_input->ConnectedTo(&next);
          owner_input->Release();
        }
        graph_->RemoveFilter(owner);
      } else {
        graph_->Disconnect(upstream);
      }
      if (owner) owner->Release();
      upstream->Release();
      upstream = next;
    }
    graph_->Disconnect(input);
    connected = SUCCEEDED(graph_->Connect(chosen, input));
  }
  if (input) input->Release();
  if (chosen) chosen->Release();
  splitter->Release();
  return connected;
}

bool MediaGraph::run() { return control_ && SUCCEEDED(control_->Run()); }

int64_t MediaGraph::duration() const {
  LONGLONG duration = 0;
  if (!seeking_ || FAILED(seeking_->GetDuration(&duration)) || duration < 0) return 0;
  return duration;
}

int64_t MediaGraph::duration_in_frames() const {
  if (!seeking_ || seeking_->IsFormatSupported(&TIME_FORMAT_FRAME) != S_OK) return -1;
  LONGLONG frames = -1;
  if (FAILED(seeking_->SetTimeFormat(&TIME_FORMAT_FRAME))) return -1;
  if (FAILED(seeking_->GetDuration(&frames))) frames = -1;
  seeking_->SetTimeFormat(&TIME_FORMAT_MEDIA_TIME);
  return frames;
}

int64_t MediaGraph::average_frame_time() const {
  IPin* input = find_pin(sink_filter_, PINDIR_INPUT, 0);
  int64_t found = 0;
  // From the sink's connection up through the filters feeding it (a decoder's input carries the
  // compressed format, MPEG ones included).
  for (int level = 0; input && level < 8 && found == 0; ++level) {
    AM_MEDIA_TYPE type = {};
    if (SUCCEEDED(input->ConnectionMediaType(&type))) {
      found = media::read_average_frame_time(view_of(type));
      free_media_type(&type);
    }
    IPin* upstream = nullptr;
    input->ConnectedTo(&upstream);
    input->Release();
    input = nullptr;
    if (upstream) {
      IBaseFilter* owner = owner_of(upstream);
      upstream->Release();
      if (owner) {
        input = find_pin(owner, PINDIR_INPUT, 0);
        owner->Release();
      }
    }
  }
  if (input) input->Release();
  return found;
}

bool MediaGraph::source_has_audio() const {
  IBaseFilter* splitter = splitter_of(source_);
  if (splitter == nullptr) return false;
  bool audio = false;
  for (int i = 0; !audio; ++i) {
    IPin* pin = find_pin(splitter, PINDIR_OUTPUT, i);
    if (pin == nullptr) break;
    audio = pin_is_audio(pin);
    pin->Release();
  }
  splitter->Release();
  return audio;
}

// The sink drops what arrives while the graph is stopped or sought, and lets a blocked delivery
// go first; the flag is cleared only once the call has returned (clearing it earlier left the
// streaming thread blocked while the seek waited for it).
bool MediaGraph::seek(int64_t time) {
  if (!seeking_) return false;
  set_discard(true);
  LONGLONG position = time;
  const HRESULT result = seeking_->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr,
                                                AM_SEEKING_NoPositioning);
  set_discard(false);
  return SUCCEEDED(result);
}

bool MediaGraph::restart() {
  if (!control_) return false;
  set_discard(true);
  control_->Stop();
  LONGLONG position = 0;
  const HRESULT result =
      seeking_ ? seeking_->SetPositions(&position, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning)
               : E_NOINTERFACE;
  set_discard(false);
  if (SUCCEEDED(result)) return run();
  // The stream cannot be positioned: a new graph starts at the beginning.
  release_all();
  return build() && run();
}

void MediaGraph::release_all() {
  if (reader_) reader_->SetDiscard(TRUE);
  if (control_) control_->Stop();
  release(seeking_);
  release(events_);
  release(control_);
  release(reader_);
  release(sink_filter_);
  release(source_);
  release(builder_);
  release(graph_);
}

void MediaGraph::close() {
  release_all();
  delete[] name_;
  name_ = nullptr;
}

}  // namespace vidkit::directshow
