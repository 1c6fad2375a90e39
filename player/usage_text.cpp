/*
 * Builds the help text from a fixed table of switch labels and their description lines, headed by
 * the program name and version. An entry's first line carries the entry indent, the label, a tab
 * and a dash. Its further lines take the continuation indent, whose tab lines them up with the
 * text after the label. Entries come out in table order, each line ending in a newline.
 */
#include "player/usage_text.h"

#include <initializer_list>

#include "player/version.h"

namespace player {

namespace {

// A switch label with one or more description lines. The label is printed only before the first
// line.
struct UsageEntry {
  const char* label;
  std::initializer_list<const char*> lines;
};

// In the order the help lists them.
const UsageEntry kEntries[] = {
    {"/P", {"Preload the entire Zerva video into memory."}},
    {"/L##", {"Loop the animation (just/L for infinite)."}},
    {"/F#.#", {"Use this frame rate (just /F for fast)."}},
    {"/T##", {"Play the specified sound track."}},
    {"/Z", {"Use waveOut instead of DirectSound for audio output."}},
    {"/S", {"Show the playback summary when finished."}},
    {"/X##", {"Specifies the X coordinate of the playback."}},
    {"/Y##", {"Specifies the Y coordinate of the playback."}},
    {"/W#.#",
     {"Stretch to this width in pixels (can be slow). Use negative numbers for",
      "scaling (i.e. for 2x, use '/w-2').  For full screen, use -1 ('/w-1')."}},
    {"/H#.#", {"Stretch to this height in pixels (can be slow)."}},
    {"/R", {"Fill the screen with a black background."}},
    {"/C", {"Hide the cursor when in the Zerva window."}},
    {"/M##", {"Simulate this read speed (in bytes/second)."}},
    {"/E##", {"Specified the amount of memory for read buffering."}},
    {"/G", {"Don't load the read buffer when opening the Zerva (faster opening)."}},
    {"/K", {"Do not use multi-threaded device reading."}},
    {"/U##", {"Disable controls: 1=pause, 2=skip, 4=quit."}},
    {"/N", {"Never skip frames when falling behind."}},
    {"/Q", {"Show run-time playback statistics."}},
    {"/J", {"Don't pause the video when the focus is lost."}},
    {"/I#", {"Window style: 0=normal, 1=no caption, 2=nothing.  Add 100 for always-on-top."}},
    {"/A##",
     {"Display options: 1=2x height doubled, 2=2x height interlaced, 3=2x width doubled,",
      "4=2x width and height doubled, 5=2x width and height interlaced,",
      "6=1x height interlaced, 7=force none. Add 100 for grayscale, 1000 to show alpha."}},
    {"/D##",
     {"Display resolution: 1=320x200, 2=320x240, 3=320x400, 4=400x300, 5=480x360,",
      "6=512x384, 7=640x400, 8=640x480, 9=800x600, 10=960x720, 11=1024x768,",
      "12=1152x864, 13=1280x1024. To set the color depth, add: 0 for 16-bit,",
      "100 for 24-bit, 200 for 32-bit, 300 for 8-bit, 400 for at least",
      "high-color (16, 32, then 24), 500 to try true-color (32, 24, then 16),",
      "and 600 for true-color only (32, then 24)."}},
    {"/B##",
     {"Blitting style: 0=Automatic, 1=DirectDraw primary display (best quality,",
      "very fast), 2=DIBSection (best quality, most compatible), 3=YV12 overlay,",
      "4=YUY2 overlay, 5=UYVY overlay, 6=YV12 off-screen, 7=YUY2 off-screen,",
      "8=UYVY off-screen, 9=DirectDraw RGB video memory off-screen,",
      "10=DirectDraw RGB system memory off-screen."}},
};

// Put before each label on an entry's first line.
constexpr const char kEntryIndent[] = "    ";
// Put before each further line of an entry. The tab makes it reach the same column as the text
// after "label\t".
constexpr const char kContinuationIndent[] = "    \t    ";

}  // namespace

// For the "/W#.#" entry the text gains "    /W#.#\t- Stretch to this width..." and then "    \t
// scaling (i.e. for 2x...". An entry with one line yields only the first form.
std::string usage_text() {
  std::string text = std::string(kProgramName) + " version " + kVersionText + "\n";
  text += "  SYNTAX: ZervaPlay <Zerva1 Zerva2 ...> [/Switches]:\n";
  for (const UsageEntry& entry : kEntries) {
    // Only the entry's first line gets the label. Every later line is treated as a continuation.
    bool first = true;
    for (const char* line : entry.lines) {
      text += first ? std::string(kEntryIndent) + entry.label + "\t- " : std::string(kContinuationIndent);
      text += line;
      text += '\n';
      first = false;
    }
  }
  return text;
}

}  // namespace player
