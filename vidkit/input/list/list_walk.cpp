// The list walker: list files line by line, numbered lines as runs of files, /L repeats.
#include "vidkit/input/list/list_walk.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "vidkit/input/list/numbered_name.h"
#include "vidkit/util/bit_file.h"
#include "vidkit/util/switches.h"
#include "vidkit/util/text.h"
#include "vidkit/vidkit.h"

namespace vidkit::list {

namespace {

constexpr uint32_t kListBuffer = 4096;
constexpr size_t kMaxLine = 127;

// What one line of a list names, switches taken off.
struct ListLine {
  std::string name;
  std::optional<int32_t> first;  // /S
  std::optional<int32_t> last;   // /E
  int32_t uses = 1;              // /L
};

// A comment, a blank line or a line naming nothing gives no line.
std::optional<ListLine> parse_line(const std::string& text, bool take_switches) {
  std::vector<char> buffer(text.begin(), text.end());
  buffer.push_back('\0');
  char* line = buffer.data();
  trim(line);
  if (line[0] == '\0' || line[0] == '#') return std::nullopt;
  ListLine result;
  if (take_switches) {
    int32_t value = 0;
    if (take_number_switch(line, 'S', &value).found) result.first = value;
    if (take_number_switch(line, 'E', &value).found) result.last = value;
    if (take_number_switch(line, 'L', &value).found) result.uses = value;
  }
  remove_quotes(line);
  if (line[0] == '\0') return std::nullopt;
  result.name = line;
  return result;
}

// One numbered line: files k = start ... end of the run (from 1), file k being number
// base + (k - 1) in the run's direction. An open run goes on while its files exist.
struct Run {
  std::string pattern;
  int64_t base = 0;
  int64_t direction = 1;
  uint64_t start = 1;
  uint64_t end = 0;  // inclusive; unused while open
  bool open = false;
  uint64_t next = 1;

  int64_t number(uint64_t k) const { return base + direction * static_cast<int64_t>(k - 1); }
};

class Walk final : public ListWalk {
 public:
  Walk(const FileOps& ops, QELFile* file, std::string bare_name, ListUse use)
      : ops_(ops), file_(file), bare_name_(std::move(bare_name)), use_(use) {}
  ~Walk() override {
    if (file_) QELFileClose(file_);
  }

  ListStep next(ListEntry* entry, std::string* error) override {
    for (;;) {
      if (run_) {
        if (take_from_run(entry)) {
          run_gave_files_ = true;
          return ListStep::kEntry;
        }
        // A run without files gives none on its repeats either.
        if (--uses_left_ > 0 && run_gave_files_) {
          start_run(line_);
        } else {
          run_.reset();
          uses_left_ = 0;
        }
        continue;
      }
      if (uses_left_ > 0) {
        --uses_left_;
        entry->name = line_.name;
        entry->first = line_.first.value_or(0);
        entry->last = line_.last.value_or(0);
        entry->numbered = false;
        return ListStep::kEntry;
      }
      std::string text;
      const LineRead read = read_line(&text);
      if (read == LineRead::kEnd) {
        rewind();
        return ListStep::kEnd;
      }
      if (read == LineRead::kTooLong) {
        if (error) *error = "List file line too long: " + text;
        return ListStep::kError;
      }
      std::optional<ListLine> line = parse_line(text, file_ != nullptr);
      if (!line || line->uses <= 0) continue;
      line_ = *line;
      uses_left_ = line_.uses;
      if (is_numbered_name(line_.name.c_str())) start_run(line_);
    }
  }

  void rewind() override {
    if (file_) QELFileSetPos(file_, 0);
    bare_taken_ = false;
    run_.reset();
    uses_left_ = 0;
  }

 private:
  enum class LineRead { kLine, kTooLong, kEnd };

  LineRead read_line(std::string* text) {
    if (!file_) {
      if (bare_taken_) return LineRead::kEnd;
      bare_taken_ = true;
      *text = bare_name_;
      return LineRead::kLine;
    }
    uint8_t byte = 0;
    if (QELFileGetNB(file_, &byte, 1) != 1) return LineRead::kEnd;
    // The whole line is read so that the next one starts after it; what follows a NUL is not
    // part of the text.
    size_t length = 0;
    size_t trailing_returns = 0;
    bool after_nul = false;
    do {
      if (byte == '\n') break;
      if (byte == '\0') after_nul = true;
      if (after_nul) continue;
      trailing_returns = byte == '\r' ? trailing_returns + 1 : 0;
      if (text->size() <= kMaxLine + 16) text->push_back(static_cast<char>(byte));
      ++length;
    } while (QELFileGetNB(file_, &byte, 1) == 1);
    length -= trailing_returns;
    if (length > kMaxLine) {
      text->resize(std::min(text->size(), kMaxLine));
      return LineRead::kTooLong;
    }
    text->resize(length);
    return LineRead::kLine;
  }

