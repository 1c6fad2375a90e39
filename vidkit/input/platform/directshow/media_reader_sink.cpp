// The sink filter, written without the DirectShow base classes: the filter, its one input pin
// (with the memory input and a seeking pass-through to the pin feeding it) and the enumerators.
#include "vidkit/input/platform/directshow/media_reader_sink.h"

#include <new>
#include <vector>

#include "vidkit/input/platform/media_types/media_types.h"

namespace vidkit::directshow {

// {6E1B3A52-5C0D-4F7E-9A61-2D8C4B7F0A31} and {6E1B3A53-...}: ours, never registered.
const CLSID kMediaReaderClassId = {0x6E1B3A52, 0x5C0D, 0x4F7E, {0x9A, 0x61, 0x2D, 0x8C, 0x4B, 0x7F, 0x0A, 0x31}};
const IID kMediaReaderInterfaceId = {0x6E1B3A53, 0x5C0D, 0x4F7E, {0x9A, 0x61, 0x2D, 0x8C, 0x4B, 0x7F, 0x0A, 0x31}};

// Copies the whole record first, then swaps in a private CoTaskMemAlloc copy of the format block
// and takes a reference on pUnk. On allocation failure it returns before the AddRef, so the
// destination has no block and holds no new reference.
HRESULT copy_media_type(AM_MEDIA_TYPE* destination, const AM_MEDIA_TYPE* source) {
  *destination = *source;
  // The block fields are cleared before the copy, so a source with no block, or with a size but a
  // null pointer, gives a destination with no block instead of a pointer shared with the source.
  destination->pbFormat = nullptr;
  destination->cbFormat = 0;
  if (source->cbFormat > 0 && source->pbFormat != nullptr) {
    destination->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
    if (destination->pbFormat == nullptr) return E_OUTOFMEMORY;
    CopyMemory(destination->pbFormat, source->pbFormat, source->cbFormat);
    destination->cbFormat = source->cbFormat;
  }
  // The copy holds its own reference, which the Release in free_media_type balances.
  if (destination->pUnk) destination->pUnk->AddRef();
  return S_OK;
}

// Undoes copy_media_type by freeing the block and dropping the pUnk reference. Both are then
// nulled, so a second call on the same record does nothing. The GUIDs and other scalar fields are
// left as they were.
void free_media_type(AM_MEDIA_TYPE* type) {
  if (type->pbFormat) CoTaskMemFree(type->pbFormat);
  type->pbFormat = nullptr;
  type->cbFormat = 0;
  if (type->pUnk) type->pUnk->Release();
  type->pUnk = nullptr;
}

namespace {

// Copies the three GUIDs byte for byte and points at the format block without copying it. The view
// is only valid while `type` keeps its block. The size is forced to 0 when there is no pointer, so
// a reader never sees a size without data.
media::MediaTypeView view_of(const AM_MEDIA_TYPE& type) {
  media::MediaTypeView view;
  static_assert(sizeof(GUID) == sizeof(media::Guid), "identifiers are 16 bytes");
  CopyMemory(view.major_type.bytes, &type.majortype, 16);
  CopyMemory(view.subtype.bytes, &type.subtype, 16);
  CopyMemory(view.format_type.bytes, &type.formattype, 16);
  view.format = type.pbFormat;
  view.format_size = type.pbFormat ? type.cbFormat : 0;
  return view;
}

// Declared ahead so the pin and the seeking pass-through can keep pointers to the filter before
// its definition.
class MediaReaderSink;

// Media types of the accepted list, offered one by one.
class TypeEnumerator final : public IEnumMediaTypes {
 public:
  // Takes private copies of the accepted types when it is created, so AddAcceptedType calls made
  // later do not change an enumerator already handed out. A type that fails to copy is left out of
  // the list.
  TypeEnumerator(const std::vector<AM_MEDIA_TYPE>& types, ULONG position) : position_(position) {
    for (const AM_MEDIA_TYPE& type : types) {
      AM_MEDIA_TYPE copy;
      if (SUCCEEDED(copy_media_type(&copy, &type))) types_.push_back(copy);
    }
  }
  ~TypeEnumerator() {
    for (AM_MEDIA_TYPE& type : types_) free_media_type(&type);
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IEnumMediaTypes) {
      *out = static_cast<IEnumMediaTypes*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&references_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return ULONG(left);
  }
  // Each type handed out is a fresh CoTaskMemAlloc record with its own format block, and the
  // caller frees both. Fewer than `count` gives S_FALSE: with two types at position 1, asking for
  // 3 gives 1. An allocation failure ends the call early with what was given so far.
  HRESULT STDMETHODCALLTYPE Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) override {
    ULONG given = 0;
    while (given < count && position_ < types_.size()) {
      const AM_MEDIA_TYPE& entry = types_[position_++];
      AM_MEDIA_TYPE* copy = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
      if (copy == nullptr) break;
      if (FAILED(copy_media_type(copy, &entry))) {
        CoTaskMemFree(copy);
        break;
      }
      // An entry naming a format type without a block offers no format type.
      if (entry.cbFormat == 0) copy->formattype = GUID_NULL;
      types[given++] = copy;
    }
    if (fetched) *fetched = given;
    return given == count ? S_OK : S_FALSE;
  }
  // The position may move past the end. For example, two types with Skip(3) from 0 leaves it at 3
  // and returns S_FALSE, and Next then gives nothing.
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    position_ += count;
    return position_ <= types_.size() ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    position_ = 0;
    return S_OK;
  }
  // The clone copies the types again and starts where this enumerator stands.
  HRESULT STDMETHODCALLTYPE Clone(IEnumMediaTypes** out) override {
    *out = new (std::nothrow) TypeEnumerator(types_, position_);
    return *out ? S_OK : E_OUTOFMEMORY;
  }

