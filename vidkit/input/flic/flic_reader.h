// The FLIC reader over a table of file operations. The QELFlic exports run it on the platform's
// files; tests and fuzz targets give it a memory-backed table.
#pragma once

#include <cstdint>

#include "vidkit/util/file_ops.h"
#include "vidkit/vidkit.h"

namespace vidkit::flic {

QELFlic* flic_open(const FileOps& ops, const char* name);
uint32_t flic_get_next(QELFlic* flic, uint8_t* buffer);
uint32_t flic_goto(QELFlic* flic, uint32_t frame, uint8_t* buffer);
void flic_close(QELFlic* flic);

// The frame-time code a header gives (its type, the speed field at 16 and the precise time at 26).
int32_t frame_time_code(uint16_t type, uint32_t speed, int32_t precise_time);

}  // namespace vidkit::flic
