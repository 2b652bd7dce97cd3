// Floating-point environment: see fpu.h.
#include "platform/gl/fpu.h"

#include <cfenv>
#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

namespace {
#if defined(__x86_64__) || defined(__i386__)
constexpr unsigned kSseMasks = 0x1F80;  // MXCSR: IM DM ZM OM UM PM
constexpr unsigned short kX87Masks = 0x003F;  // x87 control word: IM DM ZM OM UM PM
#endif
}  // namespace

namespace platform::gl {

void MaskFloatingPointExceptions() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_setcsr(_mm_getcsr() | kSseMasks);
  unsigned short control = 0;
  __asm__ volatile("fnstcw %0" : "=m"(control));
  control |= kX87Masks;
  __asm__ volatile("fldcw %0" : : "m"(control));
#else
  std::fenv_t environment;
  std::feholdexcept(&environment);
#endif
}

}  // namespace platform::gl
