// vidkit_documentation_check HEADER GUIDE [DEF]
//
// Compares three lists of vidkit's exports and prints every difference, one line each:
//   - the export list the build makes the .def files from (or, given DEF, a generated .def);
//   - the declarations of vidkit.h, each of which must carry a comment: its own (directly above
//     or on its lines) or that of the block of declarations it stands in, directly under a
//     comment;
//   - the index of exports in the guide (the lines "- `Name` ..." of its section "## Index of
//     exports").
// Exit code 0 when the three agree, 1 on any difference, 2 when a file cannot be read.
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "vidkit/exports/export_list.h"

namespace {

std::vector<std::string> export_list() {
  std::vector<std::string> names;
#define LIST_NAME(name) names.push_back(#name);
  VIDKIT_EXPORTS(LIST_NAME, LIST_NAME)
#undef LIST_NAME
  return names;
}

bool read_lines(const char* path, std::vector<std::string>& lines) {
  std::ifstream file(path);
  if (!file) return false;
  std::string line;
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return true;
}

// "_Name@8 = Name@8", "Name" or "name = name@4" after EXPORTS: the undecorated name.
std::vector<std::string> def_exports(const std::vector<std::string>& lines) {
  std::vector<std::string> names;
  bool in_exports = false;
  const std::regex entry(R"(^\s+_?([A-Za-z0-9_]+?)(@[0-9]+)?(\s*=.*)?\s*$)");
  for (const std::string& line : lines) {
    if (line.rfind("EXPORTS", 0) == 0) {
      in_exports = true;
      continue;
    }
    std::smatch match;
    if (in_exports && std::regex_match(line, match, entry)) names.push_back(match[1]);
  }
  return names;
}

struct Declaration {
  std::string name;
  bool commented;
};

bool ends_comment(const std::string& line) {
  size_t end = line.find_last_not_of(" \t");
  return end != std::string::npos && end >= 1 && line.compare(end - 1, 2, "*/") == 0;
}

std::vector<Declaration> header_declarations(const std::vector<std::string>& lines) {
  std::vector<Declaration> declarations;
  const std::regex declaration(R"(VIDKIT_API\s+([A-Za-z_][A-Za-z0-9_]*)\s*\()");
  // Whether the block of declarations running up to the current line stands under a comment.
  bool block_commented = false;
  bool in_declaration = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    std::smatch match;
    if (!in_declaration && std::regex_search(line, match, declaration) && line.find("#define") == std::string::npos) {
      bool previous_is_comment = i > 0 && ends_comment(lines[i - 1]);
      bool previous_is_declaration = i > 0 && !lines[i - 1].empty() && lines[i - 1].back() == ';' &&
                                     lines[i - 1].find("typedef") == std::string::npos;
      if (previous_is_comment) {
        block_commented = true;
      } else if (!previous_is_declaration) {
        block_commented = false;
      }
      // Its own comment on one of its lines.
      bool own_comment = false;
      size_t j = i;
      for (; j < lines.size(); ++j) {
        if (lines[j].find("/*") != std::string::npos) own_comment = true;
        if (lines[j].find(';') != std::string::npos) break;
      }
      declarations.push_back({match[1], block_commented || own_comment});
      i = j;
    }
  }
  return declarations;
}

std::vector<std::string> guide_index(const std::vector<std::string>& lines, bool& found) {
  std::vector<std::string> names;
  found = false;
  bool in_index = false;
  const std::regex entry(R"(^[-*]\s+`([A-Za-z_][A-Za-z0-9_]*)`)");
  for (const std::string& line : lines) {
    if (line.rfind("## ", 0) == 0) {
      in_index = line == "## Index of exports";
      if (in_index) found = true;
      continue;
    }
    std::smatch match;
    if (in_index && std::regex_search(line, match, entry)) names.push_back(match[1]);
  }
  return names;
}

int differences = 0;

void report(const std::string& text) {
  std::printf("%s\n", text.c_str());
  ++differences;
}

void compare(const std::vector<std::string>& expected, const char* expected_name,
             const std::vector<std::string>& actual, const char* actual_name) {
  std::set<std::string> expected_set(expected.begin(), expected.end());
  std::set<std::string> actual_set;
  for (const std::string& name : actual) {
    if (!actual_set.insert(name).second) report(name + " appears twice in " + actual_name);
    if (!expected_set.count(name)) report(name + " is in " + actual_name + " but not in " + expected_name);
  }
  for (const std::string& name : expected_set)
    if (!actual_set.count(name)) report(name + " is in " + expected_name + " but not in " + actual_name);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s HEADER GUIDE [DEF]\n", argv[0]);
    return 2;
  }
  std::vector<std::string> header_lines;
  std::vector<std::string> guide_lines;
  if (!read_lines(argv[1], header_lines) || !read_lines(argv[2], guide_lines)) {
    std::fprintf(stderr, "cannot read %s or %s\n", argv[1], argv[2]);
    return 2;
  }
  std::vector<std::string> exports = export_list();
  const char* exports_name = "the export list";
  if (argc > 3) {
    std::vector<std::string> def_lines;
    if (!read_lines(argv[3], def_lines)) {
      std::fprintf(stderr, "cannot read %s\n", argv[3]);
      return 2;
    }
    std::vector<std::string> from_def = def_exports(def_lines);
    compare(exports, "the export list", from_def, "the .def file");
    exports = from_def;
    exports_name = "the .def file";
  }

  std::vector<std::string> declared;
  for (const Declaration& declaration : header_declarations(header_lines)) {
    declared.push_back(declaration.name);
    if (!declaration.commented) report(declaration.name + " has no comment in vidkit.h");
  }
  compare(exports, exports_name, declared, "vidkit.h");

  bool found = false;
  std::vector<std::string> indexed = guide_index(guide_lines, found);
  if (!found) report("the guide has no section \"## Index of exports\"");
  compare(exports, exports_name, indexed, "the guide's index of exports");

  if (differences == 0)
    std::printf("%zu exports: the export list, vidkit.h and the guide's index agree\n", exports.size());
  return differences == 0 ? 0 : 1;
}
