// Floating-point environment of the process, set for the GL driver's sake before any window exists.
#pragma once

namespace platform::gl {

// Masks all floating-point exceptions (invalid operation, denormal operand, division by zero,
// overflow, underflow, precision) for the rest of the run, so that no condition inside a GL driver
// traps.
void MaskFloatingPointExceptions();

}  // namespace platform::gl
