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

/* Command-line switches. The line is the tool's own mutable text: a parser that finds its switch
   removes what it consumed in place, so that what is left at the end is what no parser claimed
   (the file names). A switch is '/', a letter and an optional value; give the letter in upper
   case (only a-z of the line fold). Blanks are the bytes 1 to 32. Destinations receive at most
   strlen(line) + 1 bytes (a value is never longer than the line), or the default text. None of
   these calls sends a text. */

/* A bare "/X" (followed by the end, a blank or one of 0x21 to 0x2F): removes the two characters
   and answers 1; 0 when absent (a "/X5" with a value does not count). */
int32_t VIDKIT_API GetSwitch(char* line, char letter);
/* "/Xvalue" (up to a blank or '/'; a quoted value may hold both and loses its quotes, without
   its closing quote it runs to the end): copies the value to destination, removes switch and
   value, answers 1. Absent: copies
   default_text (a null default gives "") and answers 0. */
int32_t VIDKIT_API GetSwitchStr(char* line, char letter, char* destination, const char* default_text);
/* "/Xn" or "/X-n": removes it and answers n (saturated at +-(2^31 - 1)); default_value when
   absent. */
int32_t VIDKIT_API GetSwitchNum(char* line, char letter, int32_t default_value);
/* "/Xfraction" (the forms atofr reads, starting with a digit or '-' and a digit): stores the
   reduced fraction and removes it; stores the defaults when absent. */
void VIDKIT_API GetSwitchFractional(char* line, char letter, int32_t* numerator, int32_t* denominator,
                                   int32_t default_numerator, int32_t default_denominator);
/* Applies every "/-X": each removes every earlier "/X" with its value, then itself; "/-" before a
   blank is removed alone. */
void VIDKIT_API RemoveMinusSwitches(char* line);

/* Takes the first token (up to a blank; a comma after it is taken too and stays at the token's
   end) off the line into destination (at most strlen(line) + 1 bytes), trimmed; an empty line
   gives "". */
void VIDKIT_API GetAndRemoveFirst(char* destination, char* line);
/* As GetAndRemoveFirst, but a token in double quotes is delivered without its quotes (blanks
   included); without a closing quote the rest of the line, opening quote included, is the
   token. */
void VIDKIT_API GetAndRemoveFirstQuoted(char* destination, char* line);
/* Removes leading and trailing blanks in place. */
void VIDKIT_API Trim(char* text);
/* As Trim; a text of blanks only becomes empty. */
void VIDKIT_API TrimAscii(char* text);
/* Removes leading blanks only. */
void VIDKIT_API TrimL(char* text);
/* Trims, then removes a '"' at both ends of a text at least two characters long. */
void VIDKIT_API RemoveQuotes(char* text);
/* The first c in text (a pointer into it), or null; null for c == 0. */
char* VIDKIT_API findchar(const char* text, char c);

/* Numbers. Fractions are reduced, never with a zero denominator; parsed integers saturate at
   +-(2^31 - 1). Frame rates count hundredths of a frame per second. */

/* Divides both terms by their greatest common divisor (on magnitudes, signs kept); nothing when
   either is 0 or a pointer is null. */
void VIDKIT_API GCDNums(int32_t* numerator, int32_t* denominator);
/* Parses an exact fraction ("12", "29.97", "30000/1001", "a;b" combinations) into a reduced
   numerator and denominator; answers the first byte not consumed (a pointer into the caller's
   text). Digits that would push the denominator above 10^9 are consumed and ignored. */
char* VIDKIT_API atofr(const char* text, int32_t* numerator, int32_t* denominator);
/* Decimal text with optional leading blanks and sign; saturates at +-(2^31 - 1); 0 without
   digits. */
int32_t VIDKIT_API atoU32(const char* text);
/* Writes value in decimal as a signed 32-bit number (2^31 and above appear negative); answers
   the terminating NUL. The destination needs 12 bytes. */
char* VIDKIT_API U32toa(char* destination, uint32_t value);
/* Decimal with ',' between groups of three digits ("1,234,567"); answers destination (27 bytes
   at most). */
char* VIDKIT_API CommaNum(char* destination, uint64_t value);
/* A duration in words ("2 minutes 0 seconds", "1 millisecond"); answers destination (40 bytes
   at most). */
char* VIDKIT_API GetElapsedTime(char* destination, uint32_t milliseconds);
/* A rate code to hundredths of a frame per second: 0 gives 0; a positive code is milliseconds per
   frame (100000 / code); -1 to -1500 whole frames per second (x 100); below -1500 already
   hundredths. Nonzero results are at least 5. */
uint32_t VIDKIT_API MakeFrameRate(int32_t rate_code);

/* File names. The Windows build treats ':' and '\' as separators; the POSIX build also '/'. */

/* Trims, then appends '\' ('/' on POSIX) unless the path is empty or already ends in a
   separator; needs room for one more byte. */
void VIDKIT_API AddBackslash(char* path);
/* The last '.' of the name when no separator follows it, else null. */
char* VIDKIT_API HasExtension(const char* name);
/* Rewrites the path to its full form (current drive and directory applied, "." and ".."
   resolved); needs a 256-byte buffer; a full form longer than 255 characters leaves the path as
   given. */
void VIDKIT_API ExpandFileName(char* path);
/* 1 when the path names a directory, else 0; rewrites the path to its full form without the
   trailing separator (256-byte buffer). A nonzero change_directory also makes it the current
   drive and directory (nothing changes when that fails). */
int32_t VIDKIT_API IsDirectory(char* path, int32_t change_directory);
/* Expands the path (256-byte buffer) and rebuilds it from the pieces whose flags are nonzero:
   drive, directory, name, extension (with its '.'). A directory gets "\*.*" and never its name
   back; an empty path is left alone. */
void VIDKIT_API GetFilePieces(char* path, uint8_t keep_drive, uint8_t keep_directory, uint8_t keep_name,
                              uint8_t keep_extension);
/* Expands the path in place (256-byte buffer) and answers its drive letter in upper case ('/'
   on POSIX). */
char VIDKIT_API GetDrive(char* path);
/* directory (as given; pass it through AddBackslash) + an 8.3 name made from the prefix (its
   first 8 characters) and the number; answers destination. */
char* VIDKIT_API GetTempName(char* destination, const char* directory, const char* prefix, uint32_t number);
/* The file's size; 0 when it cannot be opened (or is a directory). */
uint64_t VIDKIT_API qelfilesize(const char* name);
/* 1 when the two names are different files (whole expanded paths compared); 0 after
   StatusMessage("Output filename must be different than the input filename.",
   error) when they are the same. */
int32_t VIDKIT_API CheckForDup(const char* input_name, const char* output_name);

/* A block of the library's shared allocator, 32-byte aligned. Null for 0 bytes, for 0xFFFFFFFF
   bytes and whenever the memory cannot be had. Blocks pass freely between the library's parts
   and its tools. */
void* VIDKIT_API utilmalloc(uint32_t bytes);
/* Returns a block to the shared allocator; null is ignored. */
void VIDKIT_API utilfree(void* block);

/* Whether a file may be written: 1 at once when it cannot be opened for reading, else the
   answer to "File NAME exists, overwrite?" (No by default), asked through StatusAsk or, with the
   message-box flag, in a message box over the dialog frame (or its owner). */
int32_t VIDKIT_API overwrite(const char* file_name, int32_t message_box);
/* Sends WM_COPYDATA {data_word, byte_count, data} to the window with the sender as first
   parameter; the send's result (0 without windows). */
intptr_t VIDKIT_API CopyData(VidkitWindow target, uintptr_t sender, uint32_t data_word, uint32_t byte_count,
                             const void* data);

/* ---- end of the helpers ---- */

/* ==== Bit-level files (QELFile) ==== */

/* A buffered file with 64-bit positions and bit-level reads and writes. Bits are taken from and
   put into each byte starting at its least significant bit; multi-byte values are little-endian.
   The record is read-only for tools. Pointer and handle fields are pointer-sized on x86_64.
   Every call accepts a null or closed file and then does nothing (reads answer 0). No call of
   this family sends a text: failures are results and the write_failed flag. */
typedef struct QELFile {
  void* handle;             /* the system's handle; (void*)-1 once closed */
  uint32_t write_failed;    /* 1 once the system accepted fewer bytes than it was handed */
  char name[260];           /* as given to the open or create call */
  uint8_t* buffer;          /* null until the first read or write needs it */
  uint32_t allocated_size;  /* 0: unbuffered; also what each refill asks for */
  uint32_t limit;           /* read: valid bytes of the last refill; write: room in the buffer */
  uint32_t cursor;          /* read: next unread byte; write: bytes waiting */
  uint64_t system_position; /* where the system's file pointer stands */
  uint64_t cached_size;     /* all ones while unknown */
  uint32_t bit_count;       /* read: bits of bit_byte consumed; write: bits pending */
  uint32_t bit_byte;        /* the partly read or partly written byte */
  uint32_t mode;            /* 0 read, 1 write */
} QELFile;

/* Mode codes of QELFileOpen. */
#define QELFILE_READ_ONLY 250  /* reading only, shared for reading */
#define QELFILE_READ_WRITE 251 /* reading and writing: a write switches the file to write mode */

/* Buffer sizes: a negative size is taken by magnitude, 0 means unbuffered, sizes above 64 MB are
   taken as 64 MB; the buffer is allocated on first use (unbuffered when that fails). */

/* Opens an existing file (shared for reading, sequential hint) in read mode at position 0. Null
   for a null name, a name longer than 259 characters, a mode code other than 250 or 251, no
   memory, or a file that cannot be opened. */
