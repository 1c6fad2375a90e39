// The parsed form of an AVI file: headers, formats and one index per stream, shared by the
// stream reads and the frame decoding.
#pragma once

#include <cstdint>
#include <vector>

#include "vidkit/input/avi/avi_file.h"

namespace vidkit::avi::detail {

struct IndexEntry {
  uint64_t offset = 0;  // of the data, after the chunk header
  uint32_t size = 0;
  bool key_frame = false;
};

// A palette-change chunk that applies from frame `before_frame` (an index into the entries) on.
struct PaletteChange {
  uint32_t before_frame = 0;
  uint64_t offset = 0;
  uint32_t size = 0;
};

struct ParsedStream {
  uint32_t number = 0;
  bool has_header = false;
  StreamInfo info;
  std::vector<uint8_t> format;
  std::vector<uint8_t> super_index;  // the 'indx' chunk's bytes
  BitmapFormat bitmap;               // video streams
  WaveFormat wave;                   // sound streams
  uint32_t sample_bytes = 0;         // 0: one chunk per sample
  std::vector<IndexEntry> entries;
  std::vector<uint64_t> first_samples;  // streams of fixed sample size: first sample of each entry
  uint64_t total_samples = 0;
  std::vector<PaletteChange> palette_changes;
};

struct ByteRange {
  uint64_t begin = 0, end = 0;
};

struct ParsedFile {
  FileOps files{};
  FileHandle handle = kNoFile;
  uint64_t size = 0;
  FileInfo info;
  uint32_t main_flags = 0;
  uint32_t micro_seconds_per_frame = 0;
  std::vector<ParsedStream> streams;
  std::vector<ByteRange> movi;  // data of every 'movi' list, first RIFF first
  uint64_t first_movi_list = 0;  // position of the first 'movi' fourcc: 'idx1' offsets may count from it
  uint64_t idx1_offset = 0, idx1_size = 0;
  bool has_idx1 = false;
  bool opendml_index = false;

  ~ParsedFile();
  bool read_at(uint64_t position, void* destination, uint32_t count);
  uint32_t read_some(uint64_t position, void* destination, uint32_t count);  // bytes read
};

// Parses the file behind `parsed->handle`; kNotAvi when it is not a usable AVI.
AviStatus parse_avi(ParsedFile* parsed);
// Reads one palette-change chunk into `colours`, raising `*colour_count` to the entries it sets.
void apply_palette_change(const uint8_t* data, size_t size, uint32_t colours[256], uint32_t* colour_count);
// The bitmap header and colour table or masks of a 'strf' chunk; false when it is too short.
bool parse_bitmap_format(const std::vector<uint8_t>& bytes, BitmapFormat* format);

}  // namespace vidkit::avi::detail
