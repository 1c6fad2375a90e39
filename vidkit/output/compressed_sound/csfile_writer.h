// The compressed sound writer behind the CSFile exports: sound taken from the sound reader
// (lead-in silence, the range, looping, trailing silence, repeated passes) and written as
// packets of plain samples, the Skarn sound coding or the Zerva audio coding.
//
// A packet is: its size S (4 bytes, counting everything up to its final zero bytes, a multiple of
// 4), the sound bytes U it decodes to (absent when plain), then the coded sound and 0 to 3 zero
// bytes. Zerva-coded packets hold whole audio blocks; the blocks' sound runs on from packet to
// packet, and each packet holds the blocks that bring the sound written so far up to the bytes
// asked for so far, so the sound stays in step with the packets over a long run.
#pragma once

#include <cstdint>

#include "vidkit/util/file_ops.h"
#include "vidkit/vidkit.h"

namespace vidkit::compressed_sound {

struct WriterArguments {
  int32_t quality = 0;  // step = quality % 100; quality / 100 >= 1 asks for the Zerva coding
  uint32_t loop = 0;
  uint32_t repeat = 0;
  uint32_t lead_in_ms = 0;
  uint32_t total_ms = 0;  // 0: the input's whole range
  // The sound reader's arguments.
  uint32_t rate = 0, bits = 0, channels = 0;
  int32_t start = 0, end = 0;
  uint32_t track = 0, raw_sound_word = 0, raw_offset = 0;
  VidkitMessageCallback callback = nullptr;
};

// Opens the input through a table of file operations (the exports use the platform's). Null
// after a text when the input cannot be opened, memory runs out or the sound is too long.
CSFile* open_writer(const FileOps& files, const char* name, const WriterArguments& arguments);
void set_output(CSFile* writer, QELFile* output);
void put_packet(CSFile* writer, uint32_t bytes);
void close_writer(CSFile* writer);

// Takes up to `count` bytes of sound into a buffer that already holds silence; answers the bytes
// taken, lead-in and trailing silence included.
uint32_t take_sound(CSFile* writer, uint8_t* buffer, uint32_t count);

// Whether the Zerva coding was chosen, and its transform.
bool uses_zerva(const CSFile* writer);
bool zerva_alternative(const CSFile* writer);

}  // namespace vidkit::compressed_sound
