/*
 * Turns a MovieSpec into the container's bytes and writes byte vectors to files. write_movie
 * builds every frame packet first, because the index that precedes them needs each packet's offset
 * and the header needs the largest packet size and the end offset. The output is laid out in this
 * order: the header, three per-track tables, the index, then the packets back to back.
 */
#include "tools/zrvenc/movie_writer.h"

#include <cstdio>

namespace zrvenc {

using zerva::store_le32;

namespace {

void put32(std::vector<uint8_t>& out, uint32_t value) {
  uint8_t word[4];
  store_le32(word, value);
  out.insert(out.end(), word, word + 4);
}

// A track's slot is one length word of 0 when the frame has no sound on it, and tracks past the
// end of frame.audio count as silent. Otherwise the length counts the decoded-bytes word as well:
// 100 data bytes give the words 104 and decoded_bytes, followed by the 100 bytes.
std::vector<uint8_t> frame_packet(const MovieSpec& recipe, const FrameSpec& frame) {
  std::vector<uint8_t> packet;
  for (size_t t = 0; t < recipe.tracks.size(); ++t) {
    const FrameSpec::Audio* audio = t < frame.audio.size() ? &frame.audio[t] : nullptr;
    if (!audio || audio->empty) {
      put32(packet, 0);
      continue;
    }
    put32(packet, static_cast<uint32_t>(4 + audio->data.size()));
    put32(packet, audio->decoded_bytes);
    packet.insert(packet.end(), audio->data.begin(), audio->data.end());
  }
  packet.insert(packet.end(), frame.video.begin(), frame.video.end());
  // Padding to even length means that packets after this one keep the even start offsets that
  // write_movie promises.
  if (packet.size() & 1) packet.push_back(0);
  return packet;
}

}  // namespace

std::vector<uint8_t> write_movie(const MovieSpec& recipe) {
  zerva::MovieHeader header{};
  header.version = recipe.version;
  header.frame_count = static_cast<uint32_t>(recipe.frames.size());
  header.index_count = header.frame_count + recipe.extra_index_entries;
  header.width = recipe.width;
  header.height = recipe.height;
  header.rate_numerator = recipe.rate_numerator;
  header.rate_denominator = recipe.rate_denominator;
  header.movie_flags = recipe.movie_flags;
  header.track_count = static_cast<uint32_t>(recipe.tracks.size());

  std::vector<std::vector<uint8_t>> packets;
  packets.reserve(recipe.frames.size());
  for (const FrameSpec& frame : recipe.frames) packets.push_back(frame_packet(recipe, frame));

  uint64_t offset = header.index_end();
  std::vector<uint32_t> index;
  for (size_t i = 0; i < packets.size(); ++i) {
    // An entry is the packet's offset truncated to 32 bits, with the key flag ORed in. For
    // example, a 301-byte packet is padded to 302, so the next entry is 302 further on.
    index.push_back(static_cast<uint32_t>(offset) | (recipe.frames[i].key ? zerva::kIndexKeyFrame : 0));
    offset += packets[i].size();
    if (packets[i].size() > header.largest_frame) header.largest_frame = static_cast<uint32_t>(packets[i].size());
  }
  // The end entry, and the spare entries of a movie with room to grow, all point past the end.
  while (index.size() < header.index_entries()) index.push_back(static_cast<uint32_t>(offset));
  // At this point offset is where the last packet ends.
  header.size_less_8 = static_cast<uint32_t>(offset - 8);

  std::vector<uint8_t> out(zerva::kHeaderSize);
  zerva::write_header(header, out.data());
  // The tables are stored as columns: every track's sound_need, then every format, then every id.
  for (const TrackSpec& track : recipe.tracks) put32(out, track.sound_need);
  for (const TrackSpec& track : recipe.tracks) put32(out, track.format);
  for (const TrackSpec& track : recipe.tracks) put32(out, track.id);
  for (uint32_t entry : index) put32(out, entry);
  for (const auto& packet : packets) out.insert(out.end(), packet.begin(), packet.end());
  return out;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  // An empty vector may hold no buffer at all: nothing to hand to fwrite.
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // A close can fail while flushing buffered data, so its result counts towards success too.
  return std::fclose(file) == 0 && ok;
}

}  // namespace zrvenc
