// The GL context's interface: which context is current.
#include "platform/gl_context.h"

#include <cassert>

namespace platform {
namespace {

// The context made current last, for the GL loader (the program draws on its main thread only).
GLContext* currentContext = nullptr;

}  // namespace

// Destroying() is the implementation's to call, before it tears its context down; only checked here.
GLContext::~GLContext() {
  assert(currentContext != this && "a GLContext implementation must call Destroying() before it goes");
}

void GLContext::BecameCurrent() {
  currentContext = this;
}

void GLContext::Destroying() {
  if (currentContext == this) currentContext = nullptr;
}

GLContext* CurrentGLContext() {
  return currentContext;
}

}  // namespace platform
