// An X error code as the user can read it: Xlib alone, no toolkit, for the GL context and the watch
// over X errors alike.
#pragma once

#include <string>

struct _XDisplay;  // Xlib's Display

namespace platform {

// Xlib's text of the error ("BadMatch (invalid parameter attributes)"), which names the errors of
// extensions too ("GLXBadFBConfig"); "X error N" when Xlib has none.
std::string XErrorText(_XDisplay* display, int code);

}  // namespace platform
