// Floating-point environment of the process, set for the GL driver's sake before any window exists.
#pragma once

#include <cfenv>

namespace platform::gl {

// Masks all floating-point exceptions for the rest of the run (feholdexcept sets every mask, the x87's
// and the SSE unit's on x86), so that no condition inside a GL driver traps.
inline void MaskFloatingPointExceptions() {
  std::fenv_t previous;
  std::feholdexcept(&previous);
}

}  // namespace platform::gl
