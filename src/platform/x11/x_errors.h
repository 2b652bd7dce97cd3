// An X error that neither the toolkit nor the GL driver expects: one line on standard error, "texscene:
// X11: " and Xlib's text of the error, and exit status 1 at once, in place of GDK's report of many lines.
// Errors in trap regions and under the GL driver's or the GLX context's own handlers keep their handling.
#pragma once

namespace platform {

// The toolkit's trap of X errors on its display (regions nest): errors of the requests between the two
// are recorded, not reported; the pop returns the first one's code (0: none).
struct XErrorTrapRegion {
  void (*push)();
  int (*pop)();
};

// Takes over X errors from GDK's handler (chaining to it for its trap regions), keeping one region of
// `trap` open below all others. Call after the toolkit has opened the display.
void WatchXErrors(XErrorTrapRegion trap);

// Ends the program as above if an unexpected X error has come in since the last check. The event loop
// checks by itself; call this after it has ended, outside any error trap region.
void CheckXErrors();

}  // namespace platform
