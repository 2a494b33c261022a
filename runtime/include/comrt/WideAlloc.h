/* Wide strings that cross the binary interface. The runtime allocates and
 * frees them, so a string made in one module may be freed in another. */
#pragma once

#include <comrt/Abi.h>

COMRT_BEGIN_DECLS

/* A copy of length code units of text (which may be null when length is 0),
 * terminated by a zero unit. Null when memory runs out, and for a length past
 * 2147483642 units (a "negative" one among them): as on the platform this
 * mirrors, a string's bytes, with its length and terminator, count in 32 bits. */
COMRT_API BStr SysAllocStringLen(const char16_t* text, uint32_t length);

/* Frees a string made by SysAllocStringLen; null is allowed. */
COMRT_API void SysFreeString(BStr text);

/* Code units in the string, not counting the terminator; 0 for null. */
COMRT_API uint32_t SysStringLen(BStr text);

COMRT_END_DECLS
