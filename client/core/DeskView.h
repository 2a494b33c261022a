// What the window's logic asks of a window: the texts of its edits, its
// captions, its buttons, its tree, its message boxes and beep. Each platform
// answers with its own controls; tests answer with a fake.
#pragma once

#include "RunProgress.h"

#include <OneDBin2Ptr.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace packdesk {

enum class DeskEdit { Quantity, Description, Value, BinSize };
enum class DeskCaption { Algorithm, Waste };

class DeskView {
 public:
  virtual ~DeskView() = default;

  // An edit's text, narrowed.
  virtual std::string EditText(DeskEdit edit) const = 0;
  virtual void FocusQuantity() = 0;
  virtual void SetCaption(DeskCaption caption, const std::string& text) = 0;
  // Keeps both captions as they are now; calling the answer puts them back.
  virtual std::function<void()> KeepCaptions() = 0;
  virtual void DisableButtons() = 0;
  // The system's decimal separator, for the waste.
  virtual std::string DecimalSeparator() const = 0;
  // A plain message box with a single OK button.
  virtual void ShowMessage(const std::string& text) = 0;
  virtual void Beep() = 0;
  // Where a run shows its progress; opened only when the run first shows it.
  virtual std::unique_ptr<ProgressView> MakeProgressView() = 0;
  // Walks the packer's bins into the tree, after the nodes already there,
  // with its repainting suspended; raises RunCancelled (the nodes of this
  // walk taken back) when progress says the user cancelled.
  virtual void FillTree(OneDBin2Ptr& packer, std::size_t items, RunProgress* progress) = 0;
};

}  // namespace packdesk