QELFile* VIDKIT_API QELFileOpen(int32_t buffer_size, const char* name, uint32_t mode_code);
/* Creates the file or truncates an existing one, for reading and writing, shared with nobody;
   write mode. Null when it cannot be created or the name is longer than 259 characters. */
QELFile* VIDKIT_API QELFileCreate(int32_t buffer_size, const char* name);
/* As QELFileCreate, but other processes may read the file while it is being written. */
QELFile* VIDKIT_API QELFileCreateWithRead(int32_t buffer_size, const char* name);
/* Flushes without committing, closes and frees. A failed final flush cannot be reported here:
   writers call QELFileFlush and check write_failed before closing. */
void VIDKIT_API QELFileClose(QELFile* file);

/* The bits of the current byte already read (read mode) or pending (write mode), 0 to 7. */
uint32_t VIDKIT_API QELFileBitPos(QELFile* file);
/* The file's size, bytes still in the write buffer included (the system is asked without moving
   the file pointer when the size is not known yet). */
uint64_t VIDKIT_API QELFileSize(QELFile* file);
/* The logical position in bytes (less 1 while bits of a byte are pending in read mode). */
uint64_t VIDKIT_API QELFileGetPos(QELFile* file);
/* Moves to position (writing waiting bytes first in write mode; inside the last refill only the
   cursor moves); pending bits are dropped. Answers the position before. */
uint64_t VIDKIT_API QELFileSetPos(QELFile* file, uint64_t position);
/* 1 in read mode when position lies in the unread bytes of the last refill, else 0. */
uint32_t VIDKIT_API QELFileIsInBuffer(QELFile* file, uint64_t position);
/* 1 when the logical position is at or past the end of the file, else 0. */
uint32_t VIDKIT_API QELFileAtEnd(QELFile* file);
/* Write mode: completes a partial byte with zero bits; read mode: drops the rest of a partly
   read byte. */
void VIDKIT_API QELFileByteAlign(QELFile* file);
/* Byte-aligns, then moves to the next multiple of alignment (0 or 1: the byte); in write mode
   zero bytes are appended past the end; a read-only file is moved to the end at most. */
void VIDKIT_API QELFileAlign(QELFile* file, uint32_t alignment);
/* Completes a partial byte, writes the waiting bytes (write_failed is set when the system takes
   fewer) and, with commit nonzero, asks the system to put its own buffers on the disk. */
void VIDKIT_API QELFileFlush(QELFile* file, uint32_t commit);

/* Reads up to count bytes ignoring the bit state; the bytes read (fewer at the end). */
uint32_t VIDKIT_API QELFileGetNB(QELFile* file, void* destination, uint32_t count);
/* Reads up to count bytes after any partly read byte's remaining bits (bytes are then assembled
   across the bit offset); the bytes read. */
uint32_t VIDKIT_API QELFileGet(QELFile* file, void* destination, uint32_t count);
/* An unsigned byte; 0 at the end. */
uint32_t VIDKIT_API QELFileGet8(QELFile* file);
/* An unsigned little-endian 16-bit value; missing bytes read as 0. */
uint32_t VIDKIT_API QELFileGet16(QELFile* file);
/* An unsigned little-endian 32-bit value; missing bytes read as 0. */
uint32_t VIDKIT_API QELFileGet32(QELFile* file);
/* The next `bits` bits (1 to 32; more as 32, 0 gives 0), the first bit read in bit 0. At the end
   of the file the missing bits are 0. */
uint32_t VIDKIT_API QELFileGetBits(QELFile* file, uint32_t bits);

/* Writes count bytes ignoring the bit state; the bytes accepted. */
uint32_t VIDKIT_API QELFilePutNB(QELFile* file, const void* source, uint32_t count);
/* Writes count bytes after any pending bits (assembled across the bit offset); the bytes
   accepted. A file opened with mode 251 switches to write mode at the logical position. */
uint32_t VIDKIT_API QELFilePut(QELFile* file, const void* source, uint32_t count);
/* Writes the low 8 bits of value. */
void VIDKIT_API QELFilePut8(QELFile* file, uint32_t value);
/* Writes the low 16 bits of value, little-endian. */
void VIDKIT_API QELFilePut16(QELFile* file, uint32_t value);
/* Writes value, little-endian. */
void VIDKIT_API QELFilePut32(QELFile* file, uint32_t value);
/* Writes the low `bits` bits of value (1 to 32; more as 32, 0 writes nothing), bit 0 first. */
void VIDKIT_API QELFilePutBits(QELFile* file, uint32_t value, uint32_t bits);

/* The stored name, copied to destination (260 bytes) when one is given; null when closed. */
char* VIDKIT_API QELFileGetName(QELFile* file, char* destination);
/* Reads a line: up to a line feed, the end, or size - 1 bytes; trailing carriage returns and
   line feeds removed. Answers destination; a size below 2 gives "" and reads nothing. */
char* VIDKIT_API QELFileGetLine(QELFile* file, char* destination, uint32_t size);
/* The high 32 bits of the last-write time (100-nanosecond file time); 0 when closed. */
uint32_t VIDKIT_API QELFileGetTime(QELFile* file);
/* Flushes, then sets the file's times to stamp as the high 32 bits (POSIX: modification and
   access times). */
void VIDKIT_API QELFileSetTime(QELFile* file, uint32_t stamp);

/* Deletes the file: 0 done, 1 no such file (or no such directory on the path), 2 any other
   failure. */
uint32_t VIDKIT_API QELFileErase(const char* name);
/* Renames existing_name to new_name (note the order; an existing new_name is never replaced):
   0 done, 1 no such file or directory, 2 any other failure. */
uint32_t VIDKIT_API QELFileRename(const char* new_name, const char* existing_name);

/* ---- end of the bit-level files ---- */

/* ==== Status window, dialog frame and log ==== */

/* The status window: one at a time, process-wide, on the thread that opened it. Natively (no
   windows) the first line goes to standard error and questions are answered from the terminal,
   or with their default when standard input is not one. The dialog frame runs the worker on its
   own thread while the dialog's message loop runs on the caller's; natively the worker runs on
   the calling thread with no dialog. */

/* The status window's cancel callback, called once when the user confirms a cancel. */
typedef void(VIDKIT_CALLBACK* StatusCancelCallback)(void);
/* The dialog frame's callbacks: the worker (on its own thread) returns the result; the command
   handler answers zero to close the dialog; the filter sees every dialog message first and
   answers nonzero when it handled it; the timer callback gets the dialog. */
typedef intptr_t(VIDKIT_CALLBACK* QELDialogWorker)(intptr_t user_value, VidkitWindow dialog);
typedef int32_t(VIDKIT_CALLBACK* QELDialogCommandHandler)(VidkitWindow dialog, int32_t command);
typedef int32_t(VIDKIT_CALLBACK* QELDialogFilter)(VidkitWindow window, uint32_t message, uintptr_t first,
                                                  intptr_t second);
typedef void(VIDKIT_CALLBACK* QELDialogTimerCallback)(VidkitWindow dialog);

/* Stores the module (its icon 101 and class), the owner window (told of minimise and restore and
   sent the closing report) and the never-wait flag (StatusClose never waits for "&Done"). */
void VIDKIT_API StatusInit(VidkitModule module, VidkitWindow owner, uint8_t never_wait);
/* Creates the hidden status window with the title, the second line and a "&Cancel" button; the
   first line is "Loading...". 1, or 0 when the window cannot be made or one is already open. */
int32_t VIDKIT_API StatusOpen(const char* title, const char* second_line, StatusCancelCallback cancel);
/* Shows the window if needed and makes text (255 characters at most) the first line; nothing
   before StatusOpen. */
void VIDKIT_API StatusSet(const char* text);
/* Dispatches pending messages; nonzero when a quit message arrived (it is posted again). */
int32_t VIDKIT_API StatusCheck(void);
/* A yes/no question over the status window (default No when default_no is nonzero); the first
   line shows the question with " Yes." or " No." appended. 1 for yes. */
int32_t VIDKIT_API StatusAsk(const char* question, uint8_t default_no);
/* The Cancel button's request: asks "Do you want to cancel?" (default No) unless already
   cancelled; on yes sets the cancelled flag and calls the cancel callback. The cancelled flag. */
int32_t VIDKIT_API StatusDoCancel(void);
/* A message box titled with the status window's title; an error icon when error is nonzero,
   else an information icon. */
void VIDKIT_API StatusMessage(const char* text, uint8_t error);
/* As StatusMessage with the given title. */
void VIDKIT_API StatusMessageTitle(const char* text, const char* title, uint8_t error);
/* The status window when it exists and is visible, else the owner window (null natively). */
VidkitWindow VIDKIT_API StatusGetHWND(void);
/* Sends the owner WM_COPYDATA {0x1234, length + 1, "TITLE - SECOND\r\n  FIRST"}; then, with
   wait nonzero on a visible window and without never-wait, turns Cancel into "&Done" and waits
   for it; closes the window. Nothing when no window is open. */
void VIDKIT_API StatusClose(int32_t wait);
/* Appends text (without its terminator) to the file, creating it when needed; failures are
   silent. */
void VIDKIT_API LogString(const char* file_name, const char* text);
/* For tools run from a terminal: nonzero sends the status texts, questions and message boxes of
   every later call (overwrite and CheckForDup included) to the console, as native builds always
   do: texts on standard error, answers from the terminal, or the default answer when standard
   input is not one; 0 goes back to the platform's own windows. */
void VIDKIT_API StatusUseConsole(uint8_t use_console);

