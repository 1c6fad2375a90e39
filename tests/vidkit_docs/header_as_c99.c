/* The public header compiles as plain C99 with every warning an error (-pedantic-errors): tools
   may be written in C. */
#include "vidkit/vidkit.h"

int vidkit_header_as_c99(void);
int vidkit_header_as_c99(void) {
  KitImage image = {0};
  return (int)sizeof image + VIDKIT_WARNING + (int)GFILE_PALETTE_MODE(1) + QELFILE_READ_ONLY;
}
