// An X error that neither the toolkit nor the GL driver expects: one line on standard error, "texscene:
// X11: " and Xlib's text of the error, and exit status 1 at once, in place of GDK's report of many lines.
// Errors in trap regions and under the GL driver's or the GLX context's own handlers keep their handling.
#pragma once

#include <string>

struct _XDisplay;  // Xlib's Display

namespace platform {

// Takes over X errors from GDK's handler (chaining to it for its trap regions). Call after the toolkit
// has opened the display.
void WatchXErrors();

// Ends the program as above if an unexpected X error has come in since the last check. The event loop
// checks by itself; call this after it has ended, outside any error trap region.
void CheckXErrors();

// An X error code as the user can read it: Xlib's text ("BadMatch (invalid parameter attributes)"),
// which names the errors of extensions too ("GLXBadFBConfig").
std::string XErrorText(_XDisplay* display, int code);

}  // namespace platform
