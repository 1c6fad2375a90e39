// Every export of vidkit, once. The build generates the .def files of both Windows trees and the
// import library for 32-bit clients from this list, and the export-table test compares the built
// DLL with it. Each entry's prototype is in vidkit/vidkit.h.
//
//   VIDKIT_EXPORT(Name)        standard calling convention; on i686 exported as _Name@N, N being
//                              the argument bytes, computed from the prototype
//   VIDKIT_EXPORT_PLAIN(Name)  the still-image kit's names, exported undecorated
//
// Keep each family's entries in its own section, in the order of the header; every entry ends
// its line with a backslash, so the section's closing comment stays last.

// ==== Switch, string, path, number and allocation helpers ====
#define VIDKIT_EXPORTS_HELPERS(VIDKIT_EXPORT, VIDKIT_EXPORT_PLAIN) \
  VIDKIT_EXPORT(utilmalloc)                                        \
  VIDKIT_EXPORT(utilfree)                                          \
  VIDKIT_EXPORT(overwrite)                                         \
  VIDKIT_EXPORT(CopyData)                                          \
  /* end of the helpers */

// ==== Bit-level files (QELFile) ====
#define VIDKIT_EXPORTS_BIT_FILE(VIDKIT_EXPORT, VIDKIT_EXPORT_PLAIN) \
  /* end of the bit-level files */

// ==== Status window, dialog frame and log ====
#define VIDKIT_EXPORTS_STATUS(VIDKIT_EXPORT, VIDKIT_EXPORT_PLAIN) \
  VIDKIT_EXPORT(StatusInit)                              \
  VIDKIT_EXPORT(StatusOpen)                              \
  VIDKIT_EXPORT(StatusSet)                               \
  VIDKIT_EXPORT(StatusCheck)                             \
  VIDKIT_EXPORT(StatusAsk)                               \
  VIDKIT_EXPORT(StatusDoCancel)                          \
  VIDKIT_EXPORT(StatusMessage)                           \
  VIDKIT_EXPORT(StatusMessageTitle)                      \
  VIDKIT_EXPORT(StatusGetHWND)                           \
  VIDKIT_EXPORT(StatusClose)                             \
  VIDKIT_EXPORT(LogString)                               \
  VIDKIT_EXPORT(QELDialogInit)                           \
  VIDKIT_EXPORT(QELDialogSetTimer)                       \
  VIDKIT_EXPORT(QELDialogSetFilter)                      \
  VIDKIT_EXPORT(QELDialogAsk)                            \
  VIDKIT_EXPORT(QELDialogMessage)                        \
  /* end of the status window and dialogs */

// ==== Every family ====
#define VIDKIT_EXPORTS(VIDKIT_EXPORT, VIDKIT_EXPORT_PLAIN)     \
  VIDKIT_EXPORTS_HELPERS(VIDKIT_EXPORT, VIDKIT_EXPORT_PLAIN)   \
  VIDKIT_EXPORTS_BIT_FILE(VIDKIT_EXPORT, VIDKIT_EXPORT_PLAIN)  \
  VIDKIT_EXPORTS_STATUS(VIDKIT_EXPORT, VIDKIT_EXPORT_PLAIN)
