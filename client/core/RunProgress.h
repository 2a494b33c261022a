// How far a run has come, told to the user once it has lasted long enough
// to be worth showing, and the user's cancel. Free of any toolkit: the view
// that shows it is behind ProgressView.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace packdesk {

// Where a run's progress is shown and a cancel chosen.
class ProgressView {
 public:
  virtual ~ProgressView() = default;
  // Shows the progress, opening the view the first time: a text naming what
  // runs and how far it has come, and the share done, of RunProgress::kSteps.
  virtual void Show(const std::string& text, int done) = 0;
  // Lets the user act on what is shown; true once Cancel has been chosen.
  virtual bool CancelChosen() = 0;
};

// Raised to end a run that the user cancelled; the run undoes what it did.
class RunCancelled : public std::runtime_error {
 public:
  RunCancelled() : std::runtime_error("The run was cancelled") {}
};

// A run: some packings of the same items, then the tree filled with the
// best one's bins. Each of these counts as one equal part of the whole.
class RunProgress {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // A run that ends sooner shows nothing.
  static constexpr std::chrono::milliseconds kQuietTime{500};
  // The least time between two updates of what is shown.
  static constexpr std::chrono::milliseconds kUpdateTime{50};
  static constexpr int kSteps = 1000;

  RunProgress(ProgressView& view, int packings, std::int64_t items, Clock clock = std::chrono::steady_clock::now);

  // Each of these answers false once the run is to end: the user cancelled.
  // The next packing, by its strategy's name.
  bool BeginPacking(std::string strategy);
  // Of the total items of the current packing, placed are in their bins.
  bool Placed(std::int64_t placed, std::int64_t total);
  // The tree is filled with the bins of the strategy named.
  bool BeginTree(std::string strategy);
  // Items in the tree so far.
  bool Filled(std::int64_t items);

  bool Cancelled() const { return cancelled_; }

 private:
  enum class Urgency { Timely, AtOnce };
  bool Report(Urgency urgency);
  std::string Text() const;
  int Done() const;

  ProgressView& view_;
  const int packings_;
  const std::int64_t items_;
  Clock clock_;
  const std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point updated_{};
  bool shown_ = false;
  bool cancelled_ = false;
  int packing_ = 0;  // 1 for the first; packings_ + 1 while the tree fills
  std::string strategy_;
  std::int64_t done_ = 0;   // items placed or filled in the current part
  std::int64_t total_ = 0;  // of the current part
};

// Digits in groups of three, for counts of items.
std::string GroupedDigits(std::int64_t number);

}  // namespace packdesk
