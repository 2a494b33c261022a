#include "ErrorText.h"

#include <PrintableText.h>

#include <exception>
#include <new>

namespace packdesk {
namespace {

constexpr std::size_t kLongestShown = 2000;  // bytes: some thirty lines of a box

bool IsUtf8Continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string MessageOfCurrentException() {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return "Out of memory: the request was too large for the memory of this machine.";
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "An unknown error occurred.";
  }
}

std::string ShownMessage(std::string_view message) {
  if (message.size() <= kLongestShown) return PrintableText(message);
  std::size_t cut = kLongestShown;
  while (cut > 0 && IsUtf8Continuation(message[cut])) --cut;  // a character whole or not at all
  return PrintableText(message.substr(0, cut)) + "...";
}

}  // namespace packdesk
