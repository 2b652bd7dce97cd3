// Test support: a recorder swapped into the GL pointer table. Every call through the table is logged
// with its arguments (numbers as doubles, pointers as their address); with pass-through on, the call
// then goes on to the real GL function. The previous table is put back when the recorder is destroyed.
#pragma once

#include <string>
#include <vector>

#include "platform/gl/gl.h"

struct GLCall {
  std::string name;
  std::vector<double> args;
  std::string Text() const;  // "glBindTexture(3553, 0)"
};

// A call as expected: Call("glBindTexture", gl::GL_TEXTURE_2D, name).
template <class... A>
GLCall Call(const char* name, A... args) {
  return GLCall{name, {static_cast<double>(args)...}};
}

// Calls with every argument printed in full (%.17g), so that float rounding shows.
std::string Exact(const GLCall& call);
std::vector<std::string> Exact(const std::vector<GLCall>& calls);

class GLRecorder {
 public:
  explicit GLRecorder(bool passThrough);
  ~GLRecorder();
  GLRecorder(const GLRecorder&) = delete;
  GLRecorder& operator=(const GLRecorder&) = delete;

  const std::vector<GLCall>& Calls() const { return calls_; }
  std::vector<std::string> Names() const;
  std::vector<std::string> Texts() const;
  void Clear() { calls_.clear(); }

  // Used by the recording functions.
  static GLRecorder* Active();
  void Log(GLCall call) { calls_.push_back(std::move(call)); }
  const platform::gl::GLTable& Real() const { return real_; }
  bool PassThrough() const { return passThrough_; }

 private:
  platform::gl::GLTable real_;
  bool passThrough_;
  std::vector<GLCall> calls_;
  GLRecorder* previous_;
};
