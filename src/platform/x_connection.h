// What happens when the X server goes away while the program runs: one line on standard error,
// "texscene: X11: lost the connection to the X server", and exit status 1 at once, without running
// exit handlers against a connection that is gone. Likewise an X error that neither the toolkit nor
// the GL driver expects (our window destroyed by another client, a BadWindow or BadDrawable):
// "texscene: X11: " and the error's text, exit status 1. Installed once the display is open.
#pragma once

// Replaces GDK's handler of a lost X connection (which calls exit(), running the GL driver's and our
// own exit-time code in the middle of whatever call noticed the loss) and guards against the GL
// driver's own faults after the loss (it dereferences the failed replies of a dead connection).
// Call after the toolkit has opened the display.
// Also takes over X errors from GDK's handler, which would print a report of many lines and exit;
// errors inside the toolkit's and our own gdk_error_trap_push() regions keep their handling.
void WatchXConnection();

// Ends the program as above if an unexpected X error has come in since the last check. The event loop
// checks by itself; call this after it has ended, outside any error trap region.
void CheckXErrors();
