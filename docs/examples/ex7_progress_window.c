/* Example 7 (Windows only): a conversion in the progress window, then one in the dialog frame
   with a worker thread.

     ex7_progress_window

   The first part counts through twenty "frames" in the status window, which then waits for the
   user to press "&Done". The second runs the same work on the dialog frame's worker thread while
   this thread keeps the dialog alive; the worker's nonzero result closes the dialog at the end.
   The program's resources supply the dialog template "QELDialog" (ex7_progress_window.rc). */
#include <windows.h>

#include <stdio.h>

#include "vidkit/vidkit.h"

enum { FRAMES = 20, TEXT_CONTROL = 100 };

static volatile LONG cancelled = 0;
static volatile LONG worker_done = 0;

static void VIDKIT_CALLBACK on_cancel(void) { InterlockedExchange(&cancelled, 1); }

static int convert_in_status_window(HINSTANCE module) {
  StatusInit(module, NULL, 0);
  if (!StatusOpen("Example 7", "counting frames", on_cancel)) return 0;
  int frame = 0;
  for (frame = 1; frame <= FRAMES && !cancelled; ++frame) {
    char text[64];
    snprintf(text, sizeof text, "frame %d of %d", frame, FRAMES);
    StatusSet(text);
    if (StatusCheck()) break; /* the window was closed: a quit message */
    Sleep(10);                /* the work of one frame */
  }
  StatusClose(1); /* shows "&Done" and waits for it */
  printf("status window: %d frames%s\n", frame - 1, cancelled ? " (cancelled)" : "");
  return frame - 1;
}

/* The dialog's buttons, on the dialog's thread: while the worker runs, Cancel (2) asks it to
   stop and the dialog stays (nonzero); once it has ended, any button closes the dialog (0). */
static int32_t VIDKIT_CALLBACK on_command(VidkitWindow dialog, int32_t command) {
  if (worker_done) return 0;
  if (command == IDCANCEL) InterlockedExchange(&cancelled, 1);
  return 1;
}

/* The worker, on a thread of its own: the conversion, telling the dialog how far it got. */
static intptr_t VIDKIT_CALLBACK convert(intptr_t frames, VidkitWindow dialog) {
  intptr_t frame = 0;
  for (frame = 1; frame <= frames && !cancelled; ++frame) {
    char text[64];
    snprintf(text, sizeof text, "frame %d of %d", (int)frame, (int)frames);
    SetDlgItemTextA((HWND)dialog, TEXT_CONTROL, text);
    Sleep(10);
  }
  InterlockedExchange(&worker_done, 1);
  return frame - 1; /* nonzero: the dialog closes by itself; 0 leaves it with "&Done" */
}

int main(void) {
  HINSTANCE module = GetModuleHandleA(NULL);
  int in_status = convert_in_status_window(module);
  cancelled = 0;
  intptr_t in_dialog = QELDialogInit(module, NULL, FRAMES, SW_SHOW, 0, convert, on_command);
  printf("dialog frame: %d frames\n", (int)in_dialog);
  return in_status == FRAMES && in_dialog == FRAMES ? 0 : 1;
}
