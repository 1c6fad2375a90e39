// The export table, computed by the compiler from the prototypes in vidkit.h: one fixed-width
// text line per export in the section .vkexp ("D Name N" for decorated names, "P Name N" for
// plain ones, N being the argument bytes: on i686 our code defines both kinds as Name@N). The
// build copies the section out of this object and writes the .def files from it; the
// export-table test compares the DLL with the same lines.
#include <cstddef>

#include "vidkit/exports/export_list.h"
#include "vidkit/vidkit.h"

namespace {

// Arguments are passed in 4-byte slots on i686: a 64-bit value takes two, a float one.
template <typename Result, typename... Arguments>
constexpr unsigned argument_bytes(Result(VIDKIT_API*)(Arguments...)) {
  return (0u + ... + ((unsigned(sizeof(Arguments)) + 3u) & ~3u));
}

struct ExportLine {
  char text[96];
};

constexpr ExportLine make_line(char kind, const char* name, unsigned bytes) {
  ExportLine line{};
  for (char& c : line.text) c = ' ';
  size_t at = 0;
  line.text[at++] = kind;
  line.text[at++] = ' ';
  for (const char* c = name; *c; ++c) {
    if (at >= sizeof line.text - 14) throw "export name too long";  // not a constant expression
    line.text[at++] = *c;
  }
  line.text[at++] = ' ';
  char digits[12];
  int count = 0;
  do {
    digits[count++] = char('0' + bytes % 10);
    bytes /= 10;
  } while (bytes);
  while (count) line.text[at++] = digits[--count];
  line.text[sizeof line.text - 1] = '\n';
  return line;
}

#define VIDKIT_LINE_DECORATED(name) \
  [[gnu::section(".vkexp"), gnu::used]] constexpr ExportLine line_##name = make_line('D', #name, argument_bytes(&name));
#define VIDKIT_LINE_PLAIN(name) \
  [[gnu::section(".vkexp"), gnu::used]] constexpr ExportLine line_##name = make_line('P', #name, argument_bytes(&name));

VIDKIT_EXPORTS(VIDKIT_LINE_DECORATED, VIDKIT_LINE_PLAIN)

}  // namespace
