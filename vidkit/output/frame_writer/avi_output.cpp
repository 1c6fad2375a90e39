// AVI output through the AVI layer: frames as bitmaps (compressed through the chosen codec or
// stored uncompressed) and an optional PCM sound track kept three quarters of a second ahead of
// the picture. Every call that reaches the platform's codecs or files runs under the crash guard.
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "vidkit/input/avi/avi_file.h"
#include "vidkit/input/platform/avi_layer_start.h"
#include "vidkit/output/frame_writer/writer_state.h"
#include "vidkit/output/frame_writer/writer_testing.h"
#include "vidkit/platform/crash_guard.h"
#include "vidkit/platform/guard_backend.h"
#include "vidkit/util/file_ops.h"

namespace vidkit::frame_writer {

using avi::AviStatus;
using avi::AviWriter;
using avi::BitmapFormat;
using avi::ChoiceResult;
using avi::CompressorChoice;
using avi::FrameCodecOps;
using avi::FrameCompressor;

namespace {

// The bitmap header at the start of the DIB block.
constexpr uint32_t kBitmapHeaderBytes = 40;
// The 8-bit colour table: 256 four-byte entries.
constexpr uint32_t kColourTableBytes = 256 * 4;

// ---- The compressor preset of OGFileSetCompressor ----

struct Preset {
  // OGFILE_NO_PRESET makes create_avi ask the codec layer to choose a compressor.
  uint32_t fourcc = OGFILE_NO_PRESET;
  int32_t quality = -1;
  int32_t key_frame_interval = 0;
};
// Guards g_preset between OGFileSetCompressor and the copy create_avi takes.
std::mutex g_preset_lock;
Preset g_preset;

std::atomic<const FrameCodecOps*> g_test_codecs{nullptr};
const FrameCodecOps& base_codecs() {
  // Read on every call, so a test table set later applies to later calls. Null selects the
  // platform's codecs.
  const FrameCodecOps* chosen = g_test_codecs.load();
  return chosen ? *chosen : avi::platform_frame_codecs();
}

// A call under the guard that leaves the crash flags alone: crashes while creating are reported
// every time.
template <class Callable>
bool run_guarded_unflagged(Callable& callable) {
  // The captureless lambda converts to a function pointer and gets the callable back through the
  // void* context. Callers treat false as a crash.
  return guard_backend::run_armed([](void* context) { (*static_cast<Callable*>(context))(); }, &callable);
}

// ---- The codecs as the AVI layer sees them: each call into a codec under the guard ----

// What the guarded codec calls of one writer call saw; set by the caller around the call.
struct CrashWatch {
  // Set when open_compressor crashed. create_avi then fails the creation, and send_to_writer drops
  // the layer's messages.
  bool codec_crashed_opening = false;
  // Holds the compress crash that watched_compress hides from the layer behind a plain false.
  GuardResult frame_crash = GuardResult::Completed;
};
// Set only around write_frame and add_video_stream on this thread, so the codec wrappers can
// report to that call. Everywhere else it is null, which is why the wrappers check it.
thread_local CrashWatch* t_watch = nullptr;

// Keeps the table that opened the compressor, so compress and close reach that same table even
// after a test swap.
struct WatchedCompressor {
  const FrameCodecOps* codecs;
  FrameCompressor* inner;
};

FrameCompressor* watched_open(const CompressorChoice& choice, const BitmapFormat& input, BitmapFormat* stored) {
  const FrameCodecOps* codecs = &base_codecs();
  auto* watched = new (std::nothrow) WatchedCompressor{codecs, nullptr};
  if (!watched) return nullptr;
  auto open = [&] { watched->inner = codecs->open_compressor(choice, input, stored); };
  // A crash counts as a failed open: inner is reset to null and the wrapper is freed below.
  if (!run_guarded_unflagged(open)) {
    if (t_watch) t_watch->codec_crashed_opening = true;
    watched->inner = nullptr;
  }
  if (!watched->inner) {
    delete watched;
    return nullptr;
  }
  // The layer holds the wrapper as an opaque compressor; watched_compress and watched_close cast
  // it back.
  return reinterpret_cast<FrameCompressor*>(watched);
}

bool watched_compress(FrameCompressor* compressor, const uint8_t* pixels, bool want_key_frame, const uint8_t** out,
                      size_t* out_size, bool* key_frame) {
  auto* watched = reinterpret_cast<WatchedCompressor*>(compressor);
  bool done = false;
  auto compress = [&] {
    done = watched->codecs->compress(watched->inner, pixels, want_key_frame, out, out_size, key_frame);
  };
  // Unlike the unflagged runs, this goes through the crash flags for frame writes, so its result
  // tells a first crash from a repeated one.
  GuardResult result = guarded_call(CrashKind::FrameWrite, compress);
  if (result == GuardResult::Completed) return done;
  if (t_watch) t_watch->frame_crash = result;
  return false;  // the writer uses the frame's position up with an empty chunk
}

void watched_close(FrameCompressor* compressor) {
  auto* watched = reinterpret_cast<WatchedCompressor*>(compressor);
  auto close = [&] { watched->codecs->close_compressor(watched->inner); };
  // The wrapper is deleted whether or not the close crashed.
  run_guarded_unflagged(close);
  delete watched;
}

avi::FrameDecoder* pass_open_decoder(const BitmapFormat& stored, BitmapFormat* output) {
  // Decoder calls pass straight to the base codecs, with no guard.
  return base_codecs().open_decoder(stored, output);
}
bool pass_decode(avi::FrameDecoder* decoder, const uint8_t* data, size_t size, bool key_frame, const uint32_t* colours,
                 uint32_t colour_count, uint8_t* pixels, size_t pixels_size) {
  return base_codecs().decode(decoder, data, size, key_frame, colours, colour_count, pixels, pixels_size);
}
void pass_close_decoder(avi::FrameDecoder* decoder) { base_codecs().close_decoder(decoder); }
ChoiceResult pass_choose(void* owner, CompressorChoice* choice) { return base_codecs().choose_compressor(owner, choice); }

// The order follows FrameCodecOps: the decoder calls and the chooser pass through; the compressor
// calls are the watched ones.
constexpr FrameCodecOps kWatchedCodecs = {
    pass_open_decoder, pass_decode, pass_close_decoder, pass_choose, watched_open, watched_compress, watched_close,
};

// floor(a x b / c) with a 128-bit product; saturates at 2^64 - 1.
uint64_t mul_div(uint64_t a, uint64_t b, uint64_t c) {
  // The 128-bit product is built from four 32-bit partial products; middle gathers the carries
  // into the upper half.
  const uint64_t a_lo = a & 0xFFFFFFFFu, a_hi = a >> 32, b_lo = b & 0xFFFFFFFFu, b_hi = b >> 32;
  const uint64_t p0 = a_lo * b_lo, p1 = a_lo * b_hi, p2 = a_hi * b_lo, p3 = a_hi * b_hi;
  const uint64_t middle = (p0 >> 32) + (p1 & 0xFFFFFFFFu) + (p2 & 0xFFFFFFFFu);
  uint64_t low = (p0 & 0xFFFFFFFFu) | (middle << 32);
  uint64_t high = p3 + (p1 >> 32) + (p2 >> 32) + (middle >> 32);
  // When high >= c the quotient would not fit in 64 bits. A zero c also lands here and gives
  // UINT64_MAX.
  if (high >= c) return UINT64_MAX;
  // Shift-and-subtract long division of the 128-bit value; carry catches the bit shifted out of
  // high. Example: a=6, b=7, c=4 gives 42 / 4 = 10.
  for (int bit = 0; bit < 64; ++bit) {
    const bool carry = (high >> 63) != 0;
    high = (high << 1) | (low >> 63);
    low <<= 1;
    if (carry || high >= c) {
      high -= c;
      low |= 1;
    }
  }
  return low;
}

// The record's sound fields are 32 bits; larger totals clamp rather than wrap.
uint32_t saturate32(uint64_t value) { return value > UINT32_MAX ? UINT32_MAX : uint32_t(value); }

}  // namespace

// The record's stream pointers point at these handles inside AviOutput.
struct StreamHandle {
  uint32_t type;
  uint32_t number;
};

struct AviOutput {
  std::unique_ptr<AviWriter> writer;
  // Row bytes times height: the size of every frame passed to write_frame.
  uint64_t image_bytes = 0;
  uint8_t* rows = nullptr;  // the DIB block's rows, bottom-up
  StreamHandle video_handle{avi::kStreamTypeVideo, 0};
  StreamHandle sound_handle{avi::kStreamTypeAudio, 1};
  // Sound.
  bool sound_started = false;
  bool sound_refused = false;        // the stream could not be made
  // Latched by the first call with another format; from then on no sound is asked for or written.
  bool sound_format_changed = false;
  uint32_t sample_rate = 0, bits = 0, channels = 0, block = 0, bytes_per_second = 0;
  // Counts put_sound calls once the stream exists. It drives the amount due in sound_amount.
  uint64_t sound_calls = 0;
  uint64_t sound_written = 0;
  // What is left of the total that covers the whole picture; it caps every amount.
  uint64_t sound_remaining = 0;
  // The three-quarter-second head start, in bytes.
  uint64_t sound_lead = 0;
};

namespace {

// Clears every record pointer into the block, so nothing points at freed memory.
void release_dib_block(OGFile& record) {
  utilfree(record.dib_block);
  record.dib_block = record.dib_colour_table = record.dib_last_row = nullptr;
  record.dib_row_step = 0;
}

void send_to_writer(void* context, const char* text, uint32_t severity) {
  // A compressor that crashed while opening fails the creation; the layer's fallback warning
  // would say otherwise.
  if (t_watch && t_watch->codec_crashed_opening) return;
  // The context is the Writer that create_avi handed to the layer's message sink.
  static_cast<Writer*>(context)->report(text, severity);
}

void put_frame(Writer& writer, const uint8_t* pixels, const uint8_t* palette) {
  OGFile& record = *writer.record;
  AviOutput& avi = *writer.avi;
  // Rows go in through dib_last_row with a negative step, which stores the picture bottom-up.
  store_frame_rows(writer.shape, pixels, palette, record.stored_bits, record.dib_last_row, record.dib_row_step);
  uint32_t colours[256];
  const uint32_t* frame_colours = nullptr;
  if (record.stored_bits == 8) {
    palette_to_colour_table(palette, record.dib_colour_table);
    for (int i = 0; i < 256; ++i)
      colours[i] = uint32_t(palette[3 * i + 2]) | uint32_t(palette[3 * i + 1]) << 8 | uint32_t(palette[3 * i]) << 16;
    frame_colours = colours;
  }
  CrashWatch watch;
  t_watch = &watch;
  AviStatus status = AviStatus::kOk;
  auto write = [&] { status = avi.writer->write_frame(avi.rows, size_t(avi.image_bytes), true, frame_colours, 256); };
  GuardResult outer = guarded_call(CrashKind::FrameWrite, write);
  t_watch = nullptr;
  // A codec crash seen inside is preferred over the outer result, because the layer only saw a
  // false from the compressor.
  GuardResult crash = watch.frame_crash != GuardResult::Completed ? watch.frame_crash : outer;
  if (crash != GuardResult::Completed) {
    // The warning comes only on the first crash; the progress message comes every time.
    if (crash == GuardResult::CrashedFirstTime) writer.report(kCrashWritingFrame, VIDKIT_WARNING);
    writer.report(kErrorWritingFrame, VIDKIT_PROGRESS);
    record.error = 1;
  } else if (status != AviStatus::kOk) {
    record.error = 1;
  }
  // Taken from the layer even after a failure, so the record matches what reached the file.
  record.next_number = avi.writer->frames_written();
  record.bytes_written = avi.writer->bytes_written();
}

bool start_sound(Writer& writer, uint32_t sample_rate, uint32_t bits, uint32_t channels) {
  OGFile& record = *writer.record;
  AviOutput& avi = *writer.avi;
  // Bytes per sample frame. Example: 16 bits in stereo gives 4.
  const uint64_t block = uint64_t(bits) * channels / 8;
  const uint64_t bytes_per_second = block * sample_rate;
  if (sample_rate == 0 || channels == 0 || bits == 0 || bits % 8 != 0 || bits > 32 || block == 0 || block > 0xFFFF ||
      channels > 0xFFFF || bytes_per_second > UINT32_MAX)
    return false;
  // Three quarters of a second of sample frames, rounded up to a multiple of 4. Example: 44100 Hz
  // gives 33075, which becomes 33076.
  const uint32_t initial_frames = uint32_t((uint64_t(sample_rate) * 3 / 4 + 3) & ~uint64_t{3});
  avi::SoundStreamSettings settings;
  settings.channels = uint16_t(channels);
  settings.samples_per_second = sample_rate;
  settings.bits_per_sample = uint16_t(bits);
  settings.initial_frames = initial_frames;
  AviStatus status = AviStatus::kOk;
  auto add = [&] { status = avi.writer->add_sound_stream(settings); };
  // A crash or a refusal returns false, and sound_amount then marks the sound refused for good.
  if (!run_guarded_unflagged(add) || status != AviStatus::kOk) return false;
  avi.sound_started = true;
  avi.sample_rate = sample_rate;
  avi.bits = bits;
  avi.channels = channels;
  avi.block = uint32_t(block);
  avi.bytes_per_second = uint32_t(bytes_per_second);
  avi.sound_lead = uint64_t(initial_frames) * block;
  // The bytes of whole blocks that cover the picture: frame count x denominator / numerator s.
  uint64_t total = mul_div(bytes_per_second, uint64_t(record.frame_count) * record.rate_denominator,
                           record.rate_numerator);
  // Trimmed to whole blocks.
  total -= total % block;
  avi.sound_remaining = total;
  record.sound_stream = &avi.sound_handle;
  // Format tag 1, PCM, with the checked channel count, rate, byte rate, block size and bits.
  record.sound_format = {1, uint16_t(channels), sample_rate, uint32_t(bytes_per_second), uint16_t(block),
                         uint16_t(bits), 0};
  record.sound_total = record.sound_remaining = saturate32(total);
  record.sound_lead = saturate32(avi.sound_lead);
  return true;
}

uint32_t sound_amount(Writer& writer, uint32_t sample_rate, uint32_t bits, uint32_t channels) {
  AviOutput& avi = *writer.avi;
  // Once the sound is refused or its format changed, every call answers 0.
  if (avi.sound_refused || avi.sound_format_changed) return 0;
  if (!avi.sound_started) {
    if (!start_sound(writer, sample_rate, bits, channels)) {
      avi.sound_refused = true;
      writer.report(kErrorCreatingSound, VIDKIT_ERROR);
      return 0;
    }
  } else if (sample_rate != avi.sample_rate || bits != avi.bits || channels != avi.channels) {
    avi.sound_format_changed = true;
    writer.report(kSoundFormatChanged, VIDKIT_ERROR);
    return 0;
  }
  const OGFile& record = *writer.record;
  const uint64_t due =
      mul_div(avi.bytes_per_second, avi.sound_calls * record.rate_denominator, record.rate_numerator) + avi.sound_lead;
  // Sound already written ahead of the picture asks for nothing.
  uint64_t amount = due > avi.sound_written ? due - avi.sound_written : 0;
  if (amount > avi.sound_remaining) amount = avi.sound_remaining;
  amount -= amount % avi.block;
  // Clamped to the largest whole-block amount a 32-bit answer can hold.
  if (amount > UINT32_MAX) amount = UINT32_MAX - UINT32_MAX % avi.block;
  return uint32_t(amount);
}

uint32_t put_sound(Writer& writer, const void* data, uint32_t bytes) {
  OGFile& record = *writer.record;
  AviOutput& avi = *writer.avi;
  // Before the stream exists nothing is counted or written.
  if (!avi.sound_started) return 0;
  // Counted before the format check, so the amount due keeps pace with the calls.
  ++avi.sound_calls;
  if (avi.sound_format_changed) return 0;
  // A trailing partial block is dropped; the return value tells the caller how much was taken.
  const uint32_t whole = bytes - bytes % avi.block;
  if (whole == 0) return 0;
  if (!data) {
    record.error = 1;
    return 0;
  }
  AviStatus status = AviStatus::kOk;
  auto write = [&] { status = avi.writer->write_sound(data, whole); };
  GuardResult crash = guarded_call(CrashKind::SoundWrite, write);
  if (crash != GuardResult::Completed) {
    // The sound counts as written, so the amounts asked for later stay in step with the picture.
    if (crash == GuardResult::CrashedFirstTime) writer.report(kCrashWritingSound, VIDKIT_WARNING);
    writer.report(kErrorWritingFrame, VIDKIT_PROGRESS);
    record.error = 1;
  } else if (status != AviStatus::kOk) {
    // A plain failure counts nothing as written, unlike a crash.
    record.error = 1;
    return 0;
  }
  avi.sound_written += whole;
  // Clamped at 0 rather than wrapping.
  avi.sound_remaining = avi.sound_remaining > whole ? avi.sound_remaining - whole : 0;
  record.sound_written = saturate32(avi.sound_written);
  record.sound_remaining = saturate32(avi.sound_remaining);
  record.bytes_written = avi.writer->bytes_written();
  return whole;
}

uint64_t close(Writer& writer) {
  OGFile& record = *writer.record;
  AviOutput& avi = *writer.avi;
  // Closing releases the streams and the file in one step of the layer; a crash inside it
  // leaves the rest undone.
  auto close_file = [&] { avi.writer->close(); };
  // A crash here is absorbed; the writer object is still released below.
  run_guarded_unflagged(close_file);
  auto release_writer = [&] { avi.writer.reset(); };
  // If destroying the writer crashes, the unique_ptr lets go of it without running its destructor
  // again.
  if (!run_guarded_unflagged(release_writer)) avi.writer.release();
  record.avi_file = record.video_stream = record.uncompressed_stream = record.sound_stream = nullptr;
  release_dib_block(record);
  // The size is read from the file on disk by its name.
  return qelfilesize(writer.output_name.c_str());
}

// The order follows OutputKindOps: frame, sound amount, sound, close.
constexpr OutputKindOps kAvi = {put_frame, sound_amount, put_sound, close};

// Fails the creation: the partial file goes, an existing file was left alone before it.
bool fail_creation(Writer& writer, const char* crash_text, bool file_made) {
  OGFile& record = *writer.record;
  if (crash_text) writer.report(crash_text, VIDKIT_ERROR);
  writer.report(kErrorCreatingAvi, VIDKIT_ERROR);
  // Creation can fail before the AVI writer exists.
  if (writer.avi && writer.avi->writer) {
    auto close_file = [&] { writer.avi->writer->close(); };
    run_guarded_unflagged(close_file);
    auto release_writer = [&] { writer.avi->writer.reset(); };
    if (!run_guarded_unflagged(release_writer)) writer.avi->writer.release();
  }
  if (file_made) QELFileErase(writer.output_name.c_str());
  writer.avi.reset();
  release_dib_block(record);
  return false;
}

}  // namespace

bool create_avi(Writer& writer, VidkitWindow owner_window) {
  OGFile& record = *writer.record;
  avi::start_avi_layer();
  writer.avi.reset(new (std::nothrow) AviOutput);
  if (!writer.avi) return fail_creation(writer, nullptr, false);
  AviOutput& avi = *writer.avi;

  // The frame as written: bitmap header, colour table for 8 bits, rows bottom-up.
  const uint32_t bits = record.stored_bits;
  // Rows are padded as dib_row_bytes decides, so image_bytes can exceed width times height times
  // bytes per pixel.
  const uint64_t row_bytes = avi::dib_row_bytes(int32_t(record.width), bits);
  avi.image_bytes = row_bytes * record.height;
  const uint32_t table_bytes = bits == 8 ? kColourTableBytes : 0;
  // Checked before the size is narrowed to 32 bits for utilmalloc.
  if (avi.image_bytes > avi::kMaxPictureBytes) return fail_creation(writer, nullptr, false);
  auto* block = static_cast<uint8_t*>(utilmalloc(uint32_t(kBitmapHeaderBytes + table_bytes + avi.image_bytes)));
  if (!block) return fail_creation(writer, nullptr, false);
  // Only the header and colour table are zeroed; every frame fills the rows.
  std::memset(block, 0, kBitmapHeaderBytes + table_bytes);
  // Little-endian store into the block.
  auto put32 = [block](uint32_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) block[at + i] = uint8_t(value >> (8 * i));
  };
  // Bitmap header fields: header size, width, a positive height (bottom-up rows), planes at 12,
  // bit count at 14, image size at 20, colours used at 32.
  put32(0, kBitmapHeaderBytes);
  put32(4, record.width);
  put32(8, record.height);
  block[12] = 1;  // planes
  block[14] = uint8_t(bits);
  put32(20, uint32_t(avi.image_bytes));
  put32(32, bits == 8 ? 256 : 0);
  record.dib_block = block;
  record.dib_colour_table = bits == 8 ? block + kBitmapHeaderBytes : nullptr;
  avi.rows = block + kBitmapHeaderBytes + table_bytes;
  // The picture's top row is stored last. Example: height 2 with 4-byte rows puts it at rows + 4,
  // and the step of -4 moves to the next row down.
  record.dib_last_row = avi.rows + row_bytes * (record.height - 1);
  record.dib_row_step = -int32_t(row_bytes);

