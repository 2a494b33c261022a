/*
 * Calls the sink and turns a failure status into a thrown ComError.
 */
#include "ProgressReport.h"

#include <comfw/ComError.h>

namespace packrill {

void ProgressReport::Tell(std::int32_t placed) const {
  if (sink_ == nullptr) return;
  comfw::ClearErrorInfo();
  const comrt::HResult answer = sink_->Placed(placed, total_);
  if (comrt::Succeeded(answer)) return;
  std::string message = comfw::FailureMessage(answer);  // takes up the sink's error information
  // Replaced only after FailureMessage, so a cancel too takes up the error information.
  if (answer == PACKING_E_CANCELLED) message = "Packing cancelled";
  throw comfw::ComError(answer, message);
}

}  // namespace packrill