/* Runs worker(user_value, dialog) on a thread of its own while this thread runs the modeless
   dialog made from the module's template "QELDialog" (class "QELClass", icon "Zerva"), placed over
   the owner and shown with show_command; handler gets the dialog's commands (2 for Close before
   the worker ended). A worker result of 0 leaves the dialog open with "&Done" and the title
   "TITLE - Done!", nonzero closes it (and auto_close always does). Answers the worker's result
   after the dialog is gone; 0 after the message box "Couldn't create window." when the dialog
   cannot be made. Natively the worker runs on the calling thread with a null dialog. */
intptr_t VIDKIT_API QELDialogInit(VidkitModule module, VidkitWindow owner, intptr_t user_value, int32_t show_command,
                                  int32_t auto_close, QELDialogWorker worker, QELDialogCommandHandler handler);
/* Calls callback(dialog) every interval_ms through timer 1 of the dialog; the platform's result,
   0 without a dialog (nothing started). */
uintptr_t VIDKIT_API QELDialogSetTimer(QELDialogTimerCallback callback, uint32_t interval_ms);
/* Sets the filter that sees every dialog message first (null removes it); answers the filter
   given. */
QELDialogFilter VIDKIT_API QELDialogSetFilter(QELDialogFilter filter);
/* A question over the dialog, titled with its title. style: QELDIALOG_WITH_CANCEL adds Cancel;
   the low five bits choose the default button (0 the second, 2 the third, else the first).
   1 yes, 0 no, 2 cancel. */
int32_t VIDKIT_API QELDialogAsk(const char* text, int32_t style);
/* A message over the dialog: OK, or OK and Cancel with QELDIALOG_WITH_CANCEL (low bits 2: Cancel
   the default). 0 for OK, 2 otherwise. */
int32_t VIDKIT_API QELDialogMessage(const char* text, int32_t style);

/* Style bits of QELDialogAsk and QELDialogMessage. */
#define QELDIALOG_WITH_CANCEL 0x20
#define QELDIALOG_DEFAULT_MASK 0x1F

/* ---- end of the status window and dialogs ---- */

/* ==== The decoder build: processor features and the clock ==== */

/* Processor feature bits of the feature word. */
#define VIDKIT_CPU_MMX 0x00000001u
#define VIDKIT_CPU_3DNOW 0x00000002u
#define VIDKIT_CPU_SSE 0x00000004u
#define VIDKIT_CPU_SSE2 0x00000008u
#define VIDKIT_CPU_SSSE3 0x00000010u
#define VIDKIT_CPU_SSE41 0x00000020u
#define VIDKIT_CPU_AVX2 0x00000040u
#define VIDKIT_CPU_DETECTED 0x80000000u /* always set in a feature word */

/* Restricts the routines the decoder and the frame copy may use. The enabled word starts as the
   detected one; a call makes it (enabled | (enable & detected)) & ~(disable & detected) and
   answers it, with bit 31 set: a feature the processor lacks is never enabled, and a feature in
   both masks ends disabled. Both masks 0 answer the word unchanged. The vector frame-copy
   routines need MMX enabled as well as their own bit, so disabling MMX selects the plain ones. */
uint32_t VIDKIT_API ZervaControlPlatformFeatures(uint32_t enable, uint32_t disable);

/* The millisecond clock: monotonic, unsigned 32-bit, counted from its first reading. */
uint32_t VIDKIT_API QELTimerRead(void);

/* ---- end of the decoder build ---- */

/* ==== Still-image kit ==== */

/* A kit image: rows bottom-up (the first row in memory is the picture's bottom row), each
   row_bytes long, padded to 4 bytes. Bits 1, 4 and 8 index the palette; 24 is blue, green, red;
   an alpha image is 8 bits, one byte of opacity per pixel, with no palette. Palette entries are
   blue, green, red, 0. The pixel block comes from utilmalloc; allocimage fills every field,
   freeimage releases the block and zeroes the record. */
typedef struct KitImage {
  int32_t width;  /* pixels */
  int32_t height;  /* rows */
  int32_t bits;  /* 1, 4, 8 or 24 */
  int32_t row_bytes;  /* bytes per row, a multiple of 4 */
  int32_t colors_used; /* palette entries in use, 0 for 24 bits */
  uint8_t palette[256][4];  /* blue, green, red, 0 */
  uint8_t* pixels;  /* height x row_bytes, bottom row first */
} KitImage;

/* What the information calls report. Fields that do not apply to a format are 0. */
typedef struct KitImageInfo {
  int32_t width;  /* pixels */
  int32_t height;  /* rows */
  int32_t bits;        /* the depth the loader delivers: 1, 4, 8 or 24 */
  int32_t colors_used; /* entries of the palette below */
  uint8_t palette[256][4];  /* blue, green, red, 0 */
  int32_t pictures;    /* GIF: the number of pictures; 1 for every other format */
  int32_t tiff_bits_per_sample;  /* TIFF tag 258 (the first sample's) */
  int32_t tiff_samples_per_pixel;  /* TIFF tag 277 */
  int32_t tiff_photometric;  /* TIFF tag 262 */
  int32_t tiff_extra_samples;  /* the number of values of TIFF tag 338 */
  int32_t tga_alpha_bits; /* the alpha bits of a TGA's descriptor */
} KitImageInfo;

/* Results of the kit's calls. */
enum {
  KIT_OK = 0,
  KIT_NO_FILE = -1,        /* the file cannot be opened or created */
  KIT_NOT_THIS_FORMAT = -2,
  KIT_UNSUPPORTED = -3,    /* a variant of the format the kit does not read or write */
  KIT_TOO_LARGE = -4,      /* above 32768 x 32768 pixels or 2^31 bytes */
  KIT_NO_MEMORY = -5,
  KIT_READ_ERROR = -6,     /* a truncated or damaged file: what was read is in the image */
  KIT_WRITE_ERROR = -7,
  KIT_BAD_IMAGE = -8       /* an image argument whose depth or size the call cannot take */
};

/* A device context (HDC) for viewimage. */
typedef void* VidkitDeviceContext;

/* Images. allocimage allocates a zeroed image of the asked size and depth (1, 4, 8 or 24 bits;
   1 to 32768 pixels a side, at most 2^31 bytes of pixels), with colors_used 2^bits for indexed
   depths and a zero palette; on failure the record is zeroed. freeimage accepts a zeroed record. */
int32_t VIDKIT_API allocimage(KitImage* image, int32_t width, int32_t height, int32_t bits);
/* Releases the pixel block and zeroes the record; a zeroed record or null is accepted. */
void VIDKIT_API freeimage(KitImage* image);
/* Draws the image with StretchDIBits, its top-left corner at x, y of the device context, scaled
   to width x height (0 or less: the image's own size). Answers KIT_WRITE_ERROR when the system
   draws nothing, and KIT_UNSUPPORTED where there is no GDI (the native build). */
int32_t VIDKIT_API viewimage(VidkitDeviceContext device_context, int32_t x, int32_t y, int32_t width,
                             int32_t height, const KitImage* image);

/* Information calls fill *info from the file's headers (and, for PCX, the palette at its end).
   A picture above 32768 pixels a side or 2^31 bytes still has its fields filled, and answers
   KIT_TOO_LARGE.

   Loaders read a file into an image the caller allocated (allocimage) at a depth that can hold
   the picture: an indexed picture (1, 4 or 8 bits, as the information call reports) loads into
   an image of at least its depth, its indices kept and its palette copied (colors_used set), or
   into a 24-bit image through its palette; a true-colour picture needs a 24-bit image (else
   KIT_BAD_IMAGE). The picture's top-left corner goes to the image's top-left corner: what lies
   beyond the image is dropped, image pixels beyond the picture keep their values. A truncated or
   damaged file leaves the rest of the picture 0 (black) and answers KIT_READ_ERROR with what was
   read in the image.

   Savers write the whole image and replace an existing file. */

/* BMP: Windows headers of every version and OS/2 (core) headers; 1, 4, 8 bits with palettes,
   16 bits (5-5-5 or bit fields), 24 and 32 bits (both delivered as 24), RLE8 and RLE4, rows
   bottom-up or top-down. savebmp writes 8-bit (colors_used palette entries, 256 when 0) and
   24-bit images uncompressed with a 40-byte header. */
/* BMP: the header's facts into *info; KIT_OK or a KIT_* failure. */
int32_t VIDKIT_API bmpinfo(const char* file_name, KitImageInfo* info);
/* BMP: the picture into the caller's image (see the loaders above). */
int32_t VIDKIT_API loadbmp(const char* file_name, KitImage* image);
/* BMP: writes the image, replacing an existing file; KIT_WRITE_ERROR when the file cannot be
   written, KIT_BAD_IMAGE for a depth the format does not take. */
int32_t VIDKIT_API savebmp(const char* file_name, const KitImage* image);

/* PCX: versions 0 to 5, run-length or plain lines; 1 bit (black and white), 1 bit in 2 to 4
   planes and 4 bits in one plane (delivered as 4 bits: the header's 16-colour palette, or the
   standard EGA one for versions 0 and 3 or an empty header palette), 8 bits with the 256-colour
   palette at the end (a grey ramp without it), 8 bits in 3 or 4 planes (delivered as 24).
   savepcx writes 8-bit images: version 5, run-length lines, the 256-colour palette at the end. */
/* PCX: the header's facts into *info; KIT_OK or a KIT_* failure. */
int32_t VIDKIT_API pcxinfo(const char* file_name, KitImageInfo* info);
/* PCX: the picture into the caller's image (see the loaders above). */
int32_t VIDKIT_API loadpcx(const char* file_name, KitImage* image);
/* PCX: writes the image, replacing an existing file; KIT_WRITE_ERROR when the file cannot be
   written, KIT_BAD_IMAGE for a depth the format does not take. */
