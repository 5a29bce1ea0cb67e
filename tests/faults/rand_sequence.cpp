// Prints the first COUNT results of the C library's rand() after srand(SEED): the letters and
// places a game seeded with SEED draws, in order.
// Usage: rand_sequence SEED COUNT
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SEED COUNT\n", argv[0]);
    return 2;
  }
  std::srand(static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)));
  for (long i = std::strtol(argv[2], nullptr, 10); i > 0; --i) std::printf("%d\n", std::rand());
  return 0;
}
