// Test support: see gl_recorder.h.
#include "support/gl_recorder.h"

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <type_traits>

namespace {

// The recording functions are plain function pointers without an object, so they find their
// recorder through this global.
GLRecorder* activeRecorder = nullptr;

template <class T>
double AsNumber(T value) {
  // A pointer cannot be cast straight to double, so it goes through an integer; addresses below
  // 2^53 stay exact.
  if constexpr (std::is_pointer_v<T>) {
    return static_cast<double>(reinterpret_cast<std::uintptr_t>(value));
  } else {
    return static_cast<double>(value);
  }
}

// One recording function per table member: logs, then forwards when asked to.
template <auto Member, const char* Name, class F>
struct Recording;

template <auto Member, const char* Name, class R, class... A>
struct Recording<Member, Name, R (*)(A...)> {
  static R Call(A... args) {
    GLRecorder* recorder = GLRecorder::Active();
    // Logged before forwarding, so calls appear in the order they were made.
    recorder->Log(GLCall{Name, {AsNumber(args)...}});
    if (recorder->PassThrough()) return (recorder->Real().*Member)(args...);
    // Without pass-through nothing reaches GL, and the caller gets a zero or null result.
    if constexpr (!std::is_void_v<R>) return R{};
  }
};

// A string literal cannot be a template argument, so each function name gets an array of its own.
#define TEXSCENE_GL_NAME(name, ret, params, ...) constexpr char k_##name[] = #name;
TEXSCENE_GL_FUNCTIONS(TEXSCENE_GL_NAME)
#undef TEXSCENE_GL_NAME

platform::gl::GLTable RecordingTable() {
  // Built from the same function list as the names, so each listed function gets its own recording
  // entry.
  platform::gl::GLTable table{};
#define TEXSCENE_GL_RECORD(name, ret, params, ...) \
  table.name = &Recording<&platform::gl::GLTable::name, k_##name, platform::gl::GLTable::name##Proc>::Call;
  TEXSCENE_GL_FUNCTIONS(TEXSCENE_GL_RECORD)
#undef TEXSCENE_GL_RECORD
  return table;
}

}  // namespace

std::string GLCall::Text() const {
  std::ostringstream text;
  text << name << '(';
  for (std::size_t i = 0; i < args.size(); ++i) text << (i ? ", " : "") << args[i];
  text << ')';
  return text.str();
}

// Seventeen digits identify a double exactly: 0.1f gives 0.10000000149011612 here, but 0.1 in
// Text(), whose stream keeps six.
std::string Exact(const GLCall& call) {
  std::string text = call.name + "(";
  for (std::size_t i = 0; i < call.args.size(); ++i) {
    char number[32];
    std::snprintf(number, sizeof number, "%.17g", call.args[i]);
    text += (i ? ", " : "") + std::string(number);
  }
  return text + ")";
}

std::vector<std::string> Exact(const std::vector<GLCall>& calls) {
  std::vector<std::string> texts;
  for (const GLCall& call : calls) texts.push_back(Exact(call));
  return texts;
}

// The initialisers save the current table and recorder before the body replaces both; saved later,
// real_ would hold the recording functions themselves.
GLRecorder::GLRecorder(bool passThrough)
    : real_(platform::gl::CurrentGLTable()), passThrough_(passThrough), previous_(activeRecorder) {
  activeRecorder = this;
  platform::gl::InstallGLTable(RecordingTable());
}

// Recorders must be destroyed in reverse order of creation, or an older table and recorder would
// be put back too early.
GLRecorder::~GLRecorder() {
  platform::gl::InstallGLTable(real_);
  activeRecorder = previous_;
}

GLRecorder* GLRecorder::Active() { return activeRecorder; }

std::vector<std::string> GLRecorder::Names() const {
  std::vector<std::string> names;
  for (const GLCall& call : calls_) names.push_back(call.name);
  return names;
}

std::vector<std::string> GLRecorder::Texts() const {
  std::vector<std::string> texts;
  for (const GLCall& call : calls_) texts.push_back(call.Text());
  return texts;
}
