// overwrite, CopyData and LogString: the questions and reports the writers and tools share.
#include <cstring>
#include <string>

#include "vidkit/ui/ui_backend.h"
#include "vidkit/vidkit.h"

using namespace vidkit::ui;

extern "C" {

// Answers 1 when the file cannot be opened, taken as absent, or the user agrees to overwrite;
// otherwise 0.
int32_t VIDKIT_API overwrite(const char* file_name, int32_t message_box) {
  QELFile* existing = QELFileOpen(0, file_name, 250);
  if (existing == nullptr) return 1;
  QELFileClose(existing);
  std::string question = std::string("File ") + file_name + " exists, overwrite?";
  // Without a message box the question goes through StatusAsk, with No as the default.
  if (!message_box) return StatusAsk(question.c_str(), 1);
  DialogState& dialog = dialog_state();
  // The owner is the dialog window if it exists, else the dialog's owner; default button 1 is No.
  VidkitWindow owner = dialog.dialog.load();
  if (owner == nullptr) owner = dialog.owner;
  MessageBoxRequest request{owner, question.c_str(), dialog.title, Buttons::YesNo, Icon::Question, 1};
  return backend().message_box(request) == Answer::Yes ? 1 : 0;
}

intptr_t VIDKIT_API CopyData(VidkitWindow target, uintptr_t sender, uint32_t data_word, uint32_t byte_count,
                             const void* data) {
  return backend().copy_data(target, sender, data_word, byte_count, data);
}

// Appends the text as is, with no newline added: an existing log is opened at its end, otherwise
// created; if both fail nothing is written.
void VIDKIT_API LogString(const char* file_name, const char* text) {
  QELFile* log = QELFileOpen(1024, file_name, 251);
  if (log != nullptr) {
    QELFileSetPos(log, QELFileSize(log));
  } else {
    log = QELFileCreate(1024, file_name);
    if (log == nullptr) return;
  }
  QELFilePut(log, text, static_cast<uint32_t>(std::strlen(text)));
  QELFileClose(log);
}

}  // extern "C"
