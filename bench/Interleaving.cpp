#include "Interleaving.h"

#include <benchmark/benchmark.h>

namespace bench {

std::vector<char*> InitializeWithRandomInterleaving(int argc, char** argv) {
  static char interleaving[] = "--benchmark_enable_random_interleaving=true";
  std::vector<char*> args(argv, argv + argc);
  // After the program's name and before the given flags, which are read later and so win.
  args.insert(args.begin() + (argc > 0 ? 1 : 0), interleaving);
  args.push_back(nullptr);
  int count = static_cast<int>(args.size()) - 1;
  benchmark::Initialize(&count, args.data());
  args.resize(static_cast<std::size_t>(count));
  return args;
}

}  // namespace bench
