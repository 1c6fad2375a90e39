/* A tool as the toolkit's tools are built: C, the public header, the import library. */
#include "vidkit/vidkit.h"

int main(void) {
  void* block = utilmalloc(100);
  utilfree(block);
  /* A name of the still-image kit, exported undecorated. */
  KitImage image = {0};
  freeimage(&image);
  return block ? 0 : 1;
}
