/* Starting and stopping the component runtime on a thread. */
#pragma once

#include <comrt/Abi.h>

COMRT_BEGIN_DECLS

/* Starts the runtime for the calling thread as a single-threaded apartment.
 * Calls nest: each successful start needs its own stop. */
COMRT_API HResult CoInitialize(void);

/* Ends one start; the last stop on a thread releases what the runtime
 * keeps for it. */
COMRT_API void CoUninitialize(void);

/* Nonzero while the calling thread's apartment is started. */
COMRT_API int32_t IsApartmentStarted(void);

COMRT_END_DECLS
