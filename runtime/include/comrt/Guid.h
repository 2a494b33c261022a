// Reading and writing GUIDs in the registry form {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
#pragma once

#include <comrt/Abi.h>

#include <optional>
#include <string>
#include <string_view>

namespace comrt {

// Upper-case hexadecimal in braces, as the registry stores class identifiers.
std::string GuidToString(const Guid& guid);

// Accepts the registry form, with or without braces, in either case.
std::optional<Guid> ParseGuid(std::string_view text);

}  // namespace comrt
