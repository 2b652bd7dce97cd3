// The sanitizer runtime's default options, built into every executable of a sanitizer build, so that a
// run by hand behaves as a run by the suite; ASAN_OPTIONS and LSAN_OPTIONS add to them or override them.
//
// NOTE: intercept_tls_get_addr=0. GCC's runtime up to 13 (LLVM's up to 16) misreads a dynamic TLS
// block's header that glibc no longer writes; Mesa's threads use dynamic TLS, so LeakSanitizer's tracer
// dies at exit at random ("Tracer caught signal 11"). Without the interceptor dynamic TLS goes unscanned.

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
