// Converting into sound-packet files (".skp"): the input's sound as compressed sound packets, one
// per output frame, as a movie writer would store them.
//
// Layout, all numbers 32-bit little-endian:
//   0  "SKP1"
//   4  track descriptor, as a Skarn movie's header gives it for this sound: bits 0-23 the sample
//      rate, bit 28 stereo, bit 29 16-bit samples, bit 31 coded packets (clear: plain samples),
//      with bit 31: bit 27 Zerva coding with the standard transform, bit 26 Zerva coding with the
//      alternative transform, neither: Skarn sound coding
//   8  frame rate numerator, 12 denominator: the input's output frame rate when it has pictures,
//      else the /A output rate, else 15/1
//   16 the packets, one per frame until the sound ends: size S (counting itself, a multiple of
//      4), for coded packets the sound bytes U, then the coded sound or the plain samples and
//      zero bytes up to S
// A frame carries the sound's bytes per second / frame rate, in whole sample frames, with the
// remainder carried to the next frame so that the total matches the sound.
#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/vidconv/conversion.h"
#include "tools/vidconv/console_messages.h"
#include "tools/vidconv/output_support.h"

namespace vidconv {
namespace {

constexpr uint32_t kDefaultFrameRate = 15;
constexpr uint32_t kRateMask = 0x00FFFFFF;
constexpr uint32_t kDescriptorStereo = 0x10000000;
constexpr uint32_t kDescriptor16Bit = 0x20000000;
constexpr uint32_t kDescriptorCoded = 0x80000000;
constexpr uint32_t kDescriptorZerva = 0x08000000;
constexpr uint32_t kDescriptorZervaAlternative = 0x04000000;

struct FrameRate {
  uint32_t numerator = kDefaultFrameRate, denominator = 1;
};

// The frame rate of the input's pictures (none for sound alone unless /A asks for one).
FrameRate frame_rate(const Conversion& conversion) {
  FrameRate rate;
  if (conversion.sound.raw_sound_word) return rate;  // headerless sound has no pictures
  const PictureArguments& a = conversion.picture;
  // Quietly: an input without pictures is no error here.
  GFile* frames = GFileOpen(conversion.input.c_str(), a.flags, a.input_rate[0], a.input_rate[1], a.output_rate[0],
                            a.output_rate[1], a.width_code, a.height_code, a.x, a.y, a.frame_width, a.frame_height,
                            a.first_frame, a.last_frame, a.frames_to_analyse, a.first_palette_index,
                            a.palette_colour_count, a.alternation_step, a.reserve_mode, a.pack_mode,
                            a.palette_file_name.c_str(), nullptr, nullptr);
  if (!frames) return rate;
  const bool pictures = frames->format_code != GFILE_SOUND_ONLY;
  if ((pictures || a.output_rate[0] != 0) && frames->output_rate_numerator > 0 &&
      frames->output_rate_denominator > 0) {
    rate.numerator = static_cast<uint32_t>(frames->output_rate_numerator);
    rate.denominator = static_cast<uint32_t>(frames->output_rate_denominator);
  }
  GFileClose(frames);
  return rate;
}

uint32_t descriptor_for(const CSFile& writer, int32_t quality) {
  const SFile& input = *writer.input;
  uint32_t descriptor = input.output_rate & kRateMask;
  if (input.output_channels == 2) descriptor |= kDescriptorStereo;
  if (input.output_bits == 16) descriptor |= kDescriptor16Bit;
  if (writer.plain) return descriptor;
  descriptor |= kDescriptorCoded;
  if (writer.zerva_encoder)
    descriptor |= (quality < 0 ? 0 : quality) / 200 == 0 ? kDescriptorZervaAlternative : kDescriptorZerva;
  return descriptor;
}

}  // namespace

int write_packet_output(const Conversion& conversion) {
  const SoundArguments& s = conversion.sound;
  if (!may_write(conversion, conversion.output)) return 1;
  const FrameRate rate = frame_rate(conversion);
  CSFile* writer = CSFileOpen(conversion.input.c_str(), s.quality, 0, 0, 0, 0, s.rate, s.bits, s.channels, s.start,
                              s.end, s.track, s.raw_sound_word, s.raw_offset, console_callback());
  if (!writer) {
    end_progress_line();
    std::fprintf(stderr, "vidconv: cannot read the sound of %s\n", conversion.input.c_str());
    return 1;
  }
  QELFile* out = QELFileCreate(1 << 16, conversion.output.c_str());
  if (!out) {
    CSFileClose(writer);
    std::fprintf(stderr, "vidconv: cannot create %s\n", conversion.output.c_str());
    return 1;
  }
  QELFilePut(out, "SKP1", 4);
  QELFilePut32(out, descriptor_for(*writer, s.quality));
  QELFilePut32(out, rate.numerator);
  QELFilePut32(out, rate.denominator);
  CSFileSetOutput(writer, out);

  // Sample frames per picture frame: rate x denominator / numerator, the remainder carried on.
  const uint64_t sample_rate = writer->input->output_rate;
  const uint32_t frame_bytes = writer->input->output_frame_bytes;
  uint64_t carried = 0;
  uint32_t packets = 0;
  bool failed = false;
  for (;;) {
    carried += sample_rate * rate.denominator;
    const uint64_t samples = carried / rate.numerator;
    carried %= rate.numerator;
    const uint64_t bytes = samples * frame_bytes;
    CSFilePut(writer, bytes > UINT32_MAX ? UINT32_MAX / frame_bytes * frame_bytes : static_cast<uint32_t>(bytes));
    if (writer->last_packet_bytes == 0) break;
    ++packets;
    if (cancelled() || error_reported()) {
      failed = true;
      break;
    }
  }
  const uint32_t sound_bytes = writer->total_sound_bytes;
  failed = failed || error_reported();
  CSFileClose(writer);
  QELFileFlush(out, 0);
  if (out->write_failed) {
    end_progress_line();
    std::fprintf(stderr, "vidconv: writing %s failed\n", conversion.output.c_str());
    failed = true;
  }
  QELFileClose(out);
  if (failed) return 1;
  end_progress_line();
  if (!conversion.switches.quiet)
    std::printf("%s: %u packets at %u/%u frames per second, %u bytes of sound\n", conversion.output.c_str(), packets,
                rate.numerator, rate.denominator, sound_bytes);
  return 0;
}

}  // namespace vidconv
