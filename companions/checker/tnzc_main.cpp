// The hash checker `TNZC`: see companions/checker/hash_checker.h.
#include <iostream>

#include "companions/checker/hash_checker.h"

int main(int argc, char** argv) {
  return kve::RunHashChecker(argc - 1, argv + 1, std::cout) & 0xFF;
}
