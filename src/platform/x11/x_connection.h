// What happens when the X server goes away while the program runs: one line on standard error,
// "texscene: X11: lost the connection to the X server", and exit status 1 at once, without running
// exit handlers against a connection that is gone. And whether a display opens at all.
#pragma once

namespace platform {

// Replaces GDK's handler of a lost connection (its exit() runs exit-time code in the middle of whatever
// call noticed the loss) and guards against the GL driver's faults on a dead connection's failed
// replies. Call after the toolkit has opened the display.
void WatchXConnection();

// Whether an X connection to `display` can be made now (it is closed again at once): tells a display
// that cannot be opened from a toolkit that would not start on it.
bool DisplayOpens(const char* display);

}  // namespace platform
