// Copies its first argument into a local buffer: a call _FORTIFY_SOURCE checks and a frame the stack
// protector guards.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  char buffer[64] = {};
  if (argc > 1 && std::strlen(argv[1]) < sizeof buffer) std::memcpy(buffer, argv[1], std::strlen(argv[1]));
  std::puts(buffer);
  return 0;
}
