// The GLX functions the context calls: one table of pointers named as the functions, resolved all or
// nothing from the OpenGL library this backend opens and owns. Internal to glx/; needs the system's GLX
// header, so never included together with platform/gl/gl.h.
#pragma once

#include <GL/glx.h>

namespace platform::glx {

// X(name, return type, parameter list). All are required.
#define TEXSCENE_GLX_FUNCTIONS(X)                                                                  \
  X(glXQueryExtension, Bool, (Display * display, int* errorBase, int* eventBase))                  \
  X(glXGetFBConfigs, GLXFBConfig*, (Display * display, int screen, int* count))                    \
  X(glXGetFBConfigAttrib, int, (Display * display, GLXFBConfig config, int attribute, int* value)) \
  X(glXCreateNewContext, GLXContext,                                                               \
    (Display * display, GLXFBConfig config, int renderType, GLXContext shareList, Bool direct))    \
  X(glXMakeCurrent, Bool, (Display * display, GLXDrawable drawable, GLXContext context))           \
  X(glXSwapBuffers, void, (Display * display, GLXDrawable drawable))                               \
  X(glXDestroyContext, void, (Display * display, GLXContext context))                              \
  X(glXGetCurrentContext, GLXContext, ())

#define TEXSCENE_GLX_DECLARE(name, ret, params) extern ret(*name) params;
TEXSCENE_GLX_FUNCTIONS(TEXSCENE_GLX_DECLARE)
#undef TEXSCENE_GLX_DECLARE

// Fills the table once from the OpenGL library (LoadOpenGLLibrary tried first). Throws platform::Error
// naming the library and every function it lacks, or the missing glXGetProcAddressARB; the table stays null.
void ResolveGLXFunctions();

// A GL function through glXGetProcAddressARB of the OpenGL library (or of the process's libraries); null
// when there is no such lookup or it knows no such function.
void* GetProcAddress(const char* name);

}  // namespace platform::glx