  // The compressor, before anything on disk changes: cancelling keeps an existing file.
  CompressorChoice choice;
  Preset preset;
  {
    std::lock_guard<std::mutex> hold(g_preset_lock);
    // Copied under the lock, so a concurrent OGFileSetCompressor cannot change it mid-read.
    preset = g_preset;
  }
  if (preset.fourcc != OGFILE_NO_PRESET) {
    // The uncompressed preset maps to handler 0.
    choice.handler = preset.fourcc == avi::kHandlerUncompressed ? 0 : preset.fourcc;
    choice.quality = preset.quality;
    choice.key_frame_interval = preset.key_frame_interval;
  } else {
    choice.quality = 9999;
    ChoiceResult chosen = ChoiceResult::kFailed;
    auto ask = [&] { chosen = base_codecs().choose_compressor(owner_window, &choice); };
    // Failures up to this point pass file_made as false, so an existing file is never erased.
    if (!run_guarded_unflagged(ask)) return fail_creation(writer, kCrashInCodecAtCreation, false);
    if (chosen == ChoiceResult::kCancelled) return fail_creation(writer, nullptr, false);
    if (chosen == ChoiceResult::kFailed) choice = CompressorChoice{};  // no dialog here: uncompressed
  }

  // The old file is erased only after the compressor choice, so cancelling keeps it.
  QELFileErase(writer.output_name.c_str());
  AviStatus status = AviStatus::kOk;
  auto create = [&] {
    status = AviWriter::create(platform_file_ops(), writer.output_name.c_str(), avi::WriterSettings{},
                               avi::MessageSink{&writer, send_to_writer}, &avi.writer);
  };
  if (!run_guarded_unflagged(create)) return fail_creation(writer, kCrashOpeningAvi, true);
  // An open that failed made no file, so there is nothing to erase.
  if (status != AviStatus::kOk) return fail_creation(writer, nullptr, status != AviStatus::kOpenFailed);

