// The message the application's error handler shows for an exception.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace packdesk {

// The message of the exception being handled; call only inside a catch block.
std::string MessageOfCurrentException();

// Someone else's text as the window shows it: what would act on it or turn
// it as \xHH, as everywhere else, and cut to its first longest bytes (and
// "...") between characters, so that a megabyte of it lays out at once.
std::string ShownText(std::string_view text, std::size_t longest);

// A message as its box shows it: some thirty lines at most.
inline std::string ShownMessage(std::string_view message) { return ShownText(message, 2000); }

}  // namespace packdesk
