/*
 * Runs a packer's Optimize, through its progress interface when it has one. The sink passes each
 * report on to RunProgress and answers a cancel with PACKING_E_CANCELLED, which ends as
 * RunCancelled if the packer hands it back.
 */
#include "ProgressSink.h"

#include <comfw/ComError.h>

namespace packdesk {

comrt::HResult ProgressSink::Placed(std::int32_t placed, std::int32_t total) {
  bool go_on = true;
  const comrt::HResult status = comfw::SafeCall([&] { go_on = progress_.Placed(placed, total); });
  if (comrt::Failed(status)) return status;
  return go_on ? comrt::S_OK : PACKING_E_CANCELLED;
}

void OptimizeFollowed(OneDBin2Ptr& packer, RunProgress& progress) {
  comfw::ComPtr<IOneDBinProgress> followed;
  if (comrt::Failed(packer.Interface()->QueryInterface(IID_IOneDBinProgress, followed.Out()))) {
    packer.Optimize();  // a packer that cannot tell: its packing is one step
    return;
  }
  auto sink = comfw::MakeComObject<IPackingProgress, ProgressSink>(progress);
  const comrt::HResult status = followed->OptimizeWithProgress(sink.Get());
  // The status counts as a cancel only when the user did cancel; otherwise it goes to OleCheck
  // like the rest.
  if (status == PACKING_E_CANCELLED && progress.Cancelled()) {
    comfw::ClearErrorInfo();
    throw RunCancelled();
  }
  comfw::OleCheck(status);
}

}  // namespace packdesk
