// What a client written from the published interface alone has to hand: a
// private registry with Packrill registered by comreg, the runtime started,
// packers made by class identifier, and a look at what the process maps.
#pragma once

#include <BinIntf.h>
#include <ReferencePacking.h>
#include <comfw/ComPtr.h>
#include <comrt/Abi.h>

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace outside {

inline const std::filesystem::path kPackrill = PACKRILL_SO;

struct Strategy {
  const char* name;
  comrt::Guid clsid;
  reference::Rule rule;

  friend void PrintTo(const Strategy& strategy, std::ostream* out) { *out << strategy.name; }
};

inline const Strategy kStrategies[] = {{"Next Fit", Class_NextFit, reference::Rule::NextFit},
                                       {"First Fit", Class_FirstFit, reference::Rule::FirstFit},
                                       {"Best Fit", Class_BestFit, reference::Rule::BestFit}};

// Runs comreg with the arguments; answers its exit status (-1 for a signal).
int RunComreg(const std::vector<std::string>& args);

// Whether the process has the library mapped, without loading it.
bool IsLoaded(const std::filesystem::path& library);

// The thread's error information, taken: empty when there is none.
std::string TakeMessage();

// Packrill registered in a registry of the test's own, the runtime started;
// at the end every packer is gone, so the runtime lets Packrill go.
class RegisteredPackrill : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A new packer of the class through the runtime, as IOneDBin2.
  comfw::ComPtr<IOneDBin2> Create(const comrt::Guid& clsid);

  test_support::ScopedRegistry registry_;
  test_support::ApartmentScope apartment_;
};

}  // namespace outside
