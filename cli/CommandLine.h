// The whole program but its entry: the streams and whether standard error
// is a terminal come from the caller, so that tests can run it in-process.
#pragma once

#include <istream>
#include <ostream>
#include <span>
#include <string_view>

namespace packrill_cli {

inline constexpr int kExitSuccess = 0;
inline constexpr int kExitBadInput = 1;
inline constexpr int kExitRuntimeFailure = 2;

struct Streams {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  bool errIsTerminal = false;
};

// arguments: the command line without the program's name. Answers the exit status.
int RunPackrill(std::span<const std::string_view> arguments, Streams streams);

}  // namespace packrill_cli
