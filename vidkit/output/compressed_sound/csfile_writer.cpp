#include "vidkit/output/compressed_sound/csfile_writer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "vidkit/input/sound/sfile_state.h"
#include "vidkit/output/audio_encoder.h"
#include "vidkit/output/compressed_sound/quality.h"
#include "vidkit/output/compressed_sound/skarn_sound_stream.h"

namespace vidkit::compressed_sound {
namespace {

constexpr uint32_t kZervaMinimumRate = 16000;
constexpr uint32_t kRawWordWithRate = 4;  // a raw sound word with a rate: plain packets

struct WriterState {
  VidkitMessageCallback callback = nullptr;
  PcmFormat format{};
  uint8_t* buffer = nullptr;  // packet sound, grown on demand
  uint32_t buffer_size = 0;
  bool zerva_alternative = false;
  // Zerva coding: bytes asked for by all packets, sound the blocks covered, and input placed in
  // the encoder but not yet covered by a block.
  uint64_t asked = 0;
  uint64_t covered = 0;
  uint64_t pending = 0;
};

WriterState& state_of(CSFile* writer) { return *static_cast<WriterState*>(writer->private_state); }
const WriterState& state_of(const CSFile* writer) { return *static_cast<const WriterState*>(writer->private_state); }

void report(const WriterState& state, const char* text, uint32_t severity) {
  if (state.callback) state.callback(text, severity);
}
void report(VidkitMessageCallback callback, const char* text, uint32_t severity) {
  if (callback) callback(text, severity);
}

uint32_t silence_byte(const CSFile* writer) { return writer->silence_pattern & 0xFF; }

// Milliseconds as bytes of the output format, rounded up to whole sample frames.
uint64_t bytes_for(uint64_t milliseconds, uint32_t rate, uint32_t frame_bytes) {
  uint64_t bytes = milliseconds * rate * frame_bytes / 1000;
  return (bytes + frame_bytes - 1) / frame_bytes * frame_bytes;
}

bool reserve(WriterState& state, uint32_t bytes) {
  if (bytes <= state.buffer_size) return true;
  uint8_t* grown = static_cast<uint8_t*>(utilmalloc(bytes));
  if (!grown) return false;
  utilfree(state.buffer);
  state.buffer = grown;
  state.buffer_size = bytes;
  return true;
}

void release(CSFile* writer) {
  if (writer->input) SFileClose(writer->input);
  if (writer->zerva_encoder) zerva::audio_encoder_destroy(static_cast<zerva::AudioEncoder*>(writer->zerva_encoder));
  for (HuffEncoder* encoder : writer->encoders) HuffClose(encoder);
  if (writer->private_state) {
    WriterState* state = &state_of(writer);
    utilfree(state->buffer);
    delete state;
  }
  std::memset(writer, 0, sizeof *writer);
  utilfree(writer);
}

// The pass is over: nothing of the lead-in or the total left, and no repeat to come.
bool pass_done(const CSFile* writer) { return !writer->repeat && writer->lead_in_left == 0 && writer->bytes_left == 0; }

void pad_to_words(QELFile* out, uint64_t start) {
  while ((QELFileGetPos(out) - start) % 4) QELFilePut8(out, 0);
}

// Fills in the size word and moves back to the packet's end; false when the output failed.
bool finish_packet(CSFile* writer, uint64_t start, uint32_t sound_bytes) {
  QELFile* out = writer->output;
  pad_to_words(out, start);
  const uint64_t end = QELFileGetPos(out);
  QELFileSetPos(out, start);
  QELFilePut32(out, static_cast<uint32_t>(end - start));
  QELFileSetPos(out, end);
  if (out->write_failed) return false;
  writer->last_sound_bytes = sound_bytes;
  writer->last_packet_bytes = static_cast<uint32_t>(end - start);
  writer->total_sound_bytes += sound_bytes;
  writer->total_packet_bytes += writer->last_packet_bytes;
  return true;
}

void abandon_packet(CSFile* writer, uint64_t start) {
  QELFileSetPos(writer->output, start);
  writer->last_sound_bytes = 0;
  writer->last_packet_bytes = 0;
  report(state_of(writer), "Error writing a sound packet.", VIDKIT_ERROR);
}

void put_plain_or_skarn(CSFile* writer, uint32_t bytes) {
  WriterState& state = state_of(writer);
  if (!reserve(state, bytes)) {
    report(state, "Out of memory.", VIDKIT_ERROR);
    return;
  }
  std::memset(state.buffer, static_cast<int>(silence_byte(writer)), bytes);
  const uint32_t taken = take_sound(writer, state.buffer, bytes);
  if (taken == 0) return;
  QELFile* out = writer->output;
  const uint64_t start = QELFileGetPos(out);
  QELFilePut32(out, 0);
  bool written = true;
  if (writer->plain) {
    QELFilePut(out, state.buffer, taken);
  } else {
    QELFilePut32(out, taken);
    written = write_skarn_sound(state.buffer, taken, state.format, {writer->delta_mask, writer->error_limit},
                                writer->encoders, out);
  }
  if (!written || !finish_packet(writer, start, taken)) abandon_packet(writer, start);
}

void put_zerva(CSFile* writer, uint32_t bytes) {
  WriterState& state = state_of(writer);
  auto* encoder = static_cast<zerva::AudioEncoder*>(writer->zerva_encoder);
  state.asked += bytes;
  QELFile* out = writer->output;
  const uint64_t start = QELFileGetPos(out);
  bool started = false;
  uint64_t sound_bytes = 0;
  // Blocks until the sound covered catches up with the bytes asked; once the pass is over, the
  // input the encoder still holds goes out too.
  while (state.covered < state.asked || (state.pending && pass_done(writer))) {
    uint32_t room = 0;
    uint8_t* input = zerva::audio_encoder_input(encoder, &room);
    std::memset(input, 0, room);
    const uint32_t taken = pass_done(writer) ? 0 : take_sound(writer, input, room);
    if (taken == 0 && state.pending == 0) break;
    const zerva::AudioEncodedBlock block =
        zerva::audio_encode_block(encoder, taken, static_cast<int>(writer->quality_step));
    if (!started) {
      QELFilePut32(out, 0);
      QELFilePut32(out, 0);
      started = true;
    }
    QELFilePut(out, block.bits, block.bytes);
    state.pending = state.pending + taken - block.sound_bytes;
    state.covered += block.sound_bytes;
    sound_bytes += block.sound_bytes;
    // A short block means the sound has ended; what it left in the encoder follows at once.
    if (taken < room) state.asked = std::max(state.asked, state.covered + state.pending);
  }
  if (!started) {
    // Sound still to come, but the blocks are ahead of the bytes asked: an empty packet keeps one
    // packet per call until the sound ends.
    if (pass_done(writer) && state.pending == 0) return;
    QELFilePut32(out, 0);
    QELFilePut32(out, 0);
  }
  if (sound_bytes > UINT32_MAX) sound_bytes = UINT32_MAX;
  const uint64_t end = QELFileGetPos(out);
  QELFileSetPos(out, start + 4);
  QELFilePut32(out, static_cast<uint32_t>(sound_bytes));
  QELFileSetPos(out, end);
  if (!finish_packet(writer, start, static_cast<uint32_t>(sound_bytes))) abandon_packet(writer, start);
}

}  // namespace

uint32_t take_sound(CSFile* writer, uint8_t* buffer, uint32_t count) {
  const uint32_t frame_bytes = writer->input->output_frame_bytes;
  uint32_t taken = 0;
  for (;;) {
    // Lead-in: the buffer already holds silence.
    const uint32_t lead = std::min(writer->lead_in_left, count - taken);
    writer->lead_in_left -= lead;
    taken += lead;
    // The input, looping when asked, then silence up to the total.
    bool fresh_reset = false;
    while (taken < count && writer->bytes_left > 0) {
      const uint32_t want = std::min(count - taken, writer->bytes_left);
      const uint32_t got = SFileGet(writer->input, buffer + taken, want);
      taken += got;
      writer->bytes_left -= got;
      if (got) {
        fresh_reset = false;
        continue;
      }
      if (writer->loop && !fresh_reset) {
        SFileReset(writer->input);
        fresh_reset = true;  // an input that gives nothing even from its start ends here
        continue;
      }
      const uint32_t silence = std::min(count - taken, writer->bytes_left);
      taken += silence;
      writer->bytes_left -= silence;
    }
    // Repeat: a new pass with its lead-in, for what is still wanted, at most one total.
    if (taken >= count || writer->bytes_left > 0 || !writer->repeat) break;
    if (writer->total_length == 0 && writer->lead_in_length == 0) break;
    SFileReset(writer->input);
    writer->lead_in_left = writer->lead_in_length;
    writer->bytes_left = writer->total_length;
    uint32_t rest = (count - taken) / frame_bytes * frame_bytes;
    rest = std::min(rest, writer->total_length);
    if (rest == 0) break;
    count = taken + rest;
  }
  return taken;
}

CSFile* open_writer(const FileOps& files, const char* name, const WriterArguments& arguments) {
  auto* writer = static_cast<CSFile*>(utilmalloc(sizeof(CSFile)));
  if (!writer) {
    report(arguments.callback, "Out of memory.", VIDKIT_ERROR);
    return nullptr;
  }
  std::memset(writer, 0, sizeof *writer);
  auto* state = new (std::nothrow) WriterState;
  if (!state) {
    utilfree(writer);
    report(arguments.callback, "Out of memory.", VIDKIT_ERROR);
    return nullptr;
  }
  writer->private_state = state;
  state->callback = arguments.callback;

  sound::OpenArguments input_arguments;
  input_arguments.rate = arguments.rate;
  input_arguments.bits = arguments.bits;
  input_arguments.channels = arguments.channels;
  input_arguments.start = arguments.start;
  input_arguments.end = arguments.end;
  input_arguments.track = arguments.track;
  input_arguments.raw_sound_word = arguments.raw_sound_word;
  input_arguments.raw_offset = arguments.raw_offset;
  input_arguments.callback = arguments.callback;
  if (arguments.raw_sound_word) {
    // Raw sound is read in its own format, at its own rate.
    input_arguments.rate = arguments.raw_sound_word >> 3;
    input_arguments.bits = 0;
    input_arguments.channels = 0;
  }
  writer->input = sound::open_sound(files, name, input_arguments);
  if (!writer->input) {
    release(writer);
    return nullptr;
  }
  const SFile& input = *writer->input;
  state->format = {input.output_bits, input.output_channels};
  const uint32_t frame_bytes = input.output_frame_bytes;

  // A negative quality acts as 0.
  const uint32_t quality = arguments.quality < 0 ? 0 : static_cast<uint32_t>(arguments.quality);
  writer->quality_step = quality % 100;
  writer->plain = arguments.raw_sound_word >= kRawWordWithRate ? 1 : 0;
  const bool zerva =
      quality / 100 >= 1 && !writer->plain && input.output_bits == 16 && input.output_rate >= kZervaMinimumRate;
  state->zerva_alternative = quality / 200 == 0;

  writer->silence_pattern = input.output_bits == 8 ? 0x80808080u : 0;
  const uint64_t lead_in = bytes_for(arguments.lead_in_ms, input.output_rate, frame_bytes);
  uint64_t total = 0;
  if (arguments.total_ms == 0 || writer->plain) {
    total = sound::convert_length(input.total_bytes, input.source_rate, input.source_frame_bytes, input.output_rate,
                                  frame_bytes);
  } else {
    total = bytes_for(arguments.total_ms, input.output_rate, frame_bytes);
  }
  if (lead_in > UINT32_MAX || total > UINT32_MAX) {
    report(*state, "The sound is too long for compressed packets.", VIDKIT_ERROR);
    release(writer);
    return nullptr;
  }
  writer->lead_in_left = writer->lead_in_length = static_cast<uint32_t>(lead_in);
  writer->bytes_left = writer->total_length = static_cast<uint32_t>(total);
  const DeltaQuantiser quantiser = delta_quantiser(writer->quality_step, input.output_bits);
  writer->delta_mask = quantiser.mask;
  writer->error_limit = quantiser.limit;
  writer->loop = arguments.loop;
  writer->repeat = arguments.repeat;

  bool created = true;
  if (zerva) {
    writer->zerva_encoder = zerva::audio_encoder_create(input.output_rate, input.output_channels, state->zerva_alternative);
    created = writer->zerva_encoder != nullptr;
  } else {
    for (HuffEncoder*& encoder : writer->encoders) {
      encoder = HuffOpen(1);
      created = created && encoder;
    }
  }
  if (!created) {
    report(*state, "Out of memory.", VIDKIT_ERROR);
    release(writer);
    return nullptr;
  }
  return writer;
}

void set_output(CSFile* writer, QELFile* output) {
  if (!writer) return;
  writer->output = output;
  if (!writer->zerva_encoder)
    for (HuffEncoder* encoder : writer->encoders) HuffSetOutput(encoder, output);
}

void put_packet(CSFile* writer, uint32_t bytes) {
  if (!writer) return;
  writer->last_sound_bytes = 0;
  writer->last_packet_bytes = 0;
  if (!writer->output) return;
  const uint32_t frame_bytes = writer->input->output_frame_bytes;
  bytes = bytes / frame_bytes * frame_bytes;
  if (writer->zerva_encoder) {
    if (bytes) put_zerva(writer, bytes);
    else if (state_of(writer).pending && pass_done(writer)) put_zerva(writer, 0);
    return;
  }
  // Without repeat a packet holds at most what is left of the pass.
  if (!writer->repeat) bytes = static_cast<uint32_t>(std::min<uint64_t>(bytes, uint64_t{writer->lead_in_left} + writer->bytes_left));
  if (bytes) put_plain_or_skarn(writer, bytes);
}

void close_writer(CSFile* writer) {
  if (writer) release(writer);
}

bool uses_zerva(const CSFile* writer) { return writer->zerva_encoder != nullptr; }
bool zerva_alternative(const CSFile* writer) { return state_of(writer).zerva_alternative; }

}  // namespace vidkit::compressed_sound
