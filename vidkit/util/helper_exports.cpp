// The switch, string, number and path helpers as the tools call them: each export forwards to
// the portable core, the path ones with this build's table of path operations.
#include <cstdint>
#include <cstring>

#include "vidkit/util/numbers.h"
#include "vidkit/util/paths.h"
#include "vidkit/util/switches.h"
#include "vidkit/util/text.h"
#include "vidkit/util/tokens.h"
#include "vidkit/vidkit.h"

using vidkit::platform_path_ops;

// Answers the found flag of take_bare_switch as an int32_t; line is handed over as a writable
// buffer.
int32_t VIDKIT_API GetSwitch(char* line, char letter) { return vidkit::take_bare_switch(line, letter).found; }

int32_t VIDKIT_API GetSwitchStr(char* line, char letter, char* destination, const char* default_text) {
  // On a match the core has already filled destination and 1 is answered; otherwise the default is
  // copied with its NUL and 0 is answered.
  if (vidkit::take_text_switch(line, letter, destination).found) return 1;
  const char* text = default_text ? default_text : "";
  // memmove rather than memcpy, so a default that lies inside destination is still copied
  // correctly; a null default gives an empty string.
  std::memmove(destination, text, std::strlen(text) + 1);
  return 0;
}

int32_t VIDKIT_API GetSwitchNum(char* line, char letter, int32_t default_value) {
  // Preset to the default, so the default comes back whenever the core leaves value untouched.
  int32_t value = default_value;
  vidkit::take_number_switch(line, letter, &value);
  return value;
}

void VIDKIT_API GetSwitchFractional(char* line, char letter, int32_t* numerator, int32_t* denominator,
                                   int32_t default_numerator, int32_t default_denominator) {
  // On a miss both outputs get the defaults, overwriting anything the core may have left in them.
  if (vidkit::take_fraction_switch(line, letter, numerator, denominator).found) return;
  *numerator = default_numerator;
  *denominator = default_denominator;
}

void VIDKIT_API RemoveMinusSwitches(char* line) { vidkit::apply_minus_switches(line); }

void VIDKIT_API GetAndRemoveFirst(char* destination, char* line) { vidkit::take_first_token(destination, line); }

void VIDKIT_API GetAndRemoveFirstQuoted(char* destination, char* line) {
  vidkit::take_first_quoted_token(destination, line);
}

void VIDKIT_API Trim(char* text) { vidkit::trim(text); }
// Same core trim as Trim, so the two exports behave identically.
void VIDKIT_API TrimAscii(char* text) { vidkit::trim(text); }
void VIDKIT_API TrimL(char* text) { vidkit::trim_left(text); }
void VIDKIT_API RemoveQuotes(char* text) { vidkit::remove_quotes(text); }
char* VIDKIT_API findchar(const char* text, char c) { return vidkit::find_char(text, c); }

void VIDKIT_API GCDNums(int32_t* numerator, int32_t* denominator) {
  vidkit::reduce_fraction(numerator, denominator);
}

char* VIDKIT_API atofr(const char* text, int32_t* numerator, int32_t* denominator) {
  // The cast drops const from the answered position, which points into text, so writing through it
  // is valid only when the caller's text is writable.
  return const_cast<char*>(vidkit::parse_fraction(text, numerator, denominator));
}

// The result is signed and saturates at plus or minus 2147483647.
int32_t VIDKIT_API atoU32(const char* text) { return vidkit::parse_integer(text); }
// Prints value as signed, so 0xFFFFFFFF comes out as "-1"; answers the terminating NUL, whereas
// CommaNum answers the start of destination.
char* VIDKIT_API U32toa(char* destination, uint32_t value) { return vidkit::write_signed(destination, value); }
char* VIDKIT_API CommaNum(char* destination, uint64_t value) { return vidkit::write_grouped(destination, value); }

// For example 61500 milliseconds gives "1 minute 1 second".
char* VIDKIT_API GetElapsedTime(char* destination, uint32_t milliseconds) {
  return vidkit::write_duration(destination, milliseconds);
}

// For example code 40 gives 100000 / 40 = 2500 hundredths, and -30 gives 3000.
uint32_t VIDKIT_API MakeFrameRate(int32_t rate_code) { return vidkit::frame_rate_from_code(rate_code); }

void VIDKIT_API AddBackslash(char* path) { vidkit::add_backslash(path, platform_path_ops()); }
char* VIDKIT_API HasExtension(const char* name) { return vidkit::find_extension(name, platform_path_ops()); }
void VIDKIT_API ExpandFileName(char* path) { vidkit::expand_file_name(path, platform_path_ops()); }

// A nonzero change_directory makes the answer the result of changing there instead of a directory
// check; path is rewritten with its full form when that can be found.
int32_t VIDKIT_API IsDirectory(char* path, int32_t change_directory) {
  return vidkit::is_directory(path, change_directory != 0, platform_path_ops());
}

void VIDKIT_API GetFilePieces(char* path, uint8_t keep_drive, uint8_t keep_directory, uint8_t keep_name,
                              uint8_t keep_extension) {
  vidkit::keep_file_pieces(path, keep_drive, keep_directory, keep_name, keep_extension, platform_path_ops());
}

// path is overwritten with its full form before its first character is taken.
char VIDKIT_API GetDrive(char* path) { return vidkit::drive_of(path, platform_path_ops()); }

char* VIDKIT_API GetTempName(char* destination, const char* directory, const char* prefix, uint32_t number) {
  return vidkit::temp_name(destination, directory, prefix, number);
}

// 0 both for an empty file and for a file whose size cannot be read.
uint64_t VIDKIT_API qelfilesize(const char* name) { return vidkit::file_size_of(name, platform_path_ops()); }

int32_t VIDKIT_API CheckForDup(const char* input_name, const char* output_name) {
  // Full forms are compared character by character through fold_letter; equal names show the
  // message and answer 0.
  if (vidkit::names_differ(input_name, output_name, platform_path_ops())) return 1;
  StatusMessage("Output filename must be different than the input filename.", 1);
  return 0;
}