  bool exists(int64_t number) const {
    const std::string name = numbered_file_name(run_->pattern, static_cast<uint32_t>(number));
    FileHandle handle = ops_.open(ops_.context, name.c_str(), FileOpenKind::kReadOnly);
    if (handle == kNoFile) return false;
    ops_.close(handle);
    return true;
  }

  void start_run(const ListLine& line) {
    const NumberedName numbered = parse_numbered_name(line.name);
    run_.emplace();
    Run& run = *run_;
    run.pattern = numbered.pattern;
    const auto given = [](const std::optional<int32_t>& value) { return value && *value > 0; };
    if (numbered.has_first) {
      run.base = numbered.first;
    } else if (use_ == ListUse::kSound && line.first && *line.first >= 0) {
      run.base = *line.first;
    } else {
      run.base = exists(0) ? 0 : 1;
    }
    std::optional<int64_t> last;
    if (numbered.has_last) {
      last = numbered.last;
    } else if (use_ == ListUse::kSound && given(line.last)) {
      last = *line.last;
    }
    run.direction = last && *last < run.base ? -1 : 1;
    if (last) {
      run.end = static_cast<uint64_t>(*last > run.base ? *last - run.base : run.base - *last) + 1;
    } else if (use_ == ListUse::kFrames && given(line.last)) {
      run.end = static_cast<uint64_t>(*line.last);
    } else {
      run.open = true;
    }
    // Numbers never pass 32 bits.
    const uint64_t room = static_cast<uint64_t>(UINT32_MAX - run.base) + 1;
    if (run.direction > 0 && !run.open) run.end = std::min(run.end, room);
    run.start = 1;
    if (use_ == ListUse::kFrames) {
      // /S and /E count files of the run from 1; /E below /S is raised to it, /S past the run
      // lowered to its last file.
      if (given(line.first)) run.start = static_cast<uint64_t>(*line.first);
      if (!run.open) {
        run.start = std::min(run.start, run.end);
        if (numbered.has_last && given(line.last))
          run.end = std::max(std::min(run.end, static_cast<uint64_t>(*line.last)), run.start);
      } else {
        for (uint64_t k = 1; k < run.start; ++k) {
          if (k > room || !exists(run.number(k))) {
            // The run ends before file k: only its last file is left, if any.
            run.start = k - 1;
            run.end = k - 1;
            run.open = false;
            break;
          }
        }
      }
    }
    run.next = run.start;
    run_gave_files_ = false;
  }

  bool take_from_run(ListEntry* entry) {
    Run& run = *run_;
    if (run.open) {
      const uint64_t room = static_cast<uint64_t>(UINT32_MAX - run.base) + 1;
      if (run.next == 0 || run.next > room || !exists(run.number(run.next))) return false;
    } else if (run.next == 0 || run.next > run.end) {
      return false;
    }
    entry->name = numbered_file_name(run.pattern, static_cast<uint32_t>(run.number(run.next)));
    entry->first = 0;
    entry->last = 0;
    entry->numbered = true;
    ++run.next;
    return true;
  }

  const FileOps& ops_;
  QELFile* file_;
  std::string bare_name_;
  ListUse use_;
  bool bare_taken_ = false;
  ListLine line_;
  int32_t uses_left_ = 0;
  std::optional<Run> run_;
  bool run_gave_files_ = false;
};

}  // namespace

bool is_list_file_name(const char* name) {
  if (name == nullptr) return false;
  const char* extension = HasExtension(name);
  if (extension == nullptr) return false;
  const char* wanted = ".LST";
  for (; *extension && *wanted; ++extension, ++wanted)
    if (fold_letter(*extension) != *wanted) return false;
  return *extension == 0 && *wanted == 0;
}

std::unique_ptr<ListWalk> open_list_walk(const FileOps& ops, const char* name, ListUse use) {
  if (name == nullptr) return nullptr;
  if (is_list_file_name(name)) {
    QELFile* file = bit_file_open(ops, kListBuffer, name, QELFILE_READ_ONLY);
    if (file == nullptr) return nullptr;
    return std::make_unique<Walk>(ops, file, std::string(), use);
  }
  return std::make_unique<Walk>(ops, nullptr, std::string(name), use);
}

}  // namespace vidkit::list
