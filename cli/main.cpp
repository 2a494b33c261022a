// packrill: packs entries from a file or standard input with Packrill's
// strategies, found through the registry.
#include "CommandLine.h"

#include <unistd.h>

#include <iostream>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  return packrill_cli::RunPackrill(arguments, {std::cin, std::cout, std::cerr, isatty(STDERR_FILENO) == 1});
}
