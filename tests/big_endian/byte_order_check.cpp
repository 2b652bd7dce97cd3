// Exits 0 when the CPU it runs on has the byte order named as its argument ("big" or "little"), and says
// which it has otherwise: the big-endian stage's proof that its tests ran on a big-endian CPU.
#include <bit>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  const char* order = std::endian::native == std::endian::big ? "big" : "little";
  if (argc != 2 || std::strcmp(argv[1], order) != 0) {
    std::fprintf(stderr, "byte_order_check: this CPU is %s-endian, not %s-endian\n", order,
                 argc == 2 ? argv[1] : "(none named)");
    return 1;
  }
  std::printf("this CPU is %s-endian\n", order);
  return 0;
}
