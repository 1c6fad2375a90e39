// The list kind: list files and numbered names read entry after entry, each entry a frame
// reader of its own opened on the entry's name with the outer rates and scaling.
#pragma once

#include "vidkit/input/frame_reader/source_reader.h"
#include "vidkit/input/palette/frame_source.h"

namespace vidkit::frames {

// A source that reads its frames with the outer picture arguments (the list's entries run their
// own chains with them).
class ListSourceReader : public SourceReader {
 public:
  virtual void set_picture_arguments(const palette::PictureArguments& arguments) = 0;
};

}  // namespace vidkit::frames
