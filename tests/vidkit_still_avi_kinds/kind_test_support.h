// Helpers of the still and AVI kinds' tests: opening a kind, reading its frames, the messages
// it sends, and pictures compared pixel by pixel as 32-bit blue, green, red, fourth byte.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "vidkit/input/frame_reader/kinds/source_kinds.h"
#include "vidkit/input/picture/picture.h"
#include "vidkit/platform/crash_guard.h"

namespace kind_test {

using vidkit::frames::KindOpen;
using vidkit::frames::OpenOutcome;
using vidkit::frames::OpenRequest;
using vidkit::frames::SourceFrame;

// Every text the kinds sent, with its severity.
struct Message {
  std::string text;
  uint32_t severity;
};
inline std::vector<Message>& messages() {
  static std::vector<Message> all;
  return all;
}
inline uint32_t VIDKIT_CALLBACK record_message(const char* text, uint32_t severity) {
  messages().push_back({text ? text : "", severity});
  return 0;
}

inline OpenRequest request(const std::string& name, uint32_t flags = 0) {
  OpenRequest r;
  r.name = name;
  r.flags = flags;
  r.callback = record_message;
  return r;
}

class NoSkipping final : public vidkit::frames::SkipProgress {
 public:
  void skipping(uint32_t i) override { ADD_FAILURE() << "skipping frame " << i; }
  void crashed(const vidkit::frames::CrashReport&) override { ADD_FAILURE() << "crash while skipping"; }
};

// One pixel of a picture as blue | green << 8 | red << 16 | fourth << 24 (8-bit pictures through
// their palette).
inline uint32_t pixel(const vidkit::picture::PictureView& p, int x, int y) {
  std::vector<uint32_t> row(size_t(p.width));
  const uint32_t* got = vidkit::picture::fetch_picture_row(p, y, row.data());
  return got[x];
}

// The picture as 32-bit pixels, top row first.
inline std::vector<uint32_t> pixels_of(const vidkit::picture::PictureView& p) {
  std::vector<uint32_t> out(size_t(p.width) * size_t(p.height));
  std::vector<uint32_t> scratch(size_t(p.width));
  for (int y = 0; y < p.height; ++y) {
    const uint32_t* got = vidkit::picture::fetch_picture_row(p, y, scratch.data());
    std::memcpy(out.data() + size_t(y) * size_t(p.width), got, size_t(p.width) * 4);
  }
  return out;
}

// Index of the first differing pixel, or -1.
inline long first_difference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size()) return 0;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return long(i);
  return -1;
}

inline bool all_black(const vidkit::picture::PictureView& p) {
  for (uint32_t v : pixels_of(p))
    if ((v & 0xFFFFFF) != 0) return false;
  return true;
}

inline std::vector<uint8_t> read_bytes(const std::string& name) {
  std::vector<uint8_t> out;
  FILE* in = std::fopen(name.c_str(), "rb");
  if (!in) return out;
  uint8_t buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, in)) > 0) out.insert(out.end(), buffer, buffer + got);
  std::fclose(in);
  return out;
}

inline void write_bytes(const std::string& name, const std::vector<uint8_t>& bytes) {
  FILE* out = std::fopen(name.c_str(), "wb");
  ASSERT_NE(out, nullptr) << name;
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), out);
  std::fclose(out);
}

}  // namespace kind_test
