// The list of movies left on the player's line, and how it is walked and replayed.
#pragma once

#include <cstdint>
#include <string>

namespace player {

constexpr char kDefaultExtension[] = ".zrv";

struct MovieItem {
  enum class Kind {
    File,                // name, opened by name
    AppendedToProgram,   // ":offset": the movie appended to the program file itself
    InsideFile,          // "name|offset": the movie at an offset inside the named file
  };
  Kind kind = Kind::File;
  std::string name;      // with ".zrv" added when it had no extension; empty for appended
  uint64_t offset = 0;
  bool operator==(const MovieItem&) const = default;
};

// Takes the first item off the list: a quoted item runs to its closing quote (quotes removed),
// any other to the next blank; the blanks after it and one "," are the separator. Both the item
// and the rest are trimmed. Answers false when the list is empty.
bool take_list_item(std::string* list, std::string* item);

// What an item names.
MovieItem classify_item(const std::string& item);

// True when a "." follows the last "\" or ":".
bool has_extension(const std::string& name);

// Walks the list: one movie plays loop-count times; several play once each and the list is
// replayed loop-count times. A loop count of 0 is forever.
class MovieList {
 public:
  MovieList(std::string list, int32_t loop_count);

  // The next movie to open, false when the list and its loops are done.
  bool next(MovieItem* item);
  // How often the current movie plays: the loop count for a single movie, else 1.
  int32_t movie_loops() const { return movie_loops_; }
  // Ends after the current movie: no more items and no more loops.
  void drop_rest();

 private:
  std::string saved_;
  std::string rest_;
  uint32_t list_loops_;  // plays of the list not yet finished; 0 = forever
  int32_t movie_loops_;
  bool started_ = false;
};

}  // namespace player
