// Starting and stopping the component runtime on a thread.
#pragma once

#include <comrt/Abi.h>

namespace comrt {

// Starts the runtime for the calling thread as a single-threaded apartment.
// Calls nest: each successful start needs its own stop.
HResult CoInitialize();

// Ends one start; the last stop on a thread releases what the runtime
// keeps for it.
void CoUninitialize();

bool IsApartmentStarted();

}  // namespace comrt