 private:
  LONG references_ = 1;
  std::vector<AM_MEDIA_TYPE> types_;
  size_t position_;
};

// Enumerates the filter's single pin. Position 0 means the pin is still to come, and any other
// value means the enumeration is done.
class PinEnumerator final : public IEnumPins {
 public:
  PinEnumerator(IPin* pin, ULONG position) : pin_(pin), position_(position) { pin_->AddRef(); }
  ~PinEnumerator() { pin_->Release(); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IEnumPins) {
      *out = static_cast<IEnumPins*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&references_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return ULONG(left);
  }
  // Gives at most one pin per call whatever `count` is. Asking for 2 at position 0 gives 1 and
  // S_FALSE.
  HRESULT STDMETHODCALLTYPE Next(ULONG count, IPin** pins, ULONG* fetched) override {
    ULONG given = 0;
    if (count > 0 && position_ == 0) {
      pins[0] = pin_;
      pin_->AddRef();
      given = 1;
      position_ = 1;
    }
    if (fetched) *fetched = given;
    return given == count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) override {
    position_ += count;
    return position_ <= 1 ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Reset() override {
    position_ = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumPins** out) override {
    *out = new (std::nothrow) PinEnumerator(pin_, position_);
    return *out ? S_OK : E_OUTOFMEMORY;
  }

 private:
  LONG references_ = 1;
  IPin* pin_;
  ULONG position_;
};

// The input pin: its reference count is the filter's.
class InputPin final : public IPin, public IMemInputPin {
 public:
  // The filter is not referenced here. The pin lives inside the filter, so the pointer lives as
  // long as the pin does.
  explicit InputPin(MediaReaderSink* filter) : filter_(filter) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

