// The sanitizer runtime's default options, built into every executable of a sanitizer build (the
// program, the tests, the tools the tests start), so that a run by hand behaves as a run by the suite.
// Settings in ASAN_OPTIONS and LSAN_OPTIONS are read after these and add to them or override them.
//
// NOTE: intercept_tls_get_addr=0. The runtime of GCC up to 13 (and LLVM up to 16) intercepts
// __tls_get_addr and, for a dynamic TLS block at a certain page offset, reads a header that glibc has
// not written since 2.25: it takes garbage for the block's address and size. Mesa's threads use dynamic
// TLS, so LeakSanitizer's tracer then dies at exit at random ("Tracer caught signal 11"), with no leak
// to report. Without the interceptor the leak checker does not scan dynamic TLS blocks; the suite's
// runs report no leak that way.

extern "C" {

// Read by AddressSanitizer at start-up, before ASAN_OPTIONS (common flags included).
__attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "intercept_tls_get_addr=0";
}

// Read by LeakSanitizer before LSAN_OPTIONS.
__attribute__((visibility("default"), used)) const char* __lsan_default_options() {
  return "intercept_tls_get_addr=0";
}
}
