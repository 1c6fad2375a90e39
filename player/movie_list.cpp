/*
 * Splits the player's movie list into items and classifies each one as a plain file, a movie
 * appended to the program, or a movie at an offset inside a named file. MovieList keeps the full
 * text in saved_ and consumes rest_. When it takes the first item, it decides between one movie
 * and several. With several movies, it moves the loop count from the movie to the whole list, and
 * it refills rest_ from saved_ for each replay.
 */
#include "player/movie_list.h"

#include "player/switch_scan.h"

namespace player {

namespace {

// Returns the index of the first non-blank character at or after at, or the text's size when there
// is none.
size_t skip_blanks(const std::string& text, size_t at) {
  while (at < text.size() && is_blank(text[at])) ++at;
  return at;
}

}  // namespace

bool take_list_item(std::string* list, std::string* item) {
  size_t start = skip_blanks(*list, 0);
  if (start == list->size()) {
    list->clear();
    item->clear();
    return false;
  }
  size_t end;
  // A leading quote counts only when a closing quote follows it. An unclosed quote stays part of
  // an item that runs to the next blank.
  size_t close = (*list)[start] == '"' ? list->find('"', start + 1) : std::string::npos;
  if (close != std::string::npos) {
    *item = list->substr(start + 1, close - start - 1);
    end = close + 1;
  } else {
    end = start;
    while (end < list->size() && !is_blank((*list)[end])) ++end;
    *item = list->substr(start, end - start);
  }
  end = skip_blanks(*list, end);
  // The scan stops only at blanks, so a comma is taken as the separator only when it comes after
  // blanks or after a closing quote, and then only one.
  if (end < list->size() && (*list)[end] == ',') ++end;
  list->erase(0, end);
  trim(item);
  trim(list);
  return true;
}

bool has_extension(const std::string& name) {
  // Walks backwards from the end. "dir.x\movie" reaches "\" before any ".", so it has no extension
  // and gets ".zrv".
  for (size_t at = name.size(); at-- > 0;) {
    if (name[at] == '.') return true;
    if (name[at] == '\\' || name[at] == ':') return false;
  }
  return false;
}

MovieItem classify_item(const std::string& item) {
  MovieItem movie;
  if (!item.empty() && item[0] == ':') {
    movie.kind = MovieItem::Kind::AppendedToProgram;
    movie.offset = parse_decimal(item.c_str() + 1, nullptr);
    return movie;
  }
  // rfind splits at the last "|", so in "a|b|100" the name is "a|b".
  size_t bar = item.rfind('|');
  if (bar != std::string::npos) {
    movie.kind = MovieItem::Kind::InsideFile;
    movie.name = item.substr(0, bar);
    movie.offset = parse_decimal(item.c_str() + bar + 1, nullptr);
    return movie;
  }
  movie.name = item;
  if (!has_extension(movie.name)) movie.name += kDefaultExtension;
  return movie;
}

// rest_ is initialised from saved_, which relies on saved_ being declared first.
MovieList::MovieList(std::string list, int32_t loop_count)
    : saved_(std::move(list)), rest_(saved_), list_loops_(1), movie_loops_(loop_count) {}

bool MovieList::next(MovieItem* item) {
  std::string text;
  if (!take_list_item(&rest_, &text)) {
    // A list of several movies starts again until its loops are used up.
    if (!started_ || (list_loops_ != 0 && --list_loops_ == 0)) return false;
    rest_ = saved_;
    if (!take_list_item(&rest_, &text)) return false;
  }
  if (!started_) {
    started_ = true;
    // Text left after the first item means the list holds several movies.
    if (!rest_.empty()) {
      list_loops_ = static_cast<uint32_t>(movie_loops_);  // 0 stays forever
      movie_loops_ = 1;
    }
  }
  *item = classify_item(text);
  return true;
}

void MovieList::drop_rest() {
  rest_.clear();
  // With list_loops_ at 1, the next empty rest_ decrements it to 0 and next answers false.
  list_loops_ = 1;
}

}  // namespace player
