// The status window, dialog frame and question exports of vidkit.
#pragma once

#include <stdint.h>

#ifndef VIDKIT_API
#if defined(_WIN32) && !defined(_WIN64)
#define VIDKIT_API __stdcall
#define VIDKIT_CALLBACK __stdcall
#else
#define VIDKIT_API
#define VIDKIT_CALLBACK
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Window and module handles (HWND, HINSTANCE).
typedef void* VKWindow;
typedef void* VKModule;

typedef void(VIDKIT_CALLBACK* StatusCancelCallback)(void);
// The dialog frame's callbacks. The worker runs on its own thread.
typedef intptr_t(VIDKIT_CALLBACK* QELDialogWorker)(intptr_t user_value, VKWindow dialog);
// Answers zero to close the dialog.
typedef int32_t(VIDKIT_CALLBACK* QELDialogCommandHandler)(VKWindow dialog, int32_t command);
// Answers nonzero when it handled the message.
typedef int32_t(VIDKIT_CALLBACK* QELDialogFilter)(VKWindow window, uint32_t message, uintptr_t first, intptr_t second);
typedef void(VIDKIT_CALLBACK* QELDialogTimerCallback)(VKWindow dialog);

void VIDKIT_API StatusInit(VKModule module, VKWindow owner, uint8_t never_wait);
int32_t VIDKIT_API StatusOpen(const char* title, const char* second_line, StatusCancelCallback cancel);
void VIDKIT_API StatusSet(const char* text);
int32_t VIDKIT_API StatusCheck(void);
int32_t VIDKIT_API StatusAsk(const char* question, uint8_t default_no);
int32_t VIDKIT_API StatusDoCancel(void);
void VIDKIT_API StatusMessage(const char* text, uint8_t error);
void VIDKIT_API StatusMessageTitle(const char* text, const char* title, uint8_t error);
VKWindow VIDKIT_API StatusGetHWND(void);
void VIDKIT_API StatusClose(int32_t wait);
void VIDKIT_API LogString(const char* file_name, const char* text);

intptr_t VIDKIT_API QELDialogInit(VKModule module, VKWindow owner, intptr_t user_value, int32_t show_command,
                                  int32_t auto_close, QELDialogWorker worker, QELDialogCommandHandler handler);
uintptr_t VIDKIT_API QELDialogSetTimer(QELDialogTimerCallback callback, uint32_t interval_ms);
QELDialogFilter VIDKIT_API QELDialogSetFilter(QELDialogFilter filter);
int32_t VIDKIT_API QELDialogAsk(const char* text, int32_t style);
int32_t VIDKIT_API QELDialogMessage(const char* text, int32_t style);

int32_t VIDKIT_API overwrite(const char* file_name, int32_t message_box);
intptr_t VIDKIT_API CopyData(VKWindow target, uintptr_t sender, uint32_t data_word, uint32_t byte_count,
                             const void* data);

#ifdef __cplusplus
}
#endif
