// Google Benchmark, initialised from the command line with the repetitions
// of all cases run in a random order. A spell of load on a shared machine
// then falls on the cases of a ratio alike, rather than on all the runs of
// one of them, so the ratios move less from run to run. A value given on the
// command line holds.
#pragma once

#include <vector>

namespace bench {

// Answers the arguments that Google Benchmark did not take, the program's name first.
std::vector<char*> InitializeWithRandomInterleaving(int argc, char** argv);

}  // namespace bench
