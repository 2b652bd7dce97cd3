// fontconfig's configuration loaded by the program itself, before the toolkit would load it where that
// fails. Platform-internal.
#pragma once

namespace platform {

// Whether the working directory's absolute path is longer than a path buffer (PATH_MAX).
bool WorkingDirectoryTooLong();

// Loads fontconfig's configuration now, unless it is loaded: in the working directory, or from the
// root folder where WorkingDirectoryTooLong. Throws platform::Error when the program cannot return to
// its working directory afterwards.
void LoadFontConfiguration();

}  // namespace platform
