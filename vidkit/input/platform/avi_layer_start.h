// Start-up of the AVI layer, once per process: on the first use of the reader or the writer, and
// through QELAVIInit for tools that use the platform's AVI file functions themselves.
#pragma once

namespace vidkit::avi {

// Idempotent and safe from any thread. On Windows it also starts the platform's AVI file layer
// (AVIFileInit), which our own reader and writer do not need but the tools' own calls do.
void start_avi_layer();

// True once start_avi_layer has run in this process.
bool avi_layer_started();

}  // namespace vidkit::avi
