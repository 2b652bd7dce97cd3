// Test support: where this build tree put what the tests start (the program, its reference programs,
// the libGL stand-ins). Compiled into one file of the support library, so that the tests' own code
// is the same in every build tree and the sanitizer build takes it from the compiler cache.
#pragma once

namespace build_tree {
const char* Program();          // the texscene binary
const char* ToggleReference();  // the plain GTK toggle button layout_test compares with
const char* GlxLessGlDir();     // the folder of the libGL.so.1 without GL or GLX functions
const char* GlStandInDir();     // the folder of the libGL.so.1 stand-in (slow frames)
const char* AllocCounter();     // the allocation counter, preloaded into the program
bool Sanitized();               // whether the program's code is built with the sanitizers
int ToolkitMajor();             // the GTK the program is built with: 2 or 3 (-DTEXSCENE_TOOLKIT)
const char* Toolkit();          // the toolkit back end built: "gtk2" or "gtk3"
const char* ToolkitVersion();   // the version of that GTK's development files, e.g. "3.24.38"
// A build tree of the other toolkit back end, when the configure step was given one
// (TEXSCENE_OTHER_BACK_END_TREE; ./test gives its GTK 3 tree the GTK 2 tree); else empty.
const char* OtherBackEndTree();
}  // namespace build_tree
