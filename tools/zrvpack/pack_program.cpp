/*
 * Turns a player program into one that plays an appended movie. pack_program checks the movie's
 * header and copies the player. It forms the line ":OFFSET switches", with OFFSET the player's
 * size, and writes it over every copy of string 16 with write_embedded_line. Only then does it
 * append the movie, so OFFSET is the position of the movie's first byte in the result.
 */
#include "tools/zrvpack/pack_program.h"

#include <algorithm>

#include "decoder/core/movie_format.h"
#include "common/pe/pe_string_table.h"

namespace zrvpack {

using namespace pe;

std::string write_embedded_line(std::vector<uint8_t>* program, const std::string& line) {
  for (char c : line) {
    // The player cuts its line at the first "~", and the resource holds plain text.
    if (c == kEmbeddedLinePad || c < ' ' || c > '~')
      return "The line can hold only printable ASCII characters other than \"~\".";
  }
  StringLookup lookup = find_string_resource(program->data(), program->size(), kEmbeddedLineId);
  if (!lookup.error.empty()) return lookup.error;
  // The line must fit the shortest copy, and never more than the capacity. For example, copies of
  // 300 and 200 characters leave room for 200.
  size_t room = kEmbeddedLineCapacity;
  for (const StringSlot& slot : lookup.slots) room = std::min<size_t>(room, slot.length);
  if (line.size() > room) {
    return "The line \"" + line + "\" is " + std::to_string(line.size()) + " characters long; the program has room for " +
           std::to_string(room) + ".";
  }
  // The stored length stays, so the resource keeps its size and nothing else moves.
  for (const StringSlot& slot : lookup.slots) {
    for (size_t i = 0; i < slot.length; ++i) {
      // Each UTF-16 unit gets the ASCII byte and a zero high byte, and the rest is padded with
      // "~". For example, ":4096" in an 8-unit slot becomes ":4096~~~".
      char c = i < line.size() ? line[i] : kEmbeddedLinePad;
      (*program)[slot.text_at + 2 * i] = static_cast<uint8_t>(c);
      (*program)[slot.text_at + 2 * i + 1] = 0;
    }
  }
  return "";
}

PackedProgram pack_program(const std::vector<uint8_t>& player, const std::vector<uint8_t>& movie,
                           const std::string& switches) {
  PackedProgram packed;
  zerva::MovieHeader header;
  zerva::HeaderStatus status = zerva::parse_header(movie.data(), movie.size(), &header);
  if (status != zerva::HeaderStatus::Ok) {
    packed.error = zerva::header_status_text(status);
    return packed;
  }
  packed.bytes = player;
  packed.movie_offset = player.size();
  // For example, a 123456-byte player with switches "/loop" gives ":123456 /loop".
  packed.line = std::to_string(packed.movie_offset);
  packed.line.insert(packed.line.begin(), ':');
  if (!switches.empty()) packed.line.append(1, ' ').append(switches);
  packed.error = write_embedded_line(&packed.bytes, packed.line);
  if (!packed.error.empty()) {
    // The bytes are cleared on failure, so a caller never gets a program without its line.
    packed.bytes.clear();
    return packed;
  }
  packed.bytes.insert(packed.bytes.end(), movie.begin(), movie.end());
  return packed;
}

}  // namespace zrvpack
