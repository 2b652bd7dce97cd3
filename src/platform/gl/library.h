// The OpenGL library: opened once by file name (LoadOpenGLLibrary in gl.h calls OpenLibrary), closed at
// process exit by the system; names are looked up in it, or in the process's own libraries when it did not
// open. The GL context (glx/) finds its window-system functions here. Internal to the platform layer.
#pragma once

#include <string>

namespace platform::gl {

// Opens the library (idempotent once it has opened). Returns whether it is open.
bool OpenLibrary(const char* fileName);

// A symbol of the opened library, or of the process's own libraries when the library is not open.
// Null when neither has it.
void* LibrarySymbol(const char* name);

bool LibraryIsOpen();
// "libGL.so.1 could not be loaded: <the loader's reason>", for messages when the library is not open.
std::string LibraryLoadFailure();

// Where names are looked up, for messages: the path of the opened library, or the requested file name
// with the reason it could not be loaded.
std::string DescribeLibrary();

}  // namespace platform::gl
