/* vidkit: the conversion tools' library. One header for every export, callback type and record
   whose field order is part of the interface. Plain C99; on 32-bit Windows every export and
   every callback uses the standard Windows calling convention (__stdcall) and is exported under
   its decorated name (_Name@N). The still-image kit's names are exported undecorated.

   Records handed to the tools are created by their open or create call and zeroed and freed by
   their close call; buffers passed in by the tools stay theirs. Failures are results (null, 0 or
   false); nothing is thrown across the interface. */
#ifndef VIDKIT_VIDKIT_H
#define VIDKIT_VIDKIT_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
#define VIDKIT_API __stdcall
#define VIDKIT_CALLBACK __stdcall
#else
#define VIDKIT_API
#define VIDKIT_CALLBACK
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Severity codes of the message callback. */
enum {
  VIDKIT_PROGRESS = 0,           /* a progress text; a non-zero answer cancels */
  VIDKIT_FIRST_PROGRESS = 1,     /* the first progress text of a run */
  VIDKIT_ERROR = 2,
  VIDKIT_DECLINED_OVERWRITE = 3, /* no text: the user declined to overwrite */
  VIDKIT_WARNING = 4
};

/* Window and module handles (HWND, HINSTANCE). */
typedef void* VidkitWindow;
typedef void* VidkitModule;

/* The tool's message callback: a text and a severity; only the low 8 bits of the answer count. */
typedef uint32_t(VIDKIT_CALLBACK* VidkitMessageCallback)(const char* text, uint32_t severity);

/* ==== Switch, string, path, number and allocation helpers ==== */

/* Blocks of the library's shared allocator: 32-byte aligned. Null for 0 bytes, for 0xFFFFFFFF
   bytes and whenever the memory cannot be had. Blocks pass freely between the library's parts
   and its tools; utilfree ignores null. */
void* VIDKIT_API utilmalloc(uint32_t bytes);
void VIDKIT_API utilfree(void* block);

/* Whether a file may be written: true at once when it cannot be opened for reading, else the
   answer to "File NAME exists, overwrite?" (No by default), asked through StatusAsk or, with the
   message-box flag, in a message box over the dialog frame (or its owner). */
int32_t VIDKIT_API overwrite(const char* file_name, int32_t message_box);
/* Sends WM_COPYDATA {data_word, byte_count, data} to the window with the sender as first
   parameter; the send's result (0 without windows). */
intptr_t VIDKIT_API CopyData(VidkitWindow target, uintptr_t sender, uint32_t data_word, uint32_t byte_count,
                             const void* data);

/* ---- end of the helpers ---- */

/* ==== Bit-level files (QELFile) ==== */

/* ---- end of the bit-level files ---- */

/* ==== Status window, dialog frame and log ==== */

/* The status window: one at a time, on the thread that opened it. Natively (no windows) the
   first line goes to standard error and questions are answered from the terminal, or with their
   default when standard input is not one. The dialog frame runs the worker on its own thread
   while the dialog's message loop runs on the caller's; natively the worker runs on the calling
   thread with no dialog. */
typedef void(VIDKIT_CALLBACK* StatusCancelCallback)(void);
/* The dialog frame's callbacks: the worker (on its own thread) returns the result; the command
   handler answers zero to close the dialog; the filter sees every dialog message first and
   answers nonzero when it handled it; the timer callback gets the dialog. */
typedef intptr_t(VIDKIT_CALLBACK* QELDialogWorker)(intptr_t user_value, VidkitWindow dialog);
typedef int32_t(VIDKIT_CALLBACK* QELDialogCommandHandler)(VidkitWindow dialog, int32_t command);
typedef int32_t(VIDKIT_CALLBACK* QELDialogFilter)(VidkitWindow window, uint32_t message, uintptr_t first,
                                                  intptr_t second);
typedef void(VIDKIT_CALLBACK* QELDialogTimerCallback)(VidkitWindow dialog);

void VIDKIT_API StatusInit(VidkitModule module, VidkitWindow owner, uint8_t never_wait);
int32_t VIDKIT_API StatusOpen(const char* title, const char* second_line, StatusCancelCallback cancel);
void VIDKIT_API StatusSet(const char* text);
int32_t VIDKIT_API StatusCheck(void);
int32_t VIDKIT_API StatusAsk(const char* question, uint8_t default_no);
int32_t VIDKIT_API StatusDoCancel(void);
void VIDKIT_API StatusMessage(const char* text, uint8_t error);
void VIDKIT_API StatusMessageTitle(const char* text, const char* title, uint8_t error);
VidkitWindow VIDKIT_API StatusGetHWND(void);
void VIDKIT_API StatusClose(int32_t wait);
void VIDKIT_API LogString(const char* file_name, const char* text);

intptr_t VIDKIT_API QELDialogInit(VidkitModule module, VidkitWindow owner, intptr_t user_value, int32_t show_command,
                                  int32_t auto_close, QELDialogWorker worker, QELDialogCommandHandler handler);
uintptr_t VIDKIT_API QELDialogSetTimer(QELDialogTimerCallback callback, uint32_t interval_ms);
QELDialogFilter VIDKIT_API QELDialogSetFilter(QELDialogFilter filter);
int32_t VIDKIT_API QELDialogAsk(const char* text, int32_t style);
int32_t VIDKIT_API QELDialogMessage(const char* text, int32_t style);

/* ---- end of the status window and dialogs ---- */

#ifdef __cplusplus
}
#endif

#endif /* VIDKIT_VIDKIT_H */