  // IPin
  HRESULT STDMETHODCALLTYPE Connect(IPin*, const AM_MEDIA_TYPE*) override { return E_UNEXPECTED; }
  HRESULT STDMETHODCALLTYPE ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE Disconnect() override;
  HRESULT STDMETHODCALLTYPE ConnectedTo(IPin** pin) override;
  HRESULT STDMETHODCALLTYPE ConnectionMediaType(AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE QueryPinInfo(PIN_INFO* info) override;
  HRESULT STDMETHODCALLTYPE QueryDirection(PIN_DIRECTION* direction) override {
    *direction = PINDIR_INPUT;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE QueryId(LPWSTR* id) override;
  HRESULT STDMETHODCALLTYPE QueryAccept(const AM_MEDIA_TYPE* type) override;
  HRESULT STDMETHODCALLTYPE EnumMediaTypes(IEnumMediaTypes** types) override;
  HRESULT STDMETHODCALLTYPE QueryInternalConnections(IPin**, ULONG*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE EndOfStream() override;
  HRESULT STDMETHODCALLTYPE BeginFlush() override;
  HRESULT STDMETHODCALLTYPE EndFlush() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  // IMemInputPin
  HRESULT STDMETHODCALLTYPE GetAllocator(IMemAllocator**) override { return VFW_E_NO_ALLOCATOR; }
  HRESULT STDMETHODCALLTYPE NotifyAllocator(IMemAllocator*, BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetAllocatorRequirements(ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Receive(IMediaSample* sample) override;
  // Delivers the samples in order and stops at the first result other than S_OK. `processed`
  // counts every sample that Receive was called on, because the increment runs after each call.
  HRESULT STDMETHODCALLTYPE ReceiveMultiple(IMediaSample** samples, LONG count, LONG* processed) override {
    HRESULT result = S_OK;
    LONG done = 0;
    for (; done < count && result == S_OK; ++done) result = Receive(samples[done]);
    *processed = done;
    return result;
  }
  // Tells upstream that Receive can block. It does: receive waits until the reader asks for a
  // sample.
  HRESULT STDMETHODCALLTYPE ReceiveCanBlock() override { return S_OK; }

 private:
  MediaReaderSink* filter_;
};

// The seeking pass-through: every call goes to the pin feeding ours.
class SeekingPassThrough final : public IMediaSeeking {
 public:
  explicit SeekingPassThrough(MediaReaderSink* filter) : filter_(filter) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;

// Each forwarded call takes a referenced IMediaSeeking of the pin feeding ours, calls it and
// releases it. Without a connection, or when that pin has no seeking, the call returns E_NOTIMPL.
#define VIDKIT_FORWARD(call)                   \
  IMediaSeeking* upstream = connected_seeking(); \
  if (upstream == nullptr) return E_NOTIMPL;   \
  HRESULT result = upstream->call;             \
  upstream->Release();                         \
  return result;

  HRESULT STDMETHODCALLTYPE GetCapabilities(DWORD* c) override { VIDKIT_FORWARD(GetCapabilities(c)) }
  HRESULT STDMETHODCALLTYPE CheckCapabilities(DWORD* c) override { VIDKIT_FORWARD(CheckCapabilities(c)) }
  HRESULT STDMETHODCALLTYPE IsFormatSupported(const GUID* f) override { VIDKIT_FORWARD(IsFormatSupported(f)) }
  HRESULT STDMETHODCALLTYPE QueryPreferredFormat(GUID* f) override { VIDKIT_FORWARD(QueryPreferredFormat(f)) }
  HRESULT STDMETHODCALLTYPE GetTimeFormat(GUID* f) override { VIDKIT_FORWARD(GetTimeFormat(f)) }
  HRESULT STDMETHODCALLTYPE IsUsingTimeFormat(const GUID* f) override { VIDKIT_FORWARD(IsUsingTimeFormat(f)) }
  HRESULT STDMETHODCALLTYPE SetTimeFormat(const GUID* f) override { VIDKIT_FORWARD(SetTimeFormat(f)) }
  HRESULT STDMETHODCALLTYPE GetDuration(LONGLONG* d) override { VIDKIT_FORWARD(GetDuration(d)) }
  HRESULT STDMETHODCALLTYPE GetStopPosition(LONGLONG* s) override { VIDKIT_FORWARD(GetStopPosition(s)) }
  HRESULT STDMETHODCALLTYPE GetCurrentPosition(LONGLONG* c) override { VIDKIT_FORWARD(GetCurrentPosition(c)) }
  HRESULT STDMETHODCALLTYPE ConvertTimeFormat(LONGLONG* t, const GUID* tf, LONGLONG s, const GUID* sf) override {
    VIDKIT_FORWARD(ConvertTimeFormat(t, tf, s, sf))
  }
  HRESULT STDMETHODCALLTYPE SetPositions(LONGLONG* c, DWORD cf, LONGLONG* s, DWORD sf) override {
    VIDKIT_FORWARD(SetPositions(c, cf, s, sf))
  }
  HRESULT STDMETHODCALLTYPE GetPositions(LONGLONG* c, LONGLONG* s) override { VIDKIT_FORWARD(GetPositions(c, s)) }
  HRESULT STDMETHODCALLTYPE GetAvailable(LONGLONG* e, LONGLONG* l) override { VIDKIT_FORWARD(GetAvailable(e, l)) }
  HRESULT STDMETHODCALLTYPE SetRate(double r) override { VIDKIT_FORWARD(SetRate(r)) }
  HRESULT STDMETHODCALLTYPE GetRate(double* r) override { VIDKIT_FORWARD(GetRate(r)) }
  HRESULT STDMETHODCALLTYPE GetPreroll(LONGLONG* p) override { VIDKIT_FORWARD(GetPreroll(p)) }
#undef VIDKIT_FORWARD

 private:
  IMediaSeeking* connected_seeking();
  MediaReaderSink* filter_;
};

class MediaReaderSink final : public IBaseFilter, public IMediaReader {
 public:
  // The pin and the pass-through are members and share the filter's reference count. Both events
  // are auto-reset, so each SetEvent releases one wait and then clears itself. If either event
  // fails to be created, usable() is false and create_media_reader_sink drops the object.
  MediaReaderSink() : pin_(this), seeking_(this) {
    InitializeCriticalSection(&lock_);
    wanted_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ready_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  }
  // Releases the held sample, the upstream pin, the owned types and the clock. The graph pointer
  // was never referenced, so it is not released.
  ~MediaReaderSink() {
    release_held();
    if (connected_) connected_->Release();
    free_media_type(&connection_type_);
    for (AM_MEDIA_TYPE& type : accepted_) free_media_type(&type);
    if (clock_) clock_->Release();
    if (wanted_) CloseHandle(wanted_);
    if (ready_) CloseHandle(ready_);
    DeleteCriticalSection(&lock_);
  }
  bool usable() const { return wanted_ != nullptr && ready_ != nullptr; }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    // IMediaFilter and IPersist share the IBaseFilter pointer because IBaseFilter derives from
    // both. IMediaSeeking is answered by the embedded pass-through, so seeking through this filter
    // reaches the upstream pin.
    if (iid == IID_IUnknown || iid == IID_IBaseFilter || iid == IID_IMediaFilter || iid == IID_IPersist) {
      *out = static_cast<IBaseFilter*>(this);
    } else if (iid == kMediaReaderInterfaceId) {
      *out = static_cast<IMediaReader*>(this);
    } else if (iid == IID_IMediaSeeking) {
      *out = static_cast<IMediaSeeking*>(&seeking_);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ULONG(InterlockedIncrement(&references_)); }
  ULONG STDMETHODCALLTYPE Release() override {
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return ULONG(left);
  }

  // IPersist, IMediaFilter, IBaseFilter
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* id) override {
    *id = kMediaReaderClassId;
    return S_OK;
  }
  // Any delivery blocked in receive is let go before the state changes. Otherwise stopping would
  // leave the streaming thread waiting for a request from a reader that has stopped asking.
  HRESULT STDMETHODCALLTYPE Stop() override {
    release_waiting_delivery();
    EnterCriticalSection(&lock_);
    state_ = State_Stopped;
    end_of_stream_ = false;
    LeaveCriticalSection(&lock_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Pause() override {
    EnterCriticalSection(&lock_);
    // Only a start from stopped clears an old end of stream and the events. Pausing a running
    // filter keeps them.
    if (state_ == State_Stopped) clear_end_of_stream();
    state_ = State_Paused;
    LeaveCriticalSection(&lock_);
    return S_OK;
  }
  // `start` is the stream time offset the graph passes, and receive adds it to every sample time.
  HRESULT STDMETHODCALLTYPE Run(REFERENCE_TIME start) override {
    EnterCriticalSection(&lock_);
    if (state_ == State_Stopped) clear_end_of_stream();
    stream_start_ = start;
    state_ = State_Running;
    LeaveCriticalSection(&lock_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetState(DWORD, FILTER_STATE* state) override {
    *state = state_;
    return S_OK;
  }
  // The new clock is referenced before the old one is released, so passing the current clock again
  // keeps it alive. The filter only stores the clock and hands samples out when the reader asks.
  HRESULT STDMETHODCALLTYPE SetSyncSource(IReferenceClock* clock) override {
    if (clock) clock->AddRef();
    if (clock_) clock_->Release();
    clock_ = clock;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetSyncSource(IReferenceClock** clock) override {
    *clock = clock_;
    if (clock_) clock_->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EnumPins(IEnumPins** pins) override {
    *pins = new (std::nothrow) PinEnumerator(static_cast<IPin*>(&pin_), 0);
    return *pins ? S_OK : E_OUTOFMEMORY;
  }
  // Only the id that QueryId returns is found.
  HRESULT STDMETHODCALLTYPE FindPin(LPCWSTR id, IPin** pin) override {
    if (lstrcmpW(id, L"Input") != 0) {
      *pin = nullptr;
      return VFW_E_NOT_FOUND;
    }
    *pin = &pin_;
    pin_.AddRef();
    return S_OK;
  }
  // The name is always terminated, either by the zero fill or by lstrcpynW.
  HRESULT STDMETHODCALLTYPE QueryFilterInfo(FILTER_INFO* info) override {
    lstrcpynW(info->achName, name_, MAX_FILTER_NAME);
    info->pGraph = graph_;
    if (graph_) graph_->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE JoinFilterGraph(IFilterGraph* graph, LPCWSTR name) override {
    graph_ = graph;  // not referenced: the graph holds the filter
    // Cleared first, so joining with a null name, as when the filter leaves a graph, leaves an
    // empty name.
    name_[0] = 0;
    if (name) lstrcpynW(name_, name, MAX_FILTER_NAME);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE QueryVendorInfo(LPWSTR*) override { return E_NOTIMPL; }

  // IMediaReader
  HRESULT STDMETHODCALLTYPE AddAcceptedType(const AM_MEDIA_TYPE* type) override {
    // The copy is made outside the lock. If the list cannot grow, the copy is freed so its block
    // and reference are not kept. A type added later only affects later connections and
    // enumerators.
    AM_MEDIA_TYPE copy;
    HRESULT result = copy_media_type(&copy, type);
    if (FAILED(result)) return result;
    EnterCriticalSection(&lock_);
    try {
      accepted_.push_back(copy);
    } catch (const std::bad_alloc&) {
      free_media_type(&copy);
      result = E_OUTOFMEMORY;
    }
    LeaveCriticalSection(&lock_);
    return result;
  }
  // Clearing the flag means the next GetSample reports no change unless receive stored a new type
  // in between.
  HRESULT STDMETHODCALLTYPE GetConnectionType(AM_MEDIA_TYPE* type) override {
    EnterCriticalSection(&lock_);
    HRESULT result = VFW_E_NOT_CONNECTED;
    if (connected_) {
      result = copy_media_type(type, &connection_type_);
      format_changed_ = false;
    }
    LeaveCriticalSection(&lock_);
    return result;
  }
  // The handshake runs in three steps. It first releases the previous sample, then signals
  // `wanted_` so that one blocked delivery may proceed. It then sleeps on `ready_` until receive
  // has stored a sample, a discarded delivery has passed, or the end of stream was signalled. Once
  // the stream has ended it does not wait and returns null data with S_OK.
  HRESULT STDMETHODCALLTYPE GetSample(BYTE** data, LONG* length, BOOL* format_changed, REFERENCE_TIME* start,
                                      REFERENCE_TIME* stop) override {
    release_held();
    if (!end_of_stream_) {
      SetEvent(wanted_);
      WaitForSingleObject(ready_, INFINITE);
    }
    EnterCriticalSection(&lock_);
    // `held_` is null here when the end of stream woke the reader, or when a delivery passed under
    // discard without leaving a sample.
    if (held_) {
      held_->GetPointer(data);
      *length = held_->GetActualDataLength();
      *start = held_start_;
      *stop = held_stop_;
    } else {
      // The end of the stream woke us: nobody is left to take the request.
      ResetEvent(wanted_);
      *data = nullptr;
      *length = 0;
      *start = *stop = 0;
    }
    *format_changed = format_changed_;
    // A format change is reported once, to the first sample after it.
    format_changed_ = false;
    LeaveCriticalSection(&lock_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetStartTimes(REFERENCE_TIME* stream_start, REFERENCE_TIME* segment_start) override {
    EnterCriticalSection(&lock_);
    *stream_start = stream_start_;
    *segment_start = segment_start_;
    LeaveCriticalSection(&lock_);
    return S_OK;
  }
  // The flag is swapped atomically because receive reads it on the streaming thread without the
  // lock. Turning it on also gives up the held sample and lets a blocked delivery pass.
  HRESULT STDMETHODCALLTYPE SetDiscard(BOOL discard) override {
    InterlockedExchange(&discard_, discard ? 1 : 0);
    if (discard) {
      release_held();
      release_waiting_delivery();
    }
    return S_OK;
  }

  // The pin's side.
  bool accepts(const AM_MEDIA_TYPE* type) {
    EnterCriticalSection(&lock_);
    bool accepted = false;
    const media::MediaTypeView proposed = view_of(*type);
    for (const AM_MEDIA_TYPE& entry : accepted_)
      if (media::entry_accepts(view_of(entry), proposed)) {
        accepted = true;
        break;
      }
    LeaveCriticalSection(&lock_);
    return accepted;
  }
  // A second connection is refused. The type is checked against the accepted list before the lock
  // is taken. format_changed_ is raised so the reader's next sample reports the connection type.
  HRESULT connect_from(IPin* connector, const AM_MEDIA_TYPE* type) {
    if (connector == nullptr || type == nullptr) return E_POINTER;
    if (connected_) return VFW_E_ALREADY_CONNECTED;
    if (!accepts(type)) return VFW_E_TYPE_NOT_ACCEPTED;
    EnterCriticalSection(&lock_);
    free_media_type(&connection_type_);
    HRESULT result = copy_media_type(&connection_type_, type);
    if (SUCCEEDED(result)) {
      connected_ = connector;
      connected_->AddRef();
      format_changed_ = true;
    }
    LeaveCriticalSection(&lock_);
    return result;
  }
  // Returns S_FALSE when nothing was connected.
  HRESULT disconnect() {
    EnterCriticalSection(&lock_);
    const bool was = connected_ != nullptr;
    if (connected_) connected_->Release();
    connected_ = nullptr;
    free_media_type(&connection_type_);
    LeaveCriticalSection(&lock_);
    return was ? S_OK : S_FALSE;
  }
  // The pin is returned with a reference taken under the lock, and the caller releases it.
  IPin* connected_pin() {
    EnterCriticalSection(&lock_);
    IPin* pin = connected_;
    if (pin) pin->AddRef();
    LeaveCriticalSection(&lock_);
    return pin;
  }
  HRESULT connection_type(AM_MEDIA_TYPE* type) {
    EnterCriticalSection(&lock_);
    HRESULT result = connected_ ? copy_media_type(type, &connection_type_) : VFW_E_NOT_CONNECTED;
    LeaveCriticalSection(&lock_);
    return result;
  }
  // Leaves null on allocation failure, which EnumMediaTypes turns into E_OUTOFMEMORY.
  void type_enumerator(IEnumMediaTypes** out) {
    EnterCriticalSection(&lock_);
    *out = new (std::nothrow) TypeEnumerator(accepted_, 0);
    LeaveCriticalSection(&lock_);
  }
  // Wakes a reader waiting in GetSample with no sample held. From then on GetSample returns at
  // once.
  void end_of_stream() {
    EnterCriticalSection(&lock_);
    end_of_stream_ = true;
    LeaveCriticalSection(&lock_);
    SetEvent(ready_);
  }
  // A flush first frees any delivery blocked in receive. It then clears the end of stream and both
  // events, so the next GetSample waits for samples from the new position.
  void begin_flush() {
    release_waiting_delivery();
    EnterCriticalSection(&lock_);
    clear_end_of_stream();
    LeaveCriticalSection(&lock_);
  }
  // Kept so receive can turn segment-relative sample times into media times.
  void new_segment(REFERENCE_TIME start) {
    EnterCriticalSection(&lock_);
    segment_start_ = start;
    LeaveCriticalSection(&lock_);
  }
  HRESULT receive(IMediaSample* sample);
  void add_reference() { AddRef(); }
  void release_reference() { Release(); }
  IBaseFilter* as_filter() { return this; }

 private:
  // A delivery waiting for the sample-wanted event is let through (and drops its sample); the
  // call returns once it has.
  void release_waiting_delivery() {
    // Acts only when a delivery has announced that it waits. Exchanging the flag back to 0 claims
    // the job of waking it, so this and receive's own check do not both act. Discard is forced on
    // so the woken delivery drops its sample and signals `ready_`, which this call waits for. The
    // earlier discard setting is then put back.
    if (InterlockedCompareExchange(&deliverer_waiting_, 0, 1) == 1) {
      const LONG was_discarding = InterlockedExchange(&discard_, 1);
      SetEvent(wanted_);
      WaitForSingleObject(ready_, INFINITE);
      InterlockedExchange(&discard_, was_discarding);
    }
  }
  // The sample is taken out under the lock but released outside it. Its Release, which can hand
  // the buffer back to the upstream allocator, therefore runs without our lock.
  void release_held() {
    EnterCriticalSection(&lock_);
    IMediaSample* sample = held_;
    held_ = nullptr;
    LeaveCriticalSection(&lock_);
    if (sample) sample->Release();
  }
  // Under the lock: a new run or a flush starts the stream again.
  void clear_end_of_stream() {
    end_of_stream_ = false;
    // Removes any wake left over from the last run, so the next request and delivery start paired.
    ResetEvent(ready_);
    ResetEvent(wanted_);
  }

  // Starts at 1 for the creator's reference. The pin and the pass-through add to this count too.
  LONG references_ = 1;
  InputPin pin_;
  SeekingPassThrough seeking_;
  CRITICAL_SECTION lock_;
  // Set by the reader, or by release_waiting_delivery, to let one delivery proceed.
  HANDLE wanted_ = nullptr;
  // Set by a delivery that stored a sample, by a discarded delivery, or by the end of stream.
  HANDLE ready_ = nullptr;
  // Is 1 while a delivery is between announcing itself and being woken. Whoever exchanges it back
  // to 0 owns the wake.
  volatile LONG deliverer_waiting_ = 0;
  volatile LONG discard_ = 0;
  bool end_of_stream_ = false;
  bool format_changed_ = false;
  // The sample lent to the reader. It is referenced until the next GetSample, SetDiscard or
  // destruction.
  IMediaSample* held_ = nullptr;
  REFERENCE_TIME held_start_ = 0;
  REFERENCE_TIME held_stop_ = 0;
  REFERENCE_TIME stream_start_ = 0;
  REFERENCE_TIME segment_start_ = 0;
  std::vector<AM_MEDIA_TYPE> accepted_;
  IPin* connected_ = nullptr;
  AM_MEDIA_TYPE connection_type_ = {};
  FILTER_STATE state_ = State_Stopped;
  IReferenceClock* clock_ = nullptr;
  IFilterGraph* graph_ = nullptr;
  WCHAR name_[MAX_FILTER_NAME] = {};

  friend class InputPin;
};

// Dropped samples return S_OK so upstream keeps streaming.
HRESULT MediaReaderSink::receive(IMediaSample* sample) {
  if (sample == nullptr) return E_POINTER;
  if (discard_) return S_OK;
  InterlockedExchange(&deliverer_waiting_, 1);
  // The waiting flag is raised before discard is read again. A SetDiscard that lands between the
  // two reads is then handled either here or by release_waiting_delivery, which owns the wake once
  // it has cleared the flag.
  if (discard_ && InterlockedCompareExchange(&deliverer_waiting_, 0, 1) == 1) return S_OK;
  // Otherwise whoever cleared the waiting flag sets the sample-wanted event.
  WaitForSingleObject(wanted_, INFINITE);
  // The flag may already be 0 if release_waiting_delivery cleared it, and the compare-exchange
  // leaves it at 0.
  InterlockedCompareExchange(&deliverer_waiting_, 0, 1);
  // This delivery was woken with discard on, so no sample is kept. Setting `ready_` lets the
  // waiting caller return.
  if (discard_) {
    SetEvent(ready_);
    return S_OK;
  }
  AM_MEDIA_TYPE* changed = nullptr;
  // A sample that carries a new type replaces the connection type and raises format_changed_.
  // GetMediaType hands over a caller-owned record, so its block and the record itself are freed
  // here.
  if (sample->GetMediaType(&changed) == S_OK && changed != nullptr) {
    EnterCriticalSection(&lock_);
    free_media_type(&connection_type_);
    copy_media_type(&connection_type_, changed);
    format_changed_ = true;
    LeaveCriticalSection(&lock_);
    free_media_type(changed);
    CoTaskMemFree(changed);
  }
  REFERENCE_TIME start = 0, stop = 0;
  const bool timed = SUCCEEDED(sample->GetTime(&start, &stop));
  EnterCriticalSection(&lock_);
  // Media time: sample times start again at every segment.
  held_start_ = timed ? start + segment_start_ + stream_start_ : kNoSampleTime;
  held_stop_ = timed ? stop + segment_start_ + stream_start_ : kNoSampleTime;
  // The reference taken here keeps the buffer out of upstream's hands until release_held.
  held_ = sample;
  sample->AddRef();
  LeaveCriticalSection(&lock_);
  // Wakes the reader in GetSample. The delivery returns while the reader still holds the sample.
  SetEvent(ready_);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE InputPin::QueryInterface(REFIID iid, void** out) {
  if (iid == IID_IUnknown || iid == IID_IPin) {
    *out = static_cast<IPin*>(this);
  } else if (iid == IID_IMemInputPin) {
    *out = static_cast<IMemInputPin*>(this);
  } else {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}
// The pin and the filter share one count, so a reference to the pin keeps the whole filter alive.
ULONG STDMETHODCALLTYPE InputPin::AddRef() { return filter_->AddRef(); }
ULONG STDMETHODCALLTYPE InputPin::Release() { return filter_->Release(); }
HRESULT STDMETHODCALLTYPE InputPin::ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) {
  return filter_->connect_from(connector, type);
}
HRESULT STDMETHODCALLTYPE InputPin::Disconnect() { return filter_->disconnect(); }
HRESULT STDMETHODCALLTYPE InputPin::ConnectedTo(IPin** pin) {
  *pin = filter_->connected_pin();
  return *pin ? S_OK : VFW_E_NOT_CONNECTED;
}
HRESULT STDMETHODCALLTYPE InputPin::ConnectionMediaType(AM_MEDIA_TYPE* type) {
  HRESULT result = filter_->connection_type(type);
  // Zeroed on failure so the caller never gets leftover pointers to free.
  if (FAILED(result)) ZeroMemory(type, sizeof *type);
  return result;
}
HRESULT STDMETHODCALLTYPE InputPin::QueryPinInfo(PIN_INFO* info) {
  // The filter reference is the one the caller of QueryPinInfo must release.
  info->pFilter = filter_->as_filter();
  info->pFilter->AddRef();
  info->dir = PINDIR_INPUT;
  lstrcpynW(info->achName, L"Input", MAX_PIN_NAME);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE InputPin::QueryId(LPWSTR* id) {
  *id = static_cast<LPWSTR>(CoTaskMemAlloc(sizeof L"Input"));
  if (*id == nullptr) return E_OUTOFMEMORY;
  CopyMemory(*id, L"Input", sizeof L"Input");
  return S_OK;
}
HRESULT STDMETHODCALLTYPE InputPin::QueryAccept(const AM_MEDIA_TYPE* type) {
  return filter_->accepts(type) ? S_OK : S_FALSE;
}
HRESULT STDMETHODCALLTYPE InputPin::EnumMediaTypes(IEnumMediaTypes** types) {
  filter_->type_enumerator(types);
  return *types ? S_OK : E_OUTOFMEMORY;
}
HRESULT STDMETHODCALLTYPE InputPin::EndOfStream() {
  filter_->end_of_stream();
  return S_OK;
}
HRESULT STDMETHODCALLTYPE InputPin::BeginFlush() {
  filter_->begin_flush();
  return S_OK;
}
// Only the segment start is kept. Stop and rate are not used.
HRESULT STDMETHODCALLTYPE InputPin::NewSegment(REFERENCE_TIME start, REFERENCE_TIME, double) {
  filter_->new_segment(start);
  return S_OK;
}
HRESULT STDMETHODCALLTYPE InputPin::Receive(IMediaSample* sample) { return filter_->receive(sample); }

HRESULT STDMETHODCALLTYPE SeekingPassThrough::QueryInterface(REFIID iid, void** out) {
  if (iid == IID_IMediaSeeking) {
    *out = static_cast<IMediaSeeking*>(this);
    AddRef();
    return S_OK;
  }
  // Any other interface is answered by the filter, so the pass-through also reaches IBaseFilter
  // and IMediaReader.
  return filter_->QueryInterface(iid, out);
}
ULONG STDMETHODCALLTYPE SeekingPassThrough::AddRef() { return filter_->AddRef(); }
ULONG STDMETHODCALLTYPE SeekingPassThrough::Release() { return filter_->Release(); }
// A pin without IMediaSeeking gives null, which the forwarding macro turns into E_NOTIMPL.
IMediaSeeking* SeekingPassThrough::connected_seeking() {
  IPin* pin = filter_->connected_pin();
  if (pin == nullptr) return nullptr;
  IMediaSeeking* seeking = nullptr;
  if (FAILED(pin->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&seeking)))) seeking = nullptr;
  pin->Release();
  return seeking;
}

}  // namespace

// Null means either the allocation or one of the events failed. On success the caller receives the
// single reference.
IBaseFilter* create_media_reader_sink() {
  MediaReaderSink* sink = new (std::nothrow) MediaReaderSink();
  if (sink == nullptr) return nullptr;
  if (!sink->usable()) {
    sink->Release();
    return nullptr;
  }
  return sink;
}

}  // namespace vidkit::directshow
