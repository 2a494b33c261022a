/* Packing through the C binding, for the tests to compare with C++. */
#pragma once

#include <comrt/Abi.h>

#ifdef __cplusplus
extern "C" {
using comrt::Guid;
using comrt::HResult;
#endif

/* Creates the class by identifier and packs the values into bins of
 * bin_size, all through C declarations; writes the packer's name, its bin
 * count and waste, and its bins as text ("{500, 200} {700}"). name holds
 * 64 chars. */
HResult PackInC(const Guid* clsid, int32_t bin_size, const int32_t* values, int32_t count, char* name, int32_t* bins,
                double* waste, char* text, uint32_t text_size);

/* What a sink written in C saw of a packing through IOneDBinProgress. */
typedef struct CProgress {
  int32_t reports;
  int32_t last_placed;
  int32_t last_total;
  int32_t bins;       /* the packer's BinCount afterwards */
  uint32_t sink_refs; /* the sink's references afterwards: 1, its maker's */
  char message[64];   /* the packing's error message, ASCII */
} CProgress;

/* Packs quantity items of value into bins of bin_size with OptimizeWithProgress
 * and a sink that cancels at its report number cancel_at (0: never). */
HResult PackWithProgressInC(const Guid* clsid, int32_t bin_size, int32_t quantity, int32_t value, int32_t cancel_at,
                            CProgress* seen);

/* The calls that take an identifier by address, made in C with a null
 * identifier where the call's argument is the one named. */
typedef enum CNullIdentifier {
  kPackerQueryWithoutInterface,
  kProgressQueryWithoutInterface,
  kErrorSupportQueryWithoutInterface,
  kErrorSupportAskedWithoutInterface,
  kFactoryQueryWithoutInterface,
  kFactoryCreateWithoutInterface,
  kEntryPointWithoutClass,
  kEntryPointWithoutInterface
} CNullIdentifier;

/* Makes the call on a Next Fit packer, its factory or the library's entry
 * point (library: the server's path) and answers its status; the thread's
 * error information is left for the caller to read. Before asking
 * InterfaceSupportsErrorInfo it sets the message "earlier failure". */
HResult CallWithNullIdentifierInC(const char* library, CNullIdentifier call);

/* The calling thread's error message as ASCII, dropping the rest; empty when there is none. */
void TakeMessageInC(char* text, uint32_t text_size);

#ifdef __cplusplus
}
#endif
