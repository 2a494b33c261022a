// packrill: packs entries from a file or standard input with Packrill's
// strategies, found through the registry.
#include "CommandLine.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <new>
#include <string_view>
#include <vector>

int main(int argc, char** argv) {
  try {
    std::ios::sync_with_stdio(false);
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    return packrill_cli::RunPackrill(arguments, {std::cin, std::cout, std::cerr, isatty(STDERR_FILENO) == 1});
  } catch (const std::bad_alloc&) {
    // Where even the streams or the message cannot be had: a line of its
    // own, written without memory.
    std::fputs("packrill: Not enough memory\n", stderr);
    return packrill_cli::kExitRuntimeFailure;
  }
}
