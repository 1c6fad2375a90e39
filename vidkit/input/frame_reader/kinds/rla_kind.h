// The RLA kind's seam for tests: a function called inside the guarded decode, before it, so
// that a test can raise a fault there (null: none).
#pragma once

namespace vidkit::frames {

void set_rla_decode_probe_for_testing(void (*probe)());

}  // namespace vidkit::frames
