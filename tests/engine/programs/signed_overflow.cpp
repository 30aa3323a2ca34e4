// signed_overflow N: adds N to the largest int, which overflows for any N
// above 0. Built with the project's flags, so that in the sanitizer build
// UBSan reports it as it would a fault of ours.
#include <climits>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const int n = argc == 2 ? atoi(argv[1]) : 0;
  const int sum = INT_MAX + n;
  printf("%d\n", sum);
  return 0;
}
