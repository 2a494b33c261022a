// Packdesk's logic and the command-line packer with a strategy of someone
// else's that misbehaves: RoguePacker.so registered in place of Next Fit,
// where it wins every tie. Each fault ends in a clear error that names the
// strategy, never a crash, a hang or a report passed off as sound.
#include "OutsideClient.h"

#include <BinWalk.h>
#include <DeskLogic.h>
#include <RegistryTestSupport.h>
#include <comfw/CreateComObject.h>
#include <comrt/Guid.h>
#include <comrt/Registry.h>
#include <comrt/Status.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

using packdesk::DeskCaption;
using packdesk::DeskEdit;
using packdesk::DeskLogic;

const std::filesystem::path kRogue = ROGUE_PACKER;

// When the fault shows: while packing (the run goes on without the rogue
// where it can), in the walk of the rogue's bins, only in its items' values
// (which Packdesk does not show), or never (the run completes).
enum class Shows { Packing, Walk, Values, Never };

// The command line escapes control bytes, so one case needs a second wording in cli_message; an
// empty cli_message means that both programs show message. In the Never cases message is empty and
// nothing compares it.
struct Fault {
  const char* name;
  const char* fault;
  Shows shows;
  std::string message;                   // after "Next Fit: "
  std::string cli_message = "";          // where the command line shows it otherwise
  std::string shown_name = "Rogue Fit";  // on the window's label, where the run completes
};

// GoogleTest finds this by the parameter's type and prints the fault word in a failure, instead of
// the bytes of the struct.
void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.fault; }

// What a failure without words of its own must show: the runtime's text for E_FAIL.
std::string Unspecified() { return comrt::StatusMessage(comrt::E_FAIL); }

// A name of a million and ten characters on the label: its first 200 bytes.
std::string LongNameShown() {
  // Ten ASCII bytes, then 95 characters of two bytes each, make exactly 200 bytes, so the cut
  // falls between two characters and the ellipsis follows a whole one.
  std::string shown = "Rogue Fit ";
  while (shown.size() < 200) shown += "\xC3\xA9";
  return shown + "...";
}

// The numbers in the messages follow from the input of both tests, three bricks of 1000 in bins of
// 1000: 3 items, 3 bins and values adding up to 3000. Changing that input means changing these
// texts too.
const Fault kFaults[] = {
    {"FailsSetBinSize", "fails:SetBinSize", Shows::Packing, "the rogue refuses SetBinSize"},
    {"FailsAddItems", "fails:AddItems", Shows::Packing, "the rogue refuses AddItems"},
    {"FailsAlgorithmName", "fails:AlgorithmName", Shows::Packing, "the rogue refuses AlgorithmName"},
    {"FailsOptimize", "fails:Optimize", Shows::Packing, "the rogue refuses Optimize"},
    {"FailsOptimizeWithoutWords", "fails-bare:Optimize", Shows::Packing, Unspecified()},
    {"FailsPercentWaste", "fails:PercentWaste", Shows::Packing, "the rogue refuses PercentWaste"},
    {"FailsWithATerminalsEscape", "fails-escaping:Optimize", Shows::Packing, "the rogue\x1B[2J refuses\nOptimize",
     "the rogue\\x1B[2J refuses\\x0AOptimize"},
    {"Throws", "throws", Shows::Packing, "it let an exception out: the rogue's own exception"},
    {"ThrowsNoException", "throws-int", Shows::Packing, "it let an exception out"},
    {"IsNoPacker", "no-interface", Shows::Packing, "Interface not supported"},
    {"WastesNoNumber", "infinite-waste", Shows::Packing, "it answered a waste that is no number"},
    {"FailsBinCount", "fails:BinCount", Shows::Walk, "the rogue refuses BinCount"},
    {"FailsNextBin", "fails:NextBin", Shows::Walk, "the rogue refuses NextBin"},
    {"FailsNextItem", "fails:NextItem", Shows::Walk, "the rogue refuses NextItem"},
    {"EndlessBins", "endless-bins", Shows::Walk, "its walk has more bins than the 3 items added"},
    {"EndlessItems", "endless-items", Shows::Walk, "its walk has more items than the 3 added"},
    {"AnItemNeverAdded", "extra-item", Shows::Walk, "its walk has more items than the 3 added"},
    {"LosesAnItem", "lost-item", Shows::Walk, "its walk has 2 of the 3 items added"},
    {"Miscounts", "miscount", Shows::Walk, "it counts 2147483647 bins but its walk has 3"},
    {"ChangesAValue", "strange-value", Shows::Values, "its items' values add up to 3001, not the 3000 added"},
    {"WritesAnOddBoolean", "odd-boolean", Shows::Never, ""},
    {"HasANullName", "null-name", Shows::Never, "", "", ""},
    {"HasAnOddName", "odd-name", Shows::Never, "", "", "Rogue\\x00Fit\\x0A\\x1B[31m"},
    {"HasALongName", "long-name", Shows::Never, "", "", LongNameShown()},
};

