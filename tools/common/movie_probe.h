// Reads a movie's header, tables and index through a reader, checking them the way the player
// does, for the tools that describe or convert movies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "decoder/core/movie_format.h"
#include "decoder/core/reader.h"

namespace tools {

// The most memory a tool lets a picture plan (ZervaLimitPictureMemory): well below the decoder's
// ceiling, so that a header claiming an absurd picture is answered at once.
constexpr uint64_t kToolPictureMemory = uint64_t{256} << 20;

struct MovieProbe {
  zerva::MovieHeader header{};
  std::vector<uint8_t> tables;  // the three track tables and the index, as in the file
  zerva::MovieTables view{};
  zerva::MovieDerived derived{};
};

// The error text of the first failed check, or "" when the movie is sound: the decoder's texts,
// "Out of memory." for a picture beyond kToolPictureMemory. The reader must be open; nothing is
// read past the header when the header is refused.
std::string probe_movie(zerva::ZervaReader* reader, MovieProbe* probe);

// Opens "name" or "name|offset" (a movie appended to another file) with the built-in reader.
// The answer is "" or the error text; the reader is open on success.
std::string open_movie_file(const std::string& name, zerva::ZervaReader* reader);

}  // namespace tools
