#include "Interleaving.h"

namespace bench {

std::vector<char*> WithRandomInterleaving(int argc, char** argv) {
  static char interleaving[] = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args(argv, argv + argc);
  // After the program's name and before the given flags, which are read later and so win.
  args.insert(args.begin() + (argc > 0 ? 1 : 0), interleaving);
  args.push_back(nullptr);
  return args;
}

}  // namespace bench