// Just what the run touches of a window.
class View : public packdesk::DeskView {
 public:
  // at() throws for a box that has no entry in edits, so a run that reads a further box fails the
  // test instead of getting an empty text.
  std::string EditText(DeskEdit edit) const override { return edits.at(edit); }
  void FocusQuantity() override {}
  void SetCaption(DeskCaption caption, const std::string& text) override { captions[caption] = text; }
  // The returned function carries its own copy of the captions as they are at this call, and
  // running it puts that copy back whole. It also holds this view's address, so it must not
  // outlive the view.
  std::function<void()> KeepCaptions() override {
    return [this, kept = captions] { captions = kept; };
  }
  void DisableButtons() override { buttons_enabled = false; }
  std::string DecimalSeparator() const override { return "."; }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void Beep() override {}
  std::unique_ptr<packdesk::ProgressView> MakeProgressView() override { return std::make_unique<NoProgress>(); }
  // The view itself serves as the batch that the walk fills, so bins counts the bins that the walk
  // has handed over, even if it fails later.
  void FillTree(OneDBin2Ptr& packer, std::size_t items, packdesk::RunProgress* progress) override {
    packdesk::WalkBins(packer, *this, items, progress);
  }
  // The tree's batch.
  void Reserve(std::size_t, std::size_t) {}
  void AppendBin() { ++bins; }
  void AppendItem(std::u16string_view) {}
  void Discard() {}

  // Three bricks of 1000 fill three bins of 1000 with no waste, so no strategy can do better than
  // another and the rogue's place in the order decides the tie.
  std::map<DeskEdit, std::string> edits{{DeskEdit::Quantity, "3"},
                                        {DeskEdit::Description, "brick"},
                                        {DeskEdit::Value, "1000"},
                                        {DeskEdit::BinSize, "1000"}};
  std::map<DeskCaption, std::string> captions;
  std::vector<std::string> messages;
  int bins = 0;
  bool buttons_enabled = true;

 private:
  class NoProgress : public packdesk::ProgressView {
    void Show(const std::string&, int) override {}
    bool CancelChosen() override { return false; }
  };
};

class RogueStrategy : public outside::RegisteredPackrill, public testing::WithParamInterface<Fault> {
 protected:
  void SetUp() override {
    outside::RegisteredPackrill::SetUp();
    // Only the library path under Next Fit's class is written over. The class is still looked up
    // as Next Fit, which is why the errors carry that name and not the rogue's.
    const std::string key = "CLSID\\" + comrt::GuidToString(Class_NextFit) + "\\InprocServer32";
    ASSERT_EQ(comrt::RegistryWrite({{key, "", kRogue.string()}}), comrt::S_OK) << outside::TakeMessage();
    // Set in the environment because the rogue is a library loaded by either program: the packer
    // started as a child process inherits the variable, and Packdesk's logic runs in this process.
    setenv("ROGUE_PACKER_FAULT", GetParam().fault, 1);
  }
  void TearDown() override {
    unsetenv("ROGUE_PACKER_FAULT");
    outside::RegisteredPackrill::TearDown();
  }