  avi::VideoStreamSettings video;
  video.rate = record.rate_numerator;
  video.scale = record.rate_denominator;
  video.format.width = int32_t(record.width);
  video.format.height = int32_t(record.height);
  video.format.bit_count = uint16_t(bits);
  video.format.compression = avi::kBiRgb;
  video.format.size_image = uint32_t(avi.image_bytes);
  if (bits == 8) {
    // A grey ramp as the stream's initial colours; each frame sends its own palette to
    // write_frame.
    for (uint32_t i = 0; i < 256; ++i) video.format.colours[i] = i | i << 8 | i << 16;
    video.format.colour_count = video.format.colours_used = 256;
  }
  video.compressor = choice;
  // Every compressor call the layer makes goes through the watched wrappers.
  video.codecs = &kWatchedCodecs;
  CrashWatch watch;
  t_watch = &watch;
  auto add_video = [&] { status = avi.writer->add_video_stream(video); };
  const bool completed = run_guarded_unflagged(add_video);
  t_watch = nullptr;
  // watched_open catches the codec's crash itself, so add_video_stream completes; the flag is what
  // picks the codec message.
  if (watch.codec_crashed_opening) return fail_creation(writer, kCrashInCodecAtCreation, true);
  if (!completed) return fail_creation(writer, kCrashOpeningAvi, true);
  if (status != AviStatus::kOk) return fail_creation(writer, nullptr, true);

  record.avi_compressed = avi.writer->compressed() ? 1 : 0;
  record.avi_file = avi.writer.get();
  record.video_stream = record.uncompressed_stream = &avi.video_handle;
  // The output's calls are set only once creation has fully succeeded.
  writer.ops = &kAvi;
  return true;
}

void AviOutputDeleter::operator()(AviOutput* output) const { delete output; }

// A null table returns base_codecs to the platform's codecs.
void use_frame_codecs_for_testing(const FrameCodecOps* codecs) { g_test_codecs = codecs; }

}  // namespace vidkit::frame_writer

extern "C" void VIDKIT_API OGFileSetCompressor(uint32_t fourcc, int32_t quality, int32_t key_frame_interval) {
  using namespace vidkit::frame_writer;
  std::lock_guard<std::mutex> hold(g_preset_lock);
  // Only create_avi calls that come later read the new preset.
  g_preset = {fourcc, quality, key_frame_interval};
}
