// The QuickTime readers' exports where QuickTime for Windows cannot exist: every open fails
// without a text, as on a Windows machine without QuickTime.
#include "vidkit/vidkit.h"

extern "C" {

QTFile* VIDKIT_API QTFileOpen(const char*, int32_t, int32_t, VidkitMessageCallback) { return nullptr; }
int32_t VIDKIT_API QTFileGet(QTFile*) { return 0; }
void VIDKIT_API QTFileGoto(QTFile*, uint32_t) {}
void VIDKIT_API QTFileClose(QTFile*) {}
QTSFile* VIDKIT_API QTSFileOpen(const char*, uint32_t, VidkitMessageCallback) { return nullptr; }
uint32_t VIDKIT_API QTSFileGet(QTSFile*, void*, uint32_t) { return 0; }
void VIDKIT_API QTSFileGoto(QTSFile*, uint32_t) {}
void VIDKIT_API QTSFileClose(QTSFile*) {}
void VIDKIT_API QELQTShutdown(void) {}

}  // extern "C"
