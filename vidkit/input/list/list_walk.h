// List files and numbered names: the entries the frame and sound readers open one after another.
//
// A list file (".LST", any case) names one input per line, with the switches /S (first frame),
// /E (last frame) and /L (how many times the line is used in a row); lines whose first
// character after the blanks is '#' are comments, blank lines are skipped, and a line longer
// than 127 characters is an error. A numbered name holds '?' marks that stand for the digits of
// a number (units in the rightmost mark, leading zeros, extra digits before the leftmost mark);
// "*n" after the marks gives the first number and "-m" the last one (a last number below the
// first counts down). A numbered line gives one entry per number. A bare numbered name (no list
// file) is walked the same way, as a list of that one line.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "vidkit/util/file_ops.h"

namespace vidkit::list {

// Which reader walks the list: the sound reader's entries differ (its /S and /E are times, and
// each numbered file is read whole by both).
enum class ListUse { kFrames, kSound };

struct ListEntry {
  std::string name;     // quotes removed
  int32_t first = 0;    // /S of the line (0 when not given); numbered files: 0
  int32_t last = 0;     // /E of the line (0 when not given); numbered files: 0
  bool numbered = false;  // one file of a numbered run
};

enum class ListStep {
  kEntry,  // *entry holds the next entry
  kEnd,    // the list ended; it is rewound and the next call starts again from its first entry
  kError,  // *error holds the text to report with severity 2 (e.g. "List file line too long: %s")
};

class ListWalk {
 public:
  virtual ~ListWalk() = default;
  virtual ListStep next(ListEntry* entry, std::string* error) = 0;
  // Back to the first entry.
  virtual void rewind() = 0;
};

bool is_list_file_name(const char* name);     // ".LST" in any case
bool is_numbered_name(const char* name);      // holds a '?'

// Opens a list file (through the bit file on `ops`, a 4096-byte buffer) or a bare numbered name.
// Null when the list file cannot be opened. File existence for numbered runs is asked through
// `ops` too.
std::unique_ptr<ListWalk> open_list_walk(const FileOps& ops, const char* name, ListUse use);

// The name of number `number` of a numbered pattern (the '*' and '-' parts already cut out).
std::string numbered_file_name(const std::string& pattern, uint32_t number);

}  // namespace vidkit::list