int32_t VIDKIT_API savepcx(const char* file_name, const KitImage* image);

/* TGA: types 1 and 9 (8-bit indices into a colour map of 15, 16, 24 or 32-bit entries), 2 and
   10 (15, 16, 24 or 32-bit pixels, delivered as 24), 3 and 11 (8-bit grey, or 16-bit grey and
   alpha, delivered as 8 bits with a grey palette); any origin. info->tga_alpha_bits holds the
   descriptor's alpha bits. loadtgawithalpha also fills an 8-bit alpha image placed like the
   picture: from 32-bit pixels and 16-bit grey ones when the descriptor gives them alpha bits,
   0 or 255 from 16-bit pixels with an alpha bit, 255 elsewhere; its colors_used becomes 0.
   savetga writes a 24-bit image; option 1 (the only one) is an uncompressed true-colour file
   (type 2) with rows bottom-up. */
/* TGA: the header's facts (and tga_alpha_bits) into *info. */
int32_t VIDKIT_API tgainfo(const char* file_name, KitImageInfo* info);
/* TGA: the picture into the caller's image. */
int32_t VIDKIT_API loadtga(const char* file_name, KitImage* image);
/* TGA: the picture and its 8-bit alpha image (allocated by the caller at the picture's size). */
int32_t VIDKIT_API loadtgawithalpha(const char* file_name, KitImage* image, KitImage* alpha);
/* TGA: a 24-bit image with option 1 (KIT_UNSUPPORTED for other options, KIT_BAD_IMAGE for other
   depths). */
int32_t VIDKIT_API savetga(const char* file_name, const KitImage* image, int32_t option);

/* Conversions between images of any size: the common top-left area is converted, the rest of
   the destination is left as it is. convertpaltorgb expands a 1, 4 or 8-bit image through its
   palette into a 24-bit one. */
int32_t VIDKIT_API convertpaltorgb(const KitImage* source, KitImage* destination);
/* convertrgbtopal turns a 24-bit image into an 8-bit one: a palette of at most `colors` (1 to
   256) colours reduced from the picture as the frame reader's palette analysis reduces colours,
   with no entry reserved, and every pixel mapped to its nearest palette colour. colors_used is
   the number of colours made (fewer when the picture has fewer); the other entries are 0. */
int32_t VIDKIT_API convertrgbtopal(int32_t colors, const KitImage* source, KitImage* destination);

/* -- PNG, JPEG, GIF and TIFF --
   QELVICInit prepares these four once per process: on Windows it creates the imaging
   component's factory (initialising COM for the calling thread when it is not yet; a thread
   that already has a single-threaded apartment keeps it); natively there is nothing to do. Any
   number of calls; the loads, saves and information calls make it themselves. KIT_OK, or
   KIT_UNSUPPORTED when the imaging component cannot be started.

   Information calls fill every field of `info` they know (the rest 0): a palette or grey
   picture reports 8 bits and its palette (grey pictures a grey palette of 2^bits entries, at
   most 256), any other picture 24 bits. gifinfo counts the pictures of the file; tiffinfo
   reports the first directory's bits per sample, samples per pixel, photometric interpretation
   and number of extra samples, also for a picture the loader refuses (its result then says why).

   Loaders write the picture into an image the caller allocated (allocimage), normally of the
   size and depth the information call reported: picture row 0 (the top) becomes the image's top
   row; a larger image keeps its other pixels, a smaller one takes what fits. An 8-bit image
   takes palette and grey pictures (its palette and colours used become the picture's); a 24-bit
   image takes every picture (palette pictures expanded). Samples of 16 bits keep their high
   byte; alpha channels are dropped. A truncated file leaves the rest of the picture black and
   answers KIT_READ_ERROR. GIF: the first picture on a canvas of the logical screen's size,
   filled with the background index where the picture does not cover it, transparency not
   applied. JPEG: grey pictures as 8 bits with a grey palette, colour and CMYK ones as 24 bits.
   TIFF: the first directory.

   Savers take images of 1, 4, 8 or 24 bits (KIT_BAD_IMAGE otherwise). savepng: 8-bit palette
   (images of 8 bits and less) or 24-bit colour; options 0 not interlaced, 1 interlaced. savejpg:
   24 bits, images of 8 bits and less expanded through their palette; quality 1 to 100 (values
   outside are clamped). savegif: images of 8 bits and less only. savetif: 8-bit palette or
   24-bit colour; options 0 uncompressed, 1 LZW. Other option values: KIT_UNSUPPORTED. */
int32_t VIDKIT_API QELVICInit(void);

/* PNG: the facts of the file into *info; KIT_OK or a KIT_* failure. */
int32_t VIDKIT_API pnginfo(const char* file_name, KitImageInfo* info);
/* PNG: the picture into the caller's image. */
int32_t VIDKIT_API loadpng(const char* file_name, KitImage* image);
/* PNG: writes the image, replacing an existing file (see the savers above). */
int32_t VIDKIT_API savepng(const char* file_name, const KitImage* image, int32_t options);
/* JPEG: the facts of the file into *info; KIT_OK or a KIT_* failure. */
int32_t VIDKIT_API jpeginfo(const char* file_name, KitImageInfo* info);
/* JPEG: the picture into the caller's image. */
int32_t VIDKIT_API loadjpg(const char* file_name, KitImage* image);
/* JPEG: writes the image, replacing an existing file (see the savers above). */
int32_t VIDKIT_API savejpg(const char* file_name, const KitImage* image, int32_t quality);
/* GIF: the facts of the file into *info; KIT_OK or a KIT_* failure. */
int32_t VIDKIT_API gifinfo(const char* file_name, KitImageInfo* info);
/* GIF: the picture into the caller's image. */
int32_t VIDKIT_API loadgif(const char* file_name, KitImage* image);
/* GIF: writes the image, replacing an existing file (see the savers above). */
int32_t VIDKIT_API savegif(const char* file_name, const KitImage* image);
/* TIFF: the first directory's facts and tags into *info. */
int32_t VIDKIT_API tiffinfo(const char* file_name, KitImageInfo* info);
/* TIFF: the first directory's picture into the caller's image. */
int32_t VIDKIT_API loadtif(const char* file_name, KitImage* image);
/* 8-bit samples of RGB plus an extra sample (4 samples, photometric 2), or grey plus an extra
   sample (2 samples, photometric 0 or 1): the colour into a 24-bit image (grey expanded), the
   extra sample into an 8-bit alpha image, both placed like the loaders above (tiffinfo reports
   such a grey picture as 24 bits). Other TIFFs: KIT_UNSUPPORTED. Under Wine the imaging
   component cannot decode grey plus alpha with min-is-white levels: tiffinfo then fails. */
int32_t VIDKIT_API loadtifwithalpha(const char* file_name, KitImage* image, KitImage* alpha);
/* TIFF: writes the image (options 0 uncompressed, 1 LZW), replacing an existing file. */
int32_t VIDKIT_API savetif(const char* file_name, const KitImage* image, int32_t options);

/* ---- end of the still-image kit ---- */

/* ==== AVI layer ==== */

/* Starts the AVI layer once per process, as the frame reader, the sound reader and the frame
   writer do on their first use; on Windows it also starts the platform's AVI file functions
   (AVIFileInit) for tools that call them themselves. Any number of calls, from any thread. */
void VIDKIT_API QELAVIInit(void);

/* ---- end of the AVI layer ---- */

/* ==== Frame reader (GFile) ==== */

/* Format codes of GFile.format_code. */
enum {
  GFILE_BMP = 3,
  GFILE_GIF = 4, /* a single picture */
  GFILE_TIF = 5,
  GFILE_JPEG = 6,
  GFILE_TGA = 7,
  GFILE_PNG = 8,
  GFILE_PCX = 9,
  GFILE_AVI = 32,
  GFILE_QUICKTIME = 33,
  GFILE_DIRECTSHOW = 34,
  GFILE_FLIC = 128,
  GFILE_SKARN = 129,
  GFILE_RAW = 130,
  GFILE_ZERVA = 131,
  GFILE_RLA = 132,
  GFILE_LIST = 256, /* a list file or a numbered sequence */
  GFILE_SOUND_ONLY = 512 /* blank pictures */
};

/* GFileOpen's flags. */
#define GFILE_PALETTE_MODE_MASK 0x0007u /* 0 true colour; else palette mode + 1 */
#define GFILE_TRUE_COLOUR 0x0000u       /* 32-bit frames */
#define GFILE_PALETTE_MODE(mode) ((uint32_t)(mode) + 1u) /* 8-bit frames, palette mode 0 to 2 */
#define GFILE_KEEP_ALPHA 0x0100u
#define GFILE_HALVE_HEIGHT 0x0200u
#define GFILE_HALVE_WIDTH 0x0400u
#define GFILE_FIELD_1 0x0800u
#define GFILE_FIELD_2 0x1000u
#define GFILE_FIELD_MIX 0x2000u
#define GFILE_TRIANGLE_FILTER 0x4000u
#define GFILE_BOX_FILTER 0x8000u

/* The frame reader's record. The fields tools read come first; the reader's working state lies
   behind `private_state`. Read-only for tools. */
