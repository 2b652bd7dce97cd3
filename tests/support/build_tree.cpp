#include "build_tree.h"

namespace build_tree {
const char* Program() { return TEXSCENE_BINARY; }
const char* ToggleReference() { return TOGGLE_REFERENCE; }
const char* GlxLessGlDir() { return GLX_LESS_GL_DIR; }
const char* GlStandInDir() { return GL_STAND_IN_DIR; }
const char* AllocCounter() { return ALLOC_COUNTER; }
bool Sanitized() { return TEXSCENE_SANITIZED; }
int ToolkitMajor() { return TEXSCENE_TOOLKIT_MAJOR; }
const char* Toolkit() { return TEXSCENE_TOOLKIT; }
const char* ToolkitVersion() { return TEXSCENE_TOOLKIT_VERSION; }
const char* OtherBackEndTree() { return TEXSCENE_OTHER_BACK_END_TREE; }
}  // namespace build_tree