  std::string Named() const { return "Next Fit: " + GetParam().message; }
};

// GoogleTest allows only letters, digits and underscores in a test name, so the name field is used
// here and not the fault word, which holds colons and hyphens.
INSTANTIATE_TEST_SUITE_P(Faults, RogueStrategy, testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(RogueStrategy, PackdeskNamesItAndKeepsTheEntries) {
  View view;
  std::string error;
  {
    // The block ends the desk's life before the view is checked, so whatever its destructor does
    // to the view is part of what the checks see.
    DeskLogic desk(view);
    desk.btnAddClick();
    try {
      desk.btnOptimizeClick();
    } catch (const comfw::ComError& failure) {
      error = failure.what();
    }
    // The entry added before the run must survive it, whether it fails or completes: one entry
    // with quantity 3, not three entries.
    EXPECT_EQ(desk.FItemCount, 1);
    EXPECT_EQ(desk.FQuantities[0], 3);
  }
  EXPECT_TRUE(view.messages.empty());
  // Values falls to the other branch: Packdesk shows no values, so the changed one goes unnoticed
  // and the run completes.
  if (GetParam().shows == Shows::Packing || GetParam().shows == Shows::Walk) {
    EXPECT_EQ(error, Named());
    EXPECT_TRUE(view.buttons_enabled);
  } else {
    EXPECT_EQ(error, "");
    EXPECT_EQ(view.captions[DeskCaption::Algorithm], GetParam().shown_name);
    EXPECT_EQ(view.bins, 3);
    EXPECT_FALSE(view.buttons_enabled);
  }
  // Only for faults in packing is the window required to stay untouched. A fault in the walk comes
  // after packing, when captions or bins may already have been set, so nothing is asked of them
  // there.
  if (GetParam().shows == Shows::Packing) {
    EXPECT_TRUE(view.captions.empty()) << "a run that failed in packing shows nothing";
    EXPECT_EQ(view.bins, 0);
  }
}

// Where the rogue fails while packing, the others' best is still printed.
TEST_P(RogueStrategy, ThePackerNamesItAndShowsTheOthersWhereItCan) {
  registry_test::TempDirectory files;
  const std::filesystem::path input = files.Path() / "entries.csv";
  registry_test::WriteFile(input, "3,brick,1000\n");
  const registry_test::ProcessResult result =
      registry_test::RunProcess({PACKRILL_PROGRAM, "--output", "csv", input.string()});
  const std::string report = "strategy,waste,bin,description,value\n";
  // Unlike Packdesk, the command line prints the values, so a changed value is an error here and
  // only the Never cases complete.
  if (GetParam().shows == Shows::Never) {
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.out.starts_with(report)) << result.out;
    std::size_t records = 0;
    // Each match moves the search one byte on, so the same record is not found twice. Three bricks
    // must give three records, whatever name the strategy shows.
    for (std::size_t at = 0; (at = result.out.find(",brick,1000\n", at)) != std::string::npos; ++at) ++records;
    EXPECT_EQ(records, 3u) << result.out;
    return;
  }
  EXPECT_EQ(result.exit_code, 2);
  const std::string message = GetParam().cli_message.empty() ? GetParam().message : GetParam().cli_message;
  EXPECT_EQ(result.err, "packrill: Next Fit: " + message + "\n");
  // With the rogue out of the run First Fit wins the tie, one brick to a bin. For faults found in
  // the walk or in the values, the output is not checked.
  if (GetParam().shows == Shows::Packing) {
    EXPECT_EQ(result.out, report + "First Fit,0,1,brick,1000\nFirst Fit,0,2,brick,1000\nFirst Fit,0,3,brick,1000\n");
  }
}

}  // namespace
