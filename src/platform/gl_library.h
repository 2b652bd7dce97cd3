// The OpenGL library handle shared by the GL entry points and the GLX code of the OpenGL control:
// opened once by file name, closed at process exit by the system. Internal to the platform layer.
#pragma once

namespace gl_library {

// Opens the library (idempotent). Returns whether it is open.
bool Open(const char* fileName);

// A symbol of the opened library, or of the process's own libraries when the library is not open.
// Null when neither has it.
void* Symbol(const char* name);

}  // namespace gl_library
