// The FLIC writer over a table of file operations. The QELOFlic exports run it on the platform's
// files; tests give it a memory-backed table.
#pragma once

#include <cstdint>

#include "vidkit/util/file_ops.h"
#include "vidkit/vidkit.h"

namespace vidkit::flic {

constexpr uint32_t kMaxFrames = 65535;  // the header's frame count is 16 bits

QELOFlic* flic_create(const FileOps& ops, const char* name, uint32_t width, uint32_t height, int32_t frame_time_code);
bool flic_put_next(QELOFlic* writer, const uint8_t* pixels, const uint8_t* palette);
uint32_t flic_close_writer(QELOFlic* writer);

}  // namespace vidkit::flic
