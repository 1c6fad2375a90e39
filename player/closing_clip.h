// The built-in closing clip: a one-frame movie of 224 x 252 at 10 frames per second, opened from
// memory at the end of playback. The build writes it (tools/closing_clip).
#pragma once

namespace player {

extern const unsigned char kClosingClip[];
extern const unsigned long kClosingClipSize;

}  // namespace player
