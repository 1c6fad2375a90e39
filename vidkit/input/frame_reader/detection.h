// GFileOpen's way to a reader: lists and numbered names, the missing-file check, and the kinds
// tried in their fixed order.
#pragma once

#include <memory>

#include "vidkit/input/frame_reader/frame_reader.h"
#include "vidkit/input/frame_reader/kinds/source_kinds.h"
#include "vidkit/input/list/list_walk.h"

namespace vidkit::frames {

// Tries the kinds in detection order; an empty reader when none opened the input.
KindOpen detect_kind(const OpenRequest& request);

// Opens the input as GFileOpen does; null after the error text.
GFile* open_gfile(const OpenArguments& arguments);

// List mode over a walk (a list file, a numbered name, or a test's own walk).
GFile* open_list(std::unique_ptr<list::ListWalk> walk, const OpenArguments& arguments);

// Lists are followed to this depth of lists naming lists.
constexpr int kListNestingLimit = 8;

}  // namespace vidkit::frames
