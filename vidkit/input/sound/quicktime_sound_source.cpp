// QuickTime's sound: not read yet; this kind opens nothing.
#include "vidkit/input/sound/sound_source.h"

namespace vidkit::sound {

OpenedSource open_quicktime_sound(const SourceRequest&) { return {}; }

}  // namespace vidkit::sound