typedef struct GFile {
  char name[128];        /* the input opened (with any extension detection appended), cut to fit */
  char format_text[128]; /* "AVI", "Zerva", "List", ...; empty for raw frame files */
  uint32_t true_colour_output; /* 1: 32-bit frames; 0: 8-bit indices with output_palette */
  uint32_t keep_alpha;  /* 1: 32-bit frames keep the source's fourth byte */
  uint32_t format_code;  /* GFILE_* */
  int32_t frame_width;   /* the frame window: the delivered frame */
  uint32_t frame_height;  /* rows of the delivered frame */
  uint32_t source_width;  /* the input pictures, pixels */
  uint32_t source_height;  /* pixels */
  uint32_t has_sound;  /* 1 when the input also carries sound */
  uint32_t has_alpha;  /* 1 when the input carries an alpha channel */
  uint32_t open_flags;   /* normalised: filter, keep alpha, field mode, palette mode + 1 */
  int32_t frame_rate_code; /* minus the output frame time in 10-microsecond units */
  int32_t output_rate_numerator, output_rate_denominator;  /* frames per second delivered */
  int32_t input_rate_numerator, input_rate_denominator;  /* the rate the source is taken to play at */
  int32_t file_rate_numerator, file_rate_denominator;  /* the source's own rate, reduced */
  uint32_t source_frame_count; /* source frames in the range */
  uint32_t source_frames_read;  /* source frames read since the open or reset */
  uint32_t output_frame_count; /* frames GFileGet delivers, at least 1 */
  uint32_t output_frames_delivered;  /* output frames delivered so far */
  uint32_t scaled_width, scaled_height;  /* the picture after scaling, before the frame window */
  int32_t requested_width, requested_height; /* the width and height codes as given */
  void* resamplers[2];  /* the reader's own: horizontal and vertical */
  uint32_t filter_kind;  /* 0 cubic, 1 triangle, 2 box */
  uint8_t* work_buffers[2];  /* the reader's own */
  const uint8_t* picture_start; /* first row of the current source picture */
  uint32_t source_bits;  /* 8, 16, 24 or 32; 32 once the picture is resized */
  uint32_t current_bits;  /* depth of the picture in work */
  uint32_t bits_before_scaling;  /* depth of the source picture before the chain */
  uint8_t* output_buffer;  /* the delivered frame: frame_height rows of output_pitch bytes */
  uint32_t output_pitch; /* frame width rounded up to 4, times 4 for 32-bit frames */
  uint32_t frame_data_size; /* stored bytes of the source frame just read */
  uint64_t file_size;    /* lists: the sum over the entries */
  uint32_t total_frames; /* source frames before the range */
  uint8_t output_palette[256][3]; /* red, green, blue */
  void* private_state;   /* the reader's own */
} GFile;

/* Opens any picture input (see the guide for the detection order). flags: GFILE_* (palette mode
   + 1 in the low three bits, 0 for 32-bit frames). Rates must be positive: 0 in either part
   takes the file's (input) or the input rate (output); a negative part is ignored with "Ignoring
   a frame rate that is not positive." (4); a file without a valid rate plays at 15/1 with "The
   input has no valid frame rate; 15 frames per second is used." (4). Width and height codes: 0
   the source size, n pixels, -1 keep the aspect, -2 .. -1000 times, below -1000 (code + 1000) /
   1000 of the size. x, y place the frame window (frame_width x frame_height, 0: the scaled size)
   on the scaled picture. Frames are numbered from 1; 0 for the first and last frame means the
   whole source. The palette arguments are the palette analysis's (frames_to_analyse 0: 65536);
   status_prefix heads the progress texts ("Processing" when null). Null after "Error opening:
   %s", "No files in the list file.", "List file line too long: %s", "List files nested too
   deeply.", "The scaled picture is too large." or "Out of memory" (2). May also warn about an
   AVI above 2 GB and send the skipping texts "Skipping frame %li..." (1, then 0). */
GFile* VIDKIT_API GFileOpen(const char* name, uint32_t flags, int32_t input_rate_numerator,
                            int32_t input_rate_denominator, int32_t output_rate_numerator,
                            int32_t output_rate_denominator, int32_t width_code, int32_t height_code, int32_t x,
                            int32_t y, int32_t frame_width, int32_t frame_height, int32_t first_frame,
                            int32_t last_frame, int32_t frames_to_analyse, int32_t first_palette_index,
                            int32_t palette_colour_count, int32_t alternation_step, int32_t reserve_mode,
                            int32_t pack_mode, const char* palette_file_name, const char* status_prefix,
                            VidkitMessageCallback callback);
/* Delivers the next frame into output_buffer (frame_height rows of output_pitch bytes: 4 bytes
   blue, green, red, alpha or 1 palette index each, top row first) and, for 8-bit output, its
   palette into output_palette. Sends "PREFIX frame N of M..." (0) and answers 0 when the callback
   answers it nonzero, or after "Error opening palette graphics file." (2). Softening: low half
   horizontal, high half vertical, in 1/256 percent; contrast 0 to 128; brightness in percent;
   gamma 1.0 and the others 0 leave pixels unchanged. A decoder crash is reported once per kind
   (the kind's "...crashed while reading this ... file" text, 4) and the previous picture is
   delivered again. After the last frame the last picture is delivered again. */
int32_t VIDKIT_API GFileGet(GFile* file, int32_t median, uint32_t softening, int32_t contrast, int32_t brightness,
                            float gamma, int32_t threshold);
/* Rewinds to the first frame of the range; the next GFileGet delivers it again. */
void VIDKIT_API GFileReset(GFile* file);
/* Releases every reader and buffer, zeroes and frees the record; null is ignored. */
void VIDKIT_API GFileClose(GFile* file);
/* The palette analysis on a second reader of the same input: the number of frames analysed,
   0x10000 when the source ended, 0 when the caller cancelled. */
int32_t VIDKIT_API GFileBestPalette(GFile* reader, uint8_t* palette, const uint8_t* previous_frame,
                                    int32_t visible_width, int32_t visible_height, int32_t row_step,
                                    int32_t left_offset, int32_t top_offset, int32_t right_overhang,
                                    int32_t bottom_overhang, int32_t median, uint32_t softening, int32_t contrast,
                                    int32_t brightness, float gamma, int32_t threshold);
/* Takes the frame reader's switches out of the command line; every pointer may be null. The
   palette file name receives at most strlen(line) + 1 bytes. */
void VIDKIT_API GFileCommandLine(char* line, uint32_t* flags, int32_t* input_rate_numerator,
                                 int32_t* input_rate_denominator, int32_t* output_rate_numerator,
                                 int32_t* output_rate_denominator, int32_t* median, uint32_t* softening,
                                 int32_t* contrast, int32_t* brightness, float* gamma, int32_t* threshold,
                                 int32_t* width_code, int32_t* height_code, int32_t* x, int32_t* y,
                                 int32_t* frame_width, int32_t* frame_height, int32_t* first_frame,
                                 int32_t* last_frame, int32_t* frames_to_analyse, int32_t* first_palette_index,
                                 int32_t* palette_colour_count, int32_t* alternation_step, int32_t* reserve_mode,
                                 int32_t* pack_mode, char* palette_file_name);

#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86)) && !defined(__cplusplus)
_Static_assert(offsetof(GFile, true_colour_output) == 256, "GFile layout");
_Static_assert(offsetof(GFile, resamplers) == 356, "GFile layout");
_Static_assert(offsetof(GFile, file_size) == 408, "GFile layout");
_Static_assert(offsetof(GFile, output_palette) == 420, "GFile layout");
#endif

/* ---- end of the frame reader ---- */

/* ==== Huffman tree encoder ==== */

/* Writes the byte trees (8-bit symbols) and big trees (16-bit symbols, with a low-byte and a
   high-byte sub-tree and three escape values standing for the three most recent values) that
   Skarn movies and compressed sound carry, and then the symbols' codes, least significant bit
   first, to a QELFile. Use: HuffOpen; HuffInitStats; HuffAddStat for every symbol in coding
   order (HuffInitLasts wherever the decoder resets its recent values, e.g. each frame);
   HuffSetOutput; HuffStartEncode writes the tree; then the same symbols again with HuffEncode
   (and HuffInitLasts at the same points). Statistics are gathered again before the next tree:
   HuffStartEncode turns the counts into codes in place. The record is read-only for tools. */
typedef struct HuffEncoder {
  uint32_t symbols_written;   /* +1 per HuffEncode of a byte encoder, +2 of a word encoder */
  uint32_t bits_written;      /* code bits written by HuffEncode since the tree */
  QELFile* output;  /* where trees and codes go */
  struct HuffEncoder* low;    /* a word encoder's sub-encoders for the low and the high bytes */
  struct HuffEncoder* high;   /* of its leaf values; null in a byte encoder */
  uint32_t recent[3];         /* the last three distinct symbols, as the decoder keeps them */
  uint32_t escapes[3];        /* while gathering: hits of each recent value; then the escapes */
  uint32_t* codes;            /* per symbol: its count while gathering, then its code */
  uint8_t* lengths;           /* per symbol: its code length; 255 for a symbol without a code */
  uint8_t has_statistics;  /* 1 once HuffAddStat counted a symbol */
  uint8_t too_deep;           /* a code would have been longer than 30 bits */
  uint8_t uncoded_symbol;     /* HuffEncode was given a symbol without a code (nothing written) */
} HuffEncoder;

/* A byte encoder (byte_mode nonzero) or a word encoder with its two sub-encoders; null when
   memory runs out. */
