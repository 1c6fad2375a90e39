// "Media Reader": the sink filter every DirectShow reader builds its graph around. One input pin
// "Input" takes the types the reader added and hands the reader one sample at a time: the
// graph's streaming thread blocks in delivery until the reader asks, so the graph runs no further
// ahead than the reader. Never registered with the system.
#pragma once

#include <windows.h>

#include <dshow.h>

#include <cstdint>

namespace vidkit::directshow {

// Our own identifiers.
extern const CLSID kMediaReaderClassId;
extern const IID kMediaReaderInterfaceId;

// Marks a sample that carried no time.
constexpr REFERENCE_TIME kNoSampleTime = INT64_MIN;

// The private interface, in this order after the reference counting.
struct IMediaReader : public IUnknown {
  // Copied into the list of accepted types.
  virtual HRESULT STDMETHODCALLTYPE AddAcceptedType(const AM_MEDIA_TYPE* type) = 0;
  // A copy of the connection's type (the caller frees it); clears the format-changed flag.
  // VFW_E_NOT_CONNECTED without a connection.
  virtual HRESULT STDMETHODCALLTYPE GetConnectionType(AM_MEDIA_TYPE* type) = 0;
  // Releases the sample held before, then waits for the next one (not after the end of the
  // stream). Null data at the end. Times are media times (segment start and the filter's stream
  // start added), kNoSampleTime for a sample without times.
  virtual HRESULT STDMETHODCALLTYPE GetSample(BYTE** data, LONG* length, BOOL* format_changed, REFERENCE_TIME* start,
                                              REFERENCE_TIME* stop) = 0;
  // The filter's stream start time and the current segment's start.
  virtual HRESULT STDMETHODCALLTYPE GetStartTimes(REFERENCE_TIME* stream_start, REFERENCE_TIME* segment_start) = 0;
  // While set, deliveries are dropped at once; setting it releases the held sample and a
  // delivery blocked in the sink.
  virtual HRESULT STDMETHODCALLTYPE SetDiscard(BOOL discard) = 0;
};

// A new sink with one reference, or null.
IBaseFilter* create_media_reader_sink();

// Media-type records: copies own their format block, frees release it.
HRESULT copy_media_type(AM_MEDIA_TYPE* destination, const AM_MEDIA_TYPE* source);
void free_media_type(AM_MEDIA_TYPE* type);

}  // namespace vidkit::directshow
