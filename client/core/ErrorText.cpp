/*
 * Words the exception in flight as a message, and makes foreign text fit to show by cutting it
 * between characters and escaping it.
 */
#include "ErrorText.h"

#include <PrintableText.h>
#include <comrt/Utf.h>

#include <exception>
#include <new>

namespace packdesk {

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

std::string ShownText(std::string_view text, std::size_t longest) {
  if (text.size() <= longest) return PrintableText(text);
  // The text is longer than longest here, so text[cut] is in range.
  std::size_t cut = longest;
  while (cut > 0 && comrt::utf_detail::IsUtf8Continuation(text[cut])) --cut;  // a character whole or not at all
  return PrintableText(text.substr(0, cut)) + "...";
}

}  // namespace packdesk