HuffEncoder* VIDKIT_API HuffOpen(int32_t byte_mode);
/* The output of the encoder and of its sub-encoders. */
void VIDKIT_API HuffSetOutput(HuffEncoder* encoder, QELFile* output);
/* Clears the counts, the recent values and their hits; 0. */
int32_t VIDKIT_API HuffInitStats(HuffEncoder* encoder);
/* Sets the three recent values to 0, as the decoder does at the start of each frame; 0. */
int32_t VIDKIT_API HuffInitLasts(HuffEncoder* encoder);
/* Counts one symbol: the low 8 bits for a byte encoder, the low 16 bits for a word encoder. */
void VIDKIT_API HuffAddStat(HuffEncoder* encoder, uint32_t symbol);
/* Writes the tree and fixes the codes. Answers the memory the decoder needs for the tree: 12
   without statistics (an absent tree, the single bit 0), 20 for a single leaf, else 8 x leaves
   + 8; -1 when a code would exceed 30 bits (the output holds a partial tree and must be
   discarded), when a word encoder finds no free value for its escapes (nothing written) or when
   memory runs out (nothing written). One tree is built at a time in the process: a second
   thread waits. */
int32_t VIDKIT_API HuffStartEncode(HuffEncoder* encoder);
/* Writes the symbol's code, or an escape's standing for it. A symbol without a code writes
   nothing and sets uncoded_symbol. */
void VIDKIT_API HuffEncode(HuffEncoder* encoder, uint32_t symbol);
/* Closes the sub-encoders and releases the encoder; null is ignored. */
void VIDKIT_API HuffClose(HuffEncoder* encoder);

/* ---- end of the Huffman tree encoder ---- */

/* ==== FLIC reader (QELFlic) ==== */

/* Reads 8-bit FLIC animations (".flc" and the older ".fli") frame by frame into the caller's
   buffer of row_step x buffer_height bytes, keeping the current palette. After the last frame the
   next read starts again at the first. Stores never leave the width x height picture; the
   row-step margins and the lines below the height read 0. The record is read-only for tools. */
typedef struct QELFlic {
  uint32_t file_size;          /* the header's */
  uint32_t row_step;           /* width rounded up to a multiple of 4 */
  uint32_t buffer_height;      /* height rounded up to a multiple of 4 */
  uint32_t frame_count;  /* frames of one pass (without the closing frame) */
  int32_t frame_time_code;     /* minus the frame time in 10-microsecond units */
  uint32_t width;  /* pixels */
  uint32_t height;  /* pixels */
  QELFile* file;               /* read with a 64000-byte buffer */
  uint32_t current_frame;      /* frames decoded since the start of the pass */
  uint32_t frame_data_size;    /* bytes of the last frame chunk after its 16-byte header */
  uint32_t first_frame_offset;  /* file position of the first frame chunk */
  uint8_t palette[768];        /* red, green, blue */
} QELFlic;

/* Tries the name, or without an extension the name with ".flc", then with ".fli". Null for a
   missing file, a short header, an unknown type, a size of 0 or above 8192, or a ".flc" of a depth
   other than 8. A frame count of 0 opens (every read then decodes the first frame). */
QELFlic* VIDKIT_API QELFlicOpen(const char* name);
/* Decodes the next frame: 0 after a failed read, 2 when the frame changed the palette, else 1. */
uint32_t VIDKIT_API QELFlicGetNext(QELFlic* flic, uint8_t* buffer);
/* Decodes until `frame` frames of the pass are done (0: before the first frame; at most the frame
   count), rewinding when the reader is at or past it: 0 when a frame failed, 2 when any decoded
   frame changed the palette, else 1. */
uint32_t VIDKIT_API QELFlicGoto(QELFlic* flic, uint32_t frame, uint8_t* buffer);
/* The current palette: 768 bytes red, green, blue (8 bits each), inside the record. */
uint8_t* VIDKIT_API QELFlicGetPalette(QELFlic* flic);
/* The name that opened; copied to the destination (260 bytes) when one is given. */
char* VIDKIT_API QELFlicGetName(QELFlic* flic, char* destination);
/* Closes the file and frees the record; null is ignored. */
void VIDKIT_API QELFlicClose(QELFlic* flic);

#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86)) && !defined(__cplusplus)
_Static_assert(offsetof(QELFlic, file) == 28, "QELFlic layout");
_Static_assert(offsetof(QELFlic, first_frame_offset) == 40, "QELFlic layout");
_Static_assert(offsetof(QELFlic, palette) == 44, "QELFlic layout");
#endif

/* ---- end of the FLIC reader ---- */

/* ==== FLIC writer (QELOFlic) ==== */

/* Writes 8-bit frames with their palettes as an ".flc" animation: per frame the changed colour
   runs and a delta against the previous picture, or a compressed or raw full picture. Closing
   appends a frame leading from the last picture back to the first and completes the header. The
   record is read-only for tools. */
typedef struct QELOFlic {
  QELFile* file;  /* the output */
  uint32_t width;  /* pixels */
  uint32_t height;  /* pixels */
  uint32_t error;             /* 1 after a failed write, or when the file cannot hold more */
  uint32_t frames_written;  /* frame chunks written */
  uint8_t* previous_picture;  /* width x height bytes each */
  uint8_t* first_picture;  /* frame 0, for the closing frame */
  uint8_t* work_buffer;  /* the encoders' output */
  uint32_t first_frame_end;   /* file position after frame 0 */
  uint8_t previous_palette[768];  /* red, green, blue */
  uint8_t first_palette[768];  /* frame 0's palette */
} QELOFlic;

/* ".flc" is appended to a name without an extension. Frame-time code: negative, minus the frame
   time in 10-microsecond units; positive, milliseconds. Null for an odd width, a width or height
   of 0 or above 8192, no memory, or a file that cannot be created. */
QELOFlic* VIDKIT_API QELOFlicCreate(const char* name, uint32_t width, uint32_t height, int32_t frame_time_code);
/* Pixels: width x height bytes, top row first; palette: 768 bytes red, green, blue, or null to
   keep the previous one. False when a write failed or the file cannot hold another frame. */
int32_t VIDKIT_API QELOFlicPutNext(QELOFlic* writer, const uint8_t* pixels, const uint8_t* palette);
/* Writes the closing frame and the header, closes and frees; the file size. */
uint32_t VIDKIT_API QELOFlicClose(QELOFlic* writer);

#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86)) && !defined(__cplusplus)
_Static_assert(offsetof(QELOFlic, first_frame_end) == 32, "QELOFlic layout");
_Static_assert(offsetof(QELOFlic, first_palette) == 804, "QELOFlic layout");
#endif

/* ---- end of the FLIC writer ---- */

/* ==== Frame writer (OGFile) ==== */

/* Output kinds of OGFile.output_kind. */
enum {
  OGFILE_FLIC = 0,
  OGFILE_BMP = 1,
  OGFILE_JPEG = 2,
  OGFILE_TGA = 3,
  OGFILE_TIF = 4,
  OGFILE_PCX = 5,
  OGFILE_GIF = 6,
  OGFILE_PNG = 7,
  OGFILE_AVI = 128
};

/* OGFileCreate's flags. */
#define OGFILE_ASK_IN_MESSAGE_BOX 1u /* the overwrite question in a message box; no report of an
                                        unsupported output */
#define OGFILE_NEVER_ASK 2u          /* overwrite without asking */

/* The PCM format of an AVI's sound track, as the platform's 18-byte wave format record. */
#pragma pack(push, 2)
typedef struct OGFileSoundFormat {
  uint16_t format_tag; /* 1: PCM */
  uint16_t channels;  /* 1 or 2 */
  uint32_t samples_per_second;  /* Hz */
  uint32_t bytes_per_second;  /* samples_per_second x block_align */
  uint16_t block_align;  /* bytes per sample frame */
  uint16_t bits_per_sample;  /* 8 or 16 */
  uint16_t extra_size; /* 0 */
} OGFileSoundFormat;
#pragma pack(pop)

/* The frame writer's record. Read-only for tools. The text fields hold texts cut to fit, for
   display; the writer names its files from the full name it was given. */
typedef struct OGFile {
  char name[128];          /* AVI and FLIC: the output name; image sequences: the numbered name
                              format, a printf format with one %0Ni directive ('%' of the name
                              doubled), or the name itself for a single picture */
  char first_file[128];    /* image sequences: name and extension of the first file written */
  char description[256];   /* AVI and FLIC: the output name; image sequences: the first file, or
                              "FIRST to LATEST" */
  uint32_t true_colour;    /* 1: 32-bit frames stored as 24 bits; 0: 8-bit frames with a palette */
  uint32_t width;  /* pixels */
  uint32_t height;  /* pixels */
  uint32_t frame_count;    /* as announced at creation */
  uint32_t rate_numerator; /* frames per second = numerator / denominator */
  uint32_t rate_denominator;  /* frames per second = rate_numerator / rate_denominator */
  uint32_t input_row_length; /* pixels per row of the caller's frames */
  uint32_t next_number;    /* the next image file's number, from 0; AVI: the next frame position */
  uint32_t output_kind;    /* OGFILE_* */
  uint32_t stored_bits;    /* 8 or 24 */
  uint64_t bytes_written;  /* output size so far */
  uint32_t error;          /* 1 after any failed write */
  uint32_t avi_compressed; /* 1 when a compressor is in use */
  VidkitMessageCallback callback;  /* the creator's; may be null */
  void* flic_writer;       /* FLIC: the FLIC writer */
  KitImage* image;         /* image sequences: the kit image (image_storage) */
  int32_t image_row_step;  /* bytes from one picture row to the next below: negative, the kit */
  uint8_t* image_first_row;/* image is bottom-up; this is the picture's top row */
  void* avi_file;          /* AVI: the AVI layer's writer */
  void* video_stream;      /* AVI: the stream the frames go to */
  void* uncompressed_stream; /* AVI: the stream of uncompressed frames (the same stream when
                                frames go through a compressor, which the layer runs) */
  int32_t dib_row_step;    /* AVI frame block: from one picture row to the next below (negative) */
  uint8_t* dib_last_row;   /* the block's last row in memory: the picture's top row */
  uint8_t* dib_colour_table; /* 256 entries blue, green, red, 0 for 8 bits; null for 24 */
  uint8_t* dib_block;      /* 40-byte bitmap header, colour table, rows bottom-up */
  void* sound_stream;      /* AVI: non-null once the sound track exists */
  uint32_t sound_total;    /* bytes of sound the picture's length covers */
  uint32_t sound_remaining;  /* of sound_total */
  uint32_t sound_written;  /* bytes of sound written */
  uint32_t sound_lead;     /* bytes the sound runs ahead of the picture (3/4 s) */
  OGFileSoundFormat sound_format;  /* fixed by the first OGFilePutSoundAmount */
  uint32_t jpeg_quality;  /* JPEG: 1 to 100 */
  KitImage image_storage;  /* image sequences: the kit image */
} OGFile;

