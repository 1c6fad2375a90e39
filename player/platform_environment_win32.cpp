/*
 * Fills the PlayerEnvironment table with Win32 reads. Every function ignores its context, and the
 * table passes nullptr for it.
 */
#include "player/platform_environment.h"

#include <windows.h>

namespace player {

namespace {

constexpr char kProfileSection[] = "QEL Video Tools";
constexpr char kRememberedKey[] = "ZervaQuickPlay";

std::string embedded_line(void*) {
  char text[kEmbeddedLineCapacity + 1] = {};
  // The buffer holds 511 characters plus the terminator. LoadStringA returns 0 when the string is
  // absent, which gives an empty line.
  int length = LoadStringA(GetModuleHandleA(nullptr), kEmbeddedLineId, text, sizeof text);
  return std::string(text, length > 0 ? static_cast<size_t>(length) : 0);
}

// As a program's entry receives it: the program name and the blanks after it skipped.
std::string command_line(void*) {
  // Skips the program name. A quoted name runs to its closing quote and an unquoted one to the
  // first character at or below space. For `"C:\a b\p.exe"  x.zrv` this leaves "x.zrv".
  const char* p = GetCommandLineA();
  if (*p == '"') {
    ++p;
    while (*p && *p != '"') ++p;
    if (*p == '"') ++p;
  } else {
    while (static_cast<unsigned char>(*p) > ' ') ++p;
  }
  while (*p && static_cast<unsigned char>(*p) <= ' ') ++p;
  return p;
}

std::string remembered_settings(void*) {
  char text[kRememberedCapacity + 1] = {};
  // An absent key yields the default "" and length 0.
  DWORD length = GetProfileStringA(kProfileSection, kRememberedKey, "", text, sizeof text);
  return std::string(text, length);
}

std::string program_file_name(void*) {
  char name[MAX_PATH + 1] = {};
  DWORD length = GetModuleFileNameA(nullptr, name, MAX_PATH);
  // A name truncated at MAX_PATH is kept at MAX_PATH characters.
  return std::string(name, length < MAX_PATH ? length : MAX_PATH);
}

void screen_size(void*, int32_t* width, int32_t* height) {
  *width = GetSystemMetrics(SM_CXSCREEN);
  *height = GetSystemMetrics(SM_CYSCREEN);
}

}  // namespace

PlayerEnvironment platform_environment() {
  return {nullptr, embedded_line, command_line, remembered_settings, program_file_name, screen_size};
}

}  // namespace player
