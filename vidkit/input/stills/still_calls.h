// The kit's information, load and save calls on named files, through a table of file
// operations: the exports hand in the platform's, tests a table in memory.
#pragma once

#include <cstdint>

#include "vidkit/util/file_ops.h"
#include "vidkit/vidkit.h"

namespace vidkit::stills {

enum class StillFormat { kBmp, kPcx, kTga };

int32_t still_info(const FileOps& ops, StillFormat format, const char* name, KitImageInfo* info);
// `alpha` (TGA only) may be null.
int32_t still_load(const FileOps& ops, StillFormat format, const char* name, KitImage* image, KitImage* alpha);
// `option` is TGA's; BMP and PCX take none.
int32_t still_save(const FileOps& ops, StillFormat format, const char* name, const KitImage* image, int32_t option);

}  // namespace vidkit::stills