#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86)) && !defined(__cplusplus)
_Static_assert(offsetof(OGFile, true_colour) == 512, "OGFile layout");
_Static_assert(offsetof(OGFile, bytes_written) == 552, "OGFile layout");
_Static_assert(offsetof(OGFile, callback) == 568, "OGFile layout");
_Static_assert(offsetof(OGFile, dib_block) == 612, "OGFile layout");
_Static_assert(offsetof(OGFile, sound_format) == 636, "OGFile layout");
_Static_assert(offsetof(OGFile, jpeg_quality) == 656, "OGFile layout");
_Static_assert(offsetof(OGFile, image_storage) == 660, "OGFile layout");
_Static_assert(sizeof(OGFile) == 1712, "OGFile layout");
#endif

/* Creates the output the name's extension chooses: ".AVI" (frames through the compressor the
   user picks in the platform's dialog, owned by owner_window, or the preset of
   OGFileSetCompressor), ".FLC" (8-bit frames), or a numbered sequence of ".BMP", ".JPG" (quality
   from the profile's "QEL Video Tools" JPEGLevel), ".TGA" (24 bits), ".TIF", ".PCX" and ".GIF"
   (8-bit frames only) or ".PNG" files. frame_count sets the width of the file numbers (0 or 1:
   one file named as given) and the length of an AVI's sound track. palette_mode: low three bits
   nonzero for 8-bit frames with a palette, 0 for 32-bit frames. flags: OGFILE_*. Reports go to
   the callback (which may be null); null on failure after "Unsupported output file type or
   color depth.", "Unsupported frame size.", "The frame rows are shorter than the frame width.",
   "Error creating the output AVI file.", "Error creating the output flic." or a crash text (2),
   and callback(null, 3) when the user declined to overwrite. Nothing existing is touched before
   the creation has succeeded. */
OGFile* VIDKIT_API OGFileCreate(VidkitWindow owner_window, const char* name, uint32_t frame_count,
                                uint32_t rate_numerator, uint32_t rate_denominator, uint32_t width,
                                uint32_t height, uint32_t input_row_length, VidkitMessageCallback callback,
                                uint32_t flags, uint32_t palette_mode);
/* One frame, rows of input_row_length pixels top row first: 4 bytes each (blue, green, red, unused)
   for 32-bit frames, 1 byte each for 8-bit frames, whose palette is 256 x (red, green, blue);
   a null palette keeps the previous one (a grey ramp at first). Failures set `error` and send
   "Error writing frame..." (2), "The output flic cannot hold more frames." (2) or "The output is a
   single picture; further frames are not written." (4), each once; a crash while compressing
   sends its text (4) once and stores an empty frame in its place. */
void VIDKIT_API OGFilePut(OGFile* file, const uint8_t* pixels, const uint8_t* palette);
/* AVI: bytes of sound (whole sample frames) to hand to OGFilePutSound now, keeping the sound
   three quarters of a second ahead of the picture and never past the picture's length. The first
   call fixes the sound format and makes the track ("Error creating the output sound track." (2)
   when it cannot); a later call with another format answers 0 after "The sound format changed;
   the rest of the sound is not written." (2, once); 0 for other outputs. */
uint32_t VIDKIT_API OGFilePutSoundAmount(OGFile* file, uint32_t sample_rate, uint32_t bits, uint32_t channels);
/* AVI: writes the whole sample frames of `bytes`; the bytes written (0 for other outputs). Call
   it once per frame, with 0 bytes too: the calls count the picture's time. */
uint32_t VIDKIT_API OGFilePutSound(OGFile* file, const void* data, uint32_t bytes);
/* Finishes the output; its size in bytes. Zeroes and frees the record; null is ignored. */
uint64_t VIDKIT_API OGFileClose(OGFile* file);
#define OGFILE_NO_PRESET 0xFFFFFFFFu
/* A process-wide compressor preset for the next AVI outputs instead of the dialog: fourcc 0
   stores frames uncompressed; OGFILE_NO_PRESET shows the dialog again. quality 0 to 10000 (-1:
   the codec's default); key_frame_interval 0: only the first frame is a key frame. A fourcc the
   platform cannot compress with is found at OGFileCreate, which then stores frames uncompressed
   with "The chosen compressor cannot compress these frames; they are stored uncompressed." (4);
   native builds have no compressors. */
void VIDKIT_API OGFileSetCompressor(uint32_t fourcc, int32_t quality, int32_t key_frame_interval);

/* ---- end of the frame writer ---- */

/* ==== Sound reader (SFile) ==== */

/* Source kinds of SFile.source_kind. */
enum {
  SFILE_WAVE = 1, /* a wave file or headerless raw sound */
  SFILE_SKARN = 2,
  SFILE_AVI = 3,
  SFILE_LIST = 4, /* a list file or a numbered sequence */
  SFILE_QUICKTIME = 5,
  SFILE_ZERVA = 6,
  SFILE_DIRECTSHOW = 7
};

/* Raw sound word: rate x 8 + flags. */
#define SFILE_RAW_STEREO 1u
#define SFILE_RAW_16_BIT 2u

/* The sound reader's record. Read-only for tools; everything after `private_state` is the
   reader's own. Byte counts of the source are in the source's format, for lists in the output
   format. */
typedef struct SFile {
  char name[128];         /* the input opened (with any extension detection appended), cut to fit */
  char format_text[128];  /* "Wave", "Skarn", "DirectShow", "AVI", "QuickTime", "List"; "" for Zerva */
  uint32_t at_end;        /* 1 when no more sound can be delivered */
  uint32_t output_rate;  /* the delivered format: Hz */
  uint32_t output_bits;   /* 8 or 16 */
  uint32_t output_channels; /* 1 or 2 */
  uint32_t output_frame_bytes;  /* bytes per output sample frame */
  uint32_t output_frames_made;  /* output sample frames delivered */
  uint32_t source_rate;  /* the source's format */
  uint32_t source_bits;  /* 8 or 16 */
  uint32_t source_channels;  /* 1 or 2 */
  uint32_t source_frame_bytes;  /* bytes per source sample frame */
  uint32_t source_frames_used;  /* source sample frames consumed */
  uint8_t* buffer;        /* the staging buffer of source bytes: start, fill end, read position */
  uint8_t* buffer_end;  /* the end of the bytes filled */
  uint8_t* buffer_position;  /* the next byte to deliver */
  uint32_t buffer_size;  /* bytes the buffer holds */
  uint32_t skarn_track_bit; /* 0x2000 << track (0-6) */
  uint32_t source_kind;   /* SFILE_* */
  int32_t held_sample[2]; /* rate conversion: left and right */
  int32_t accumulators[2]; /* x 1024 */
  int32_t steps[2];       /* x 1024 */
  VidkitMessageCallback callback;  /* the opener's; may be null */
  uint64_t remaining_bytes; /* source bytes still to deliver in the range */
  uint64_t total_bytes;   /* source bytes in the range */
  QELFile* wave_file;  /* wave and raw sources */
  uint64_t data_start;    /* file offset of the first sound byte in the range */
  void* appended_movie_handle;  /* the program file of an appended movie */
  void* skarn_movie;  /* Skarn movies: the movie */
  void* zerva_movie;  /* Zerva movies: the movie */
  void* zerva_track_reader;  /* Zerva movies: the track */
  uint64_t skip_bytes;    /* bytes still to throw away before delivering */
  uint32_t initial_skip;  /* the skip bytes a reset restores (saturated at 2^32 - 1) */
  QELFile* list_file;  /* lists: the list file */
  struct SFile* current_entry;  /* lists: the entry being read */
  void* private_state;  /* the reader's own */
} SFile;

/* Opens any sound input (wave, raw, Skarn, Zerva, appended movies, AVI, lists and numbered
   names). rate 0, bits other than 8 or 16 and channels other than 1 or 2 take the source's.
   start and end: milliseconds, or -N for movie frame N (start: its beginning, end: its end);
   end 0 runs to the end. track: which sound track (Skarn 1-7, 0 the first with sound). A nonzero
   raw word reads the file as headerless sound from the raw offset (low and high halves) on.
   Null after "Error opening the audio input file.", "Only 8-bit and 16-bit mono or stereo PCM
   sound can be read.", "No sound found in the Skarn file.", "No sound found in the specified
   Skarn track.", "No sound found in the Zerva file.", "No files in the list file.", "The sound
   rate is out of range." (output rates 1 to 768000 Hz), "Out of memory." or a list file's texts
   (2). A start past
   the end opens an empty sound with "The start time lies beyond the end of the sound." (4). */
SFile* VIDKIT_API SFileOpen(const char* name, uint32_t rate, uint32_t bits, uint32_t channels, int32_t start,
                            int32_t end, uint32_t track, uint32_t raw_sound_word, uint32_t raw_offset_low,
                            uint32_t raw_offset_high, VidkitMessageCallback callback);
