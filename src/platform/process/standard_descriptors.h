// Standard input, output and error as the program finds them at start: a launcher, cron or a daemon may
// start it with some of them closed. Needs nothing but the C library.
#pragma once

namespace platform {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no descriptor the program
// or a library opens later (the X connection's socket) takes their place and receives what is written to
// standard output or error. Call first in main, before anything can open a descriptor.
void OpenClosedStandardDescriptors();

}  // namespace platform
