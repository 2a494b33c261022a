// The message the application's error handler shows for an exception.
#pragma once

#include <string>
#include <string_view>

namespace packdesk {

// The message of the exception being handled; call only inside a catch block.
std::string MessageOfCurrentException();

// A message as its box shows it: on lines of its own (what would act or turn
// the text as \xHH, as everywhere else), and a strategy's megabyte of words
// cut to their start, which a box can lay out at once.
std::string ShownMessage(std::string_view message);

}  // namespace packdesk
