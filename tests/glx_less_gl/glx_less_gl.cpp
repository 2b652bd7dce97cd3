// A "libGL.so.1" that loads but offers no GL or GLX function at all, for the start-up failure that
// names the library actually opened and every GLX function it lacks.
extern "C" __attribute__((visibility("default"))) int texsceneGlxLessGL() {
  return 0;
}
