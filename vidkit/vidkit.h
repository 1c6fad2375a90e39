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

/* The tool's message callback: a text and a severity; only the low 8 bits of the answer count. */
typedef uint32_t(VIDKIT_CALLBACK* VidkitMessageCallback)(const char* text, uint32_t severity);

/* ==== Switch, string, path, number and allocation helpers ==== */

/* Blocks of the library's shared allocator: 32-byte aligned. Null for 0 bytes, for 0xFFFFFFFF
   bytes and whenever the memory cannot be had. Blocks pass freely between the library's parts
   and its tools; utilfree ignores null. */
void* VIDKIT_API utilmalloc(uint32_t bytes);
void VIDKIT_API utilfree(void* block);

/* ---- end of the helpers ---- */

/* ==== Bit-level files (QELFile) ==== */

/* ---- end of the bit-level files ---- */

/* ==== Status window, dialog frame and log ==== */

/* ---- end of the status window and dialogs ---- */

#ifdef __cplusplus
}
#endif

#endif /* VIDKIT_VIDKIT_H */
