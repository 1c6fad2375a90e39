// The compressor dialog: the platform's own (ICCompressorChoose), owned by the tool's window. It
// lists every installed compressor whatever the frames are; the compressor is checked against
// the real frames when it is opened.
#include <windows.h>
#include <vfw.h>

#include "vidkit/input/platform/win32/vcm_codecs_win32.h"

namespace vidkit::avi::vcm {

namespace {

constexpr DWORD kHandlerUncompressed = mmioFOURCC('D', 'I', 'B', ' ');

}  // namespace

ChoiceResult choose_compressor(void* owner_window, CompressorChoice* choice) {
  COMPVARS vars{};
  vars.cbSize = sizeof vars;
  // The dialog opens at the highest quality.
  vars.dwFlags = ICMF_COMPVARS_VALID;
  vars.fccType = ICTYPE_VIDEO;
  vars.lQ = 9999;
  if (!ICCompressorChoose(static_cast<HWND>(owner_window), ICMF_CHOOSE_KEYFRAME, nullptr, nullptr, &vars, nullptr))
    return ChoiceResult::kCancelled;
  CompressorChoice chosen;
  chosen.handler = vars.fccHandler == kHandlerUncompressed ? 0 : vars.fccHandler;
  chosen.quality = vars.lQ < 0 ? -1 : (vars.lQ > 10000 ? 10000 : vars.lQ);
  chosen.key_frame_interval = vars.lKey > 0 ? vars.lKey : 0;
  ICCompressorFree(&vars);
  *choice = chosen;
  return ChoiceResult::kChosen;
}

}  // namespace vidkit::avi::vcm
