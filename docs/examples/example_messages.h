/* The message callback the examples share: errors and warnings on their own lines, progress
   texts dropped, "Not overwritten." for a declined overwrite. A tool answers a progress text
   with nonzero to cancel the run. */
#ifndef EXAMPLE_MESSAGES_H
#define EXAMPLE_MESSAGES_H

#include <stdio.h>

#include "vidkit/vidkit.h"

static uint32_t VIDKIT_CALLBACK print_message(const char* text, uint32_t severity) {
  switch (severity) {
    case VIDKIT_ERROR:
      fprintf(stderr, "error: %s\n", text ? text : "");
      break;
    case VIDKIT_WARNING:
      fprintf(stderr, "warning: %s\n", text ? text : "");
      break;
    case VIDKIT_DECLINED_OVERWRITE:
      fprintf(stderr, "Not overwritten.\n");
      break;
    default: /* progress: keep going */
      break;
  }
  return 0;
}

#endif
