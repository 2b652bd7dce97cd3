// What the GL context's framebuffer actually has, read back from the window system (the context's
// PixelFormat, handed on by TOpenGLControl).
#pragma once

struct TPixelFormat {
  bool doubleBuffer = false;
  bool rgba = false;
  int redBits = 0, greenBits = 0, blueBits = 0, alphaBits = 0;
  int depthBits = 0, stencilBits = 0, auxBuffers = 0, samples = 0;
  int visualDepth = 0;  // of the X visual the area's window has
};
