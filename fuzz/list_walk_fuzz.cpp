// List files and numbered names from memory: the first byte chooses the reader (frames or
// sound) and whether the rest is a list file or a bare name; a few numbered files exist. The walk
// takes entries over the end of the list and again after a rewind.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vidkit/files/memory/memory_files.h"
#include "vidkit/input/list/list_walk.h"
#include "vidkit/input/list/numbered_name.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  using namespace vidkit::list;
  const uint8_t choice = data[0];
  const ListUse use = choice & 1 ? ListUse::kSound : ListUse::kFrames;
  vidkit::MemoryFiles files;
  for (uint32_t n = 0; n < 12; ++n) {
    files.put(numbered_file_name("f??.raw", n), {1});
    files.put(numbered_file_name("p?.tga", n + 3), {1});
  }
  std::string name;
  if (choice & 2) {
    name.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    name = name.substr(0, name.find('\0'));
    if (name.size() > 300) return 0;
    // The name's own numbers, as the frame reader splits them.
    const NumberedName numbered = parse_numbered_name(name);
    numbered_file_name(numbered.pattern, numbered.first);
  } else {
    name = "in.lst";
    files.put(name, std::vector<uint8_t>(data + 1, data + size));
  }
  auto walk = open_list_walk(files.ops(), name.c_str(), use);
  if (!walk) return 0;
  ListEntry entry;
  std::string error;
  for (int pass = 0; pass < 2; ++pass) {
    int ends = 0;
    for (int i = 0; i < 300 && ends < 2; ++i) {
      if (walk->next(&entry, &error) == ListStep::kEnd) ++ends;
    }
    walk->rewind();
  }
  return 0;
}
