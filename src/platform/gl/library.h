// The OpenGL library handle shared by the GL entry points and the GLX functions of the OpenGL
// control: opened once by file name, closed at process exit by the system; one lookup of names in it
// for both. Internal to the platform layer.
#pragma once

#include <string>

namespace gl_library {

// Opens the library (idempotent once it has opened). Returns whether it is open.
bool Open(const char* fileName);

// A symbol of the opened library, or of the process's own libraries when the library is not open.
// Null when neither has it.
void* Symbol(const char* name);

// A function through glXGetProcAddressARB of the opened library (or of the process's libraries):
// how GL functions beyond the library's own exports are found. Null when there is no such lookup or
// it knows no such function.
void* ProcAddress(const char* name);
bool HasProcAddress();

bool IsOpen();
// "libGL.so.1 could not be loaded: <the loader's reason>", for messages when the library is not open.
std::string LoadFailure();

// Where names are looked up, for messages: the path of the opened library, or the requested file name
// with the reason it could not be loaded.
std::string Describe();

}  // namespace gl_library