/* Writes whole output sample frames (at most `bytes`: 8-bit unsigned or 16-bit signed
   little-endian, left before right) and answers the bytes written: fewer at the end of the sound,
   when at_end becomes 1. Sends "Processing sound data (N%)..." (1 on the first call, then 0). A
   crash inside a platform reader gives silence, ends the sound and sends that kind's crash text
   (4) once; "A sound part is too large and is skipped." (4) once per reader. */
uint32_t VIDKIT_API SFileGet(SFile* file, void* destination, uint32_t bytes);
/* Goes back to the start of the range; the output counters keep running. */
void VIDKIT_API SFileReset(SFile* file);
/* Closes the source, zeroes and frees the record; null is ignored. */
void VIDKIT_API SFileClose(SFile* file);
/* Takes /R rate, /B bits, /C channels, /S start, /E end, /T track and, with raw_sound_word given,
   /Y kind (1-5: raw sound of kind - 1, rate /D, offset /K) out of the line; every pointer may be
   null. 1 when any of these switches was present. */
int32_t VIDKIT_API SFileCommandLine(char* line, uint32_t* rate, uint32_t* bits, uint32_t* channels, int32_t* start,
                                    int32_t* end, uint32_t* track, uint32_t* raw_sound_word,
                                    uint32_t* raw_offset);

#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86)) && !defined(__cplusplus)
_Static_assert(offsetof(SFile, at_end) == 256, "SFile layout");
_Static_assert(offsetof(SFile, buffer) == 300, "SFile layout");
_Static_assert(offsetof(SFile, callback) == 348, "SFile layout");
_Static_assert(offsetof(SFile, remaining_bytes) == 352, "SFile layout");
_Static_assert(offsetof(SFile, wave_file) == 368, "SFile layout");
_Static_assert(offsetof(SFile, data_start) == 376, "SFile layout");
_Static_assert(offsetof(SFile, skip_bytes) == 400, "SFile layout");
_Static_assert(offsetof(SFile, private_state) == 420, "SFile layout");
#endif

/* ---- end of the sound reader ---- */

/* ==== Platform movie readers (DirectShow, QuickTime) ==== */

/* The DirectShow picture reader's record, as the frame reader reads it (the reader itself is
   internal: the frame reader's "DirectShow" kind). */
typedef struct DirectShowPictureReader {
  uint32_t next_frame;        /* frame index to fetch next */
  uint32_t width;
  uint32_t height;
  int32_t row_step;           /* bytes; negative for bottom-up rows */
  uint32_t bits;              /* 1, 4, 8, 16 (5-5-5), 24 or 32 */
  uint32_t frame_count;
  uint32_t rate_numerator;
  uint32_t rate_denominator;
  uint32_t stored_size;       /* of the current frame: file size / frame count */
  uint64_t file_size;         /* 0 for sources that are not files */
  uint32_t has_sound;
  uint32_t has_alpha;
  uint8_t palette[256][4];    /* blue, green, red, 0 */
  uint8_t* pixels;            /* the current frame */
  void* graph;
  void* private_state;
} DirectShowPictureReader;

/* The DirectShow sound reader's record (internal: the sound reader's "DirectShow" kind). */
typedef struct DirectShowSoundReader {
  uint32_t rate;
  uint32_t bits;
  uint32_t channels;
  uint64_t length;            /* bytes */
  void* graph;
  void* private_state;
} DirectShowSoundReader;

/* QuickTime's picture reader (QTFileOpen). Read-only for tools. */
typedef struct QTFile {
  uint32_t width;
  uint32_t height;
  int32_t row_step;           /* bytes, a multiple of 4 */
  uint32_t bits;              /* 32 (blue, green, red, alpha) */
  uint32_t frame_count;
  uint32_t rate_numerator;
  uint32_t rate_denominator;
  uint32_t stored_size;       /* of the current frame */
  uint32_t has_sound;
  uint32_t has_alpha;
  uint8_t palette[256][4];
  uint8_t* pixels;            /* the current frame */
  void* movie;
  void* track;
  void* offscreen;
  uint32_t current_frame;
  int32_t last_sample_time;
  void* private_state;
} QTFile;

/* QuickTime's sound reader (QTSFileOpen). Read-only for tools. */
typedef struct QTSFile {
  uint32_t rate;
  uint32_t channels;
  uint32_t bits;
  uint32_t length;            /* bytes */
  void* movie;
  void* track;
  void* converter;
  void* private_state;
} QTSFile;

/* Opens a movie through QuickTime for Windows (loaded at run time); the input rate (15/1 when
   0) gives the frame count of movies whose samples carry no times. Null when QuickTime is absent
   or the movie cannot be read. */
QTFile* VIDKIT_API QTFileOpen(const char* name, int32_t rate_numerator, int32_t rate_denominator,
                              VidkitMessageCallback callback);
/* Renders the next frame into `pixels`; 0 when done. */
int32_t VIDKIT_API QTFileGet(QTFile* file);
/* Sets the frame the next QTFileGet renders. */
void VIDKIT_API QTFileGoto(QTFile* file, uint32_t frame);
void VIDKIT_API QTFileClose(QTFile* file);
/* Opens sound track `track` (0 means 1) converted to linear PCM. Null after a text when QuickTime
   cannot convert it. */
QTSFile* VIDKIT_API QTSFileOpen(const char* name, uint32_t track, VidkitMessageCallback callback);
/* Converted bytes into destination (silence when nothing more comes); the bytes written. */
uint32_t VIDKIT_API QTSFileGet(QTSFile* file, void* destination, uint32_t bytes);
void VIDKIT_API QTSFileGoto(QTSFile* file, uint32_t milliseconds);
void VIDKIT_API QTSFileClose(QTSFile* file);
/* Ends the library's use of QuickTime. */
void VIDKIT_API QELQTShutdown(void);

/* ---- end of the platform movie readers ---- */

/* ==== Compressed sound writer (CSFile) ==== */

/* Turns a sound input into packets shaped like a Skarn frame's audio part: plain samples, the
   Skarn sound coding or the Zerva audio coding. Tools read the last four fields after each
   CSFilePut; everything after `private_state` is the writer's own. */
typedef struct CSFile {
  SFile* input;
  void* zerva_encoder;        /* null unless Zerva coding was chosen */
  uint32_t quality_step;      /* 0-99; 0 is lossless */
  uint32_t plain;             /* 1: packets of plain samples */
  uint32_t silence_pattern;   /* four bytes of silence */
  uint32_t lead_in_left;
  uint32_t lead_in_length;
  uint32_t bytes_left;        /* of the total, this pass */
  uint32_t total_length;
  uint32_t delta_mask;
  uint32_t error_limit;
  uint32_t loop;
  uint32_t repeat;
  QELFile* output;
  HuffEncoder* encoders[4];
  uint32_t last_sound_bytes;  /* U of the last packet; 0 when none was written */
  uint32_t last_packet_bytes; /* S of the last packet */
  uint32_t total_sound_bytes;
  uint32_t total_packet_bytes;
  void* private_state;
} CSFile;

/* Opens the sound input with SFileOpen (name, rate, bits, channels, start, end, track, raw sound
   word, raw offset, callback). quality: step = quality % 100 (0 lossless); quality / 100 >= 1
   asks for the Zerva coding (16-bit input of 16000 Hz or more only), quality / 200 == 0 with it
   the transform. lead_in and total in milliseconds (total 0: the whole input). Null after a
   text. */
CSFile* VIDKIT_API CSFileOpen(const char* name, int32_t quality, uint32_t loop, uint32_t repeat, uint32_t lead_in,
                              uint32_t total, uint32_t rate, uint32_t bits, uint32_t channels, int32_t start,
                              int32_t end, uint32_t track, uint32_t raw_sound_word, uint32_t raw_offset,
                              VidkitMessageCallback callback);
/* The QELFile packets are written to, at its current position. */
void VIDKIT_API CSFileSetOutput(CSFile* file, QELFile* output);
/* Writes one packet of up to `bytes` bytes of sound; the last-packet fields tell what was
   written (0 when nothing was left). */
void VIDKIT_API CSFilePut(CSFile* file, uint32_t bytes);
void VIDKIT_API CSFileClose(CSFile* file);
/* Takes /L quality (default 104) and /P (its low byte) out of the line, each when its pointer is
   not null, then the sound switches of SFileCommandLine; its result. */
int32_t VIDKIT_API CSFileCommandline(char* line, int32_t* quality, uint32_t* packet_flag, uint32_t* rate,
                                     uint32_t* bits, uint32_t* channels, int32_t* start, int32_t* end,
                                     uint32_t* track, uint32_t* raw_sound_word, uint32_t* raw_offset);

#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86)) && !defined(__cplusplus)
_Static_assert(offsetof(QTFile, palette) == 40, "QTFile layout");
_Static_assert(offsetof(QTFile, pixels) == 1064, "QTFile layout");
_Static_assert(offsetof(QTSFile, movie) == 16, "QTSFile layout");
_Static_assert(offsetof(CSFile, output) == 52, "CSFile layout");
_Static_assert(offsetof(CSFile, last_sound_bytes) == 72, "CSFile layout");
_Static_assert(offsetof(CSFile, total_packet_bytes) == 84, "CSFile layout");
_Static_assert(offsetof(CSFile, private_state) == 88, "CSFile layout");
#endif

/* ---- end of the compressed sound writer ---- */

#ifdef __cplusplus
}
#endif

#endif /* VIDKIT_VIDKIT_H */
