// Placeholder until the list walker lands: no list opens.
#include "vidkit/input/list/list_walk.h"

namespace vidkit::list {

bool is_list_file_name(const char*) { return false; }
bool is_numbered_name(const char*) { return false; }
std::unique_ptr<ListWalk> open_list_walk(const FileOps&, const char*, ListUse) { return nullptr; }
std::string numbered_file_name(const std::string& pattern, uint32_t) { return pattern; }

}  // namespace vidkit::list
