// Walking the list of movies: items, what they name, and how lists and movies loop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/movie_list.h"

namespace {

using player::MovieItem;
using Kind = player::MovieItem::Kind;

// Items are split on blanks and tabs, and a lone comma standing between blanks is consumed as the
// separator. A comma touching a name belongs to it. Quotes group a name that contains spaces and
// trim its inside, and an unclosed quote is kept as an ordinary character. Leading blanks are
// dropped from the rest.
TEST(MovieList, ItemsAreTakenFromTheFront) {
  const struct {
    const char* list;
    const char* item;
    const char* rest;
  } cases[] = {
      {"  a.zrv   b.zrv ", "a.zrv", "b.zrv"},
      {"a.zrv , b.zrv", "a.zrv", "b.zrv"},
      {"a.zrv ,, b.zrv", "a.zrv", ", b.zrv"},  // one comma is the separator
      {"a.zrv,b.zrv", "a.zrv,b.zrv", ""},     // a comma inside an item stays
      {"\"my movie.zrv\" , b", "my movie.zrv", "b"},
      {"\" padded \"x", "padded", "x"},
      {"\"unclosed b", "\"unclosed", "b"},
      {"\tlast\t", "last", ""},
  };
  for (const auto& c : cases) {
    std::string list = c.list, item;
    EXPECT_TRUE(player::take_list_item(&list, &item)) << c.list;
    EXPECT_EQ(item, c.item) << c.list;
    EXPECT_EQ(list, c.rest) << c.list;
  }
  // A list of blanks yields no item, returns false and clears the output item.
  std::string empty = "  \t ", item = "x";
  EXPECT_FALSE(player::take_list_item(&empty, &item));
  EXPECT_EQ(item, "");
}

// ":N" names an offset in the program itself, and "name|N" an offset inside that file. Anything
// else is a file that gets ".zrv" when the part after the last backslash or colon has no dot; "/"
// is not such a separator.
TEST(MovieList, WhatAnItemNames) {
  const struct {
    const char* item;
    MovieItem movie;
  } cases[] = {
      {":115200", {Kind::AppendedToProgram, "", 115200}},
      {"film.exe|4096", {Kind::InsideFile, "film.exe", 4096}},
      {"clip", {Kind::File, "clip.zrv", 0}},
      {"clip.zrv", {Kind::File, "clip.zrv", 0}},
      {"clip.avi", {Kind::File, "clip.avi", 0}},
      {"movies.v2\\clip", {Kind::File, "movies.v2\\clip.zrv", 0}},  // the dot is in a directory
      {"c:clip", {Kind::File, "c:clip.zrv", 0}},
      {"d.x:clip", {Kind::File, "d.x:clip.zrv", 0}},
      {"dir.x/clip", {Kind::File, "dir.x/clip", 0}},  // "/" does not separate directories here
      {"my movie", {Kind::File, "my movie.zrv", 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(player::classify_item(c.item), c.movie) << c.item;
}

// The names the list hands out, at most limit of them.
std::vector<std::string> walk(const char* list, int32_t loops, size_t limit, int32_t* movie_loops) {
  player::MovieList movies(list, loops);
  std::vector<std::string> names;
  MovieItem item;
  // The limit stops lists that loop without end, and movie_loops keeps the value seen after the
  // last item taken.
  while (names.size() < limit && movies.next(&item)) {
    names.push_back(item.name);
    *movie_loops = movies.movie_loops();
  }
  return names;
}

// A single item is handed out once and the loop count becomes its own loop count. With several
// items, the list is replayed loops times, each movie looping once, and 0 repeats endlessly until
// the limit of 8. A trailing comma adds no item, and an empty list leaves movie_loops at its
// initial 0.
TEST(MovieList, OneMovieLoopsItselfSeveralLoopTheList) {
  using Names = std::vector<std::string>;
  const struct {
    const char* list;
    int32_t loops;
    Names names;
    int32_t movie_loops;
  } cases[] = {
      {"a", 3, {"a.zrv"}, 3},
      {"a", 0, {"a.zrv"}, 0},
      {"a ,", 2, {"a.zrv"}, 2},
      {"a b", 3, {"a.zrv", "b.zrv", "a.zrv", "b.zrv", "a.zrv", "b.zrv"}, 1},
      {"a , b c", 1, {"a.zrv", "b.zrv", "c.zrv"}, 1},
      {"a b", 0, {"a.zrv", "b.zrv", "a.zrv", "b.zrv", "a.zrv", "b.zrv", "a.zrv", "b.zrv"}, 1},
      {"", 1, {}, 0},
  };
  for (const auto& c : cases) {
    int32_t movie_loops = 0;
    EXPECT_EQ(walk(c.list, c.loops, 8, &movie_loops), c.names) << c.list << " /L" << c.loops;
    EXPECT_EQ(movie_loops, c.movie_loops) << c.list << " /L" << c.loops;
  }
}

// The list has a loop count of 0, which would otherwise repeat for ever, yet after drop_rest next
// reports nothing more.
TEST(MovieList, EndingDropsTheRestAndTheLoops) {
  player::MovieList movies("a b c", 0);
  MovieItem item;
  ASSERT_TRUE(movies.next(&item));
  ASSERT_TRUE(movies.next(&item));
  movies.drop_rest();
  EXPECT_FALSE(movies.next(&item));
}

}  // namespace
