// The compressed sound writer's exports. Not built yet: opening fails.
#include "vidkit/vidkit.h"

extern "C" {

CSFile* VIDKIT_API CSFileOpen(const char*, int32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                              uint32_t, int32_t, int32_t, uint32_t, uint32_t, uint32_t, VidkitMessageCallback) {
  return nullptr;
}
void VIDKIT_API CSFileSetOutput(CSFile*, QELFile*) {}
void VIDKIT_API CSFilePut(CSFile*, uint32_t) {}
void VIDKIT_API CSFileClose(CSFile*) {}
int32_t VIDKIT_API CSFileCommandline(char*, int32_t*, uint32_t*, uint32_t*, uint32_t*, uint32_t*, int32_t*, int32_t*,
                                     uint32_t*, uint32_t*, uint32_t*) {
  return 0;
}

}  // extern "C"
