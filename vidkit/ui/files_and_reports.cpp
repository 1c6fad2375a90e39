// overwrite, CopyData and LogString: the questions and reports the writers and tools share.
#include <cstdio>
#include <cstring>
#include <string>

#include "vidkit/ui/ui_backend.h"

using namespace vidkit::ui;

extern "C" {

int32_t VIDKIT_API overwrite(const char* file_name, int32_t message_box) {
  std::FILE* existing = std::fopen(file_name, "rb");
  if (existing == nullptr) return 1;
  std::fclose(existing);
  std::string question = std::string("File ") + file_name + " exists, overwrite?";
  if (!message_box) return StatusAsk(question.c_str(), 1);
  DialogState& dialog = dialog_state();
  VidkitWindow owner = dialog.dialog.load();
  if (owner == nullptr) owner = dialog.owner;
  MessageBoxRequest request{owner, question.c_str(), dialog.title, Buttons::YesNo, Icon::Question, 1};
  return backend().message_box(request) == Answer::Yes ? 1 : 0;
}

intptr_t VIDKIT_API CopyData(VidkitWindow target, uintptr_t sender, uint32_t data_word, uint32_t byte_count,
                             const void* data) {
  return backend().copy_data(target, sender, data_word, byte_count, data);
}

void VIDKIT_API LogString(const char* file_name, const char* text) {
  std::FILE* log = std::fopen(file_name, "ab");
  if (log == nullptr) return;
  std::fwrite(text, 1, std::strlen(text), log);
  std::fclose(log);
}

}  // extern "C"
