// The window's sink for a packer's progress: a component object that tells
// a RunProgress how far a packing has come and answers the user's cancel.
#pragma once

#include "RunProgress.h"

#include <BinIntf.h>
#include <OneDBin2Ptr.h>
#include <comfw/ComObject.h>

namespace packdesk {

class ProgressSink final : public comfw::ComObjectOf<IPackingProgress> {
 public:
  explicit ProgressSink(RunProgress& progress) : progress_(progress) {}

  comrt::HResult COMRT_CALL Placed(std::int32_t placed, std::int32_t total) override;

 private:
  RunProgress& progress_;
};

// Packs, telling progress of the packing when the packer can tell of it;
// raises RunCancelled when the user cancelled, the packer left unpacked.
void OptimizeFollowed(OneDBin2Ptr& packer, RunProgress& progress);

}  // namespace packdesk
