// The OpenGL library the GLX context's functions come from: opened once by file name (the program's
// LoadOpenGLLibrary, declared in gl/gl.h, is defined here), closed at process exit by the system; names
// are looked up in it, or in the process's own libraries when it did not open.
#pragma once

#include <string>

namespace platform::glx {

// A symbol of the opened library, or of the process's own libraries when the library is not open.
// Null when neither has it.
void* LibrarySymbol(const char* name);

bool LibraryIsOpen();
// "libGL.so.1 could not be loaded: <the loader's reason>", for messages when the library is not open.
std::string LibraryLoadFailure();

// Where names are looked up, for messages: the path of the opened library, or the requested file name
// with the reason it could not be loaded.
std::string DescribeLibrary();

}  // namespace platform::glx
