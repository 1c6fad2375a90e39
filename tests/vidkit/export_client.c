/* A tool as the toolkit's tools are built: C, the public header, the import library. */
#include "vidkit/vidkit.h"

int main(void) {
  void* block = utilmalloc(100);
  utilfree(block);
  return block ? 0 : 1;
}
