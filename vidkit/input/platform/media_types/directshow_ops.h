// The DirectShow readers as the frame and sound readers reach them: a table of operations that
// only Windows builds fill. Every call may run platform code and is made under the crash guard
// by the caller.
#pragma once

#include <cstdint>

#include "vidkit/vidkit.h"

namespace vidkit::media {

struct DirectShowOps {
  // The picture reader of a file's video stream; null when the platform cannot read it.
  DirectShowPictureReader* (*open_pictures)(const char* name);
  // Fetches frame `next_frame` into the record and advances it; 0 when nothing more came (the
  // record keeps the last picture) or the stream failed.
  int (*fetch_frame)(DirectShowPictureReader* reader);
  void (*close_pictures)(DirectShowPictureReader* reader);
  // Sound track `track` (0 and 1: the first) as PCM; null when there is none.
  DirectShowSoundReader* (*open_sound)(const char* name, uint32_t track);
  uint32_t (*read_sound)(DirectShowSoundReader* reader, uint8_t* destination, uint32_t bytes);
  int (*reset_sound)(DirectShowSoundReader* reader);
  void (*close_sound)(DirectShowSoundReader* reader);
};

// Null where there is no DirectShow.
const DirectShowOps* directshow_ops();

}  // namespace vidkit::media
