// The sound device of the Windows tests: under wine64 the test runner makes ALSA's default PCM
// a file, so what a program plays can be read back. This finds that file from inside the
// program and reads the samples.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace sound_capture {

// The Windows path of the capture file ("" when the runner gave no sound device). Wine shows
// the Unix file system as drive Z:.
inline std::string capture_path() {
  const char* unix_path = std::getenv("ZERVA_SOUND_CAPTURE");
  if (!unix_path || !*unix_path) return "";
  std::string path = std::string("Z:") + unix_path;
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

inline std::vector<uint8_t> read_capture() {
  std::vector<uint8_t> bytes;
  std::string path = capture_path();
  if (path.empty()) return bytes;
  if (FILE* in = std::fopen(path.c_str(), "rb")) {
    uint8_t chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(in);
  }
  return bytes;
}

}  // namespace sound_capture
