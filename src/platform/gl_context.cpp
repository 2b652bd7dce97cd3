// The GL context's interface: which context is current.
#include "platform/gl_context.h"

namespace platform {
namespace {

// The context made current last, for the GL loader (the program draws on its main thread only).
GLContext* currentContext = nullptr;

}  // namespace

GLContext::~GLContext() {
  Destroying();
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
