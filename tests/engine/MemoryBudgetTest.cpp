// The memory budget as the process's own limits set it: its control groups,
// read from a made-up tree as the kernel lays them out, and its address-space
// limit.
#include "MemoryBudget.h"

#include <TestEnvironment.h>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// Counted in 64 bits, so 512 * kMiB and the sums made with it below stay 64-bit too.
constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// Lays out /proc/self/cgroup, /proc/self/mountinfo and the groups' files.
void Write(const fs::path& file, const std::string& text) {
  // An ofstream creates a file but not the directories above it, so the parents come first.
  fs::create_directories(file.parent_path());
  // The stream is a temporary: it is flushed and closed at the end of the statement, before
  // anything reads the tree.
  std::ofstream(file) << text;
}

// In a mountinfo line the fourth field is the directory of the file system that is mounted, the
// fifth the mount point, and the type follows the lone dash.
const char* const kV2Mount = "30 23 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n";
// Under v1 each controller can have a hierarchy of its own. The groups' files in the v1 cases lie
// below the memory mount, so the tmpfs and cpu lines are there to be passed over.
const char* const kV1Mounts =
    "36 27 0:32 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "37 36 0:33 / /sys/fs/cgroup/cpu rw,relatime - cgroup cgroup rw,cpu\n"
    "40 36 0:36 / /sys/fs/cgroup/memory rw,relatime - cgroup cgroup rw,memory\n";

// One process's view of its control groups and the room that must come out of it.
struct Case {
  const char* what;
  // Left empty, the file is not written at all.
  std::string cgroup;                        // /proc/self/cgroup
  std::string mountinfo;                     // /proc/self/mountinfo
  // The keys have no leading slash: joining an absolute path to the root would replace the root.
  std::map<std::string, std::string> files;  // below the root
  // No value means that no limit was found, which is not the same as 0, a group that is already
  // full.
  std::optional<std::uint64_t> room;
};

// The room of one group is its limit less its usage, not below 0, and the least along the path
// counts. With a parent at 1000000 - 900000 and a child without a limit, 100000 is left. A mount
// of /docker/abc shows /docker/abc/sub as /sub below the mount point. The \040 in a mount point is
// mountinfo's octal form of a blank. The huge v1 limits leave so much room that they never decide
// the result.
const Case kCases[] = {
    {"v2: the group's own limit",
     "0::/app\n",
     kV2Mount,
     {{"sys/fs/cgroup/app/memory.max", "1000000\n"}, {"sys/fs/cgroup/app/memory.current", "250000\n"}},
     750000},
    {"v2: a parent's limit is the tighter, the group has none",
     "0::/user.slice/app.scope\n",
     kV2Mount,
     {{"sys/fs/cgroup/user.slice/memory.max", "1000000\n"},
      {"sys/fs/cgroup/user.slice/memory.current", "900000\n"},
      {"sys/fs/cgroup/user.slice/app.scope/memory.max", "max\n"},
      {"sys/fs/cgroup/user.slice/app.scope/memory.current", "50000\n"}},
     100000},
    {"v2: the group's limit is the tighter",
     "0::/user.slice/app.scope\n",
     kV2Mount,
     {{"sys/fs/cgroup/user.slice/memory.max", "9000000\n"},
      {"sys/fs/cgroup/user.slice/memory.current", "1000000\n"},
      {"sys/fs/cgroup/user.slice/app.scope/memory.max", "300000\n"},
      {"sys/fs/cgroup/user.slice/app.scope/memory.current", "100000\n"}},
     200000},
    {"v2: a group over its limit has no room",
     "0::/full\n",
     kV2Mount,
     {{"sys/fs/cgroup/full/memory.max", "1000\n"}, {"sys/fs/cgroup/full/memory.current", "4096\n"}},
     0},
    {"v2: no limit anywhere",
     "0::/free\n",
     kV2Mount,
     {{"sys/fs/cgroup/free/memory.max", "max\n"}, {"sys/fs/cgroup/free/memory.current", "4096\n"}},
     std::nullopt},
    {"v2: a container's own group mounted at the mount point",
     "0::/\n",
     kV2Mount,
     {{"sys/fs/cgroup/memory.max", "500000\n"}, {"sys/fs/cgroup/memory.current", "100000\n"}},
     400000},
    {"v2: a group mounted from below the root, as a bind mount shows it",
     "0::/docker/abc/sub\n",
     "30 23 0:26 /docker/abc /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n",
     {{"sys/fs/cgroup/memory.max", "800000\n"},
      {"sys/fs/cgroup/memory.current", "100000\n"},
      {"sys/fs/cgroup/sub/memory.max", "max\n"},
      {"sys/fs/cgroup/sub/memory.current", "1000\n"}},
     700000},
    {"v2: a mount point with a blank",
     "0::/app\n",
     "30 23 0:26 / /mnt/cg\\040two rw - cgroup2 none rw\n",
     {{"mnt/cg two/app/memory.max", "64000\n"}, {"mnt/cg two/app/memory.current", "4000\n"}},
     60000},
    {"v2: a group outside the namespace's view counts the mount point only",
     "0::/../../elsewhere\n",
     kV2Mount,
     {{"sys/fs/cgroup/memory.max", "300000\n"},
      {"sys/fs/cgroup/memory.current", "100000\n"},
      {"elsewhere/memory.max", "1\n"},
      {"elsewhere/memory.current", "0\n"}},
     200000},
    {"v1: the memory hierarchy, walking up",
     "5:devices:/x\n4:memory:/process_api/job\n0::/\n",
     kV1Mounts,
     {{"sys/fs/cgroup/memory/memory.limit_in_bytes", "9223372036854771712\n"},
      {"sys/fs/cgroup/memory/memory.usage_in_bytes", "5000000\n"},
      {"sys/fs/cgroup/memory/process_api/memory.limit_in_bytes", "4000000\n"},
      {"sys/fs/cgroup/memory/process_api/memory.usage_in_bytes", "3000000\n"},
      {"sys/fs/cgroup/memory/process_api/job/memory.limit_in_bytes", "9223372036854771712\n"},
      {"sys/fs/cgroup/memory/process_api/job/memory.usage_in_bytes", "2000000\n"}},
     1000000},
    {"v1 and v2 side by side: the tighter",
     "4:memory:/job\n0::/job\n",
     std::string(kV1Mounts) + "46 36 0:42 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n",
     {{"sys/fs/cgroup/memory/job/memory.limit_in_bytes", "2000000\n"},
      {"sys/fs/cgroup/memory/job/memory.usage_in_bytes", "1000000\n"},
      {"sys/fs/cgroup/unified/job/memory.max", "600000\n"},
      {"sys/fs/cgroup/unified/job/memory.current", "100000\n"}},
     500000},
    {"no cgroup file", "", kV2Mount, {{"sys/fs/cgroup/memory.max", "1\n"}}, std::nullopt},
};

// Each case is laid out on disk and read back through the root that ControlGroupRoom takes in
// place of the real one.
TEST(MemoryBudget, TheRoomIsTheLeastUnderTheProcesssGroupAndEveryGroupAboveIt) {
  for (const Case& c : kCases) {
    // A new root for each case, so that no group's files carry over into the next.
    test_support::TempDirectory root;
    if (!c.cgroup.empty()) Write(root.Path() / "proc/self/cgroup", c.cgroup);
    Write(root.Path() / "proc/self/mountinfo", c.mountinfo);
    for (const auto& [file, text] : c.files) Write(root.Path() / file, text);
    // This compares optionals, so a missing limit does not pass for a room of 0. The case's text
    // tells which tree failed, and the loop goes on to the others.
    EXPECT_EQ(packrill::ControlGroupRoom(root.Path()), c.room) << c.what;
  }
}

// The limit is lowered for this test's process alone and raised back after.
TEST(MemoryBudget, TheAddressSpaceLimitBoundsWhatIsAvailable) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  // The first number in statm is the size of the whole address space in pages, which is what
  // RLIMIT_AS bounds.
  ASSERT_TRUE(statm >> pages);
  const std::uint64_t mapped = pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  // With a finite limit this low, the step below would raise it instead of lowering it, and could
  // run into the hard limit.
  if (saved.rlim_cur != RLIM_INFINITY && saved.rlim_cur < mapped + 512 * kMiB) {
    GTEST_SKIP() << "the process's address-space limit leaves less than 512 MiB already";
  }
  // Only the soft limit changes. The hard limit is copied as it is, since an ordinary process
  // cannot raise it again once lowered.
  rlimit lowered = saved;
  lowered.rlim_cur = mapped + 512 * kMiB;
  ASSERT_EQ(setrlimit(RLIMIT_AS, &lowered), 0);
  // Both figures are taken while the limit is low and checked after it is restored, because a
  // failing ASSERT leaves the test at once and would leave the limit lowered.
  std::optional<std::uint64_t> room = packrill::AddressSpaceRoom();
  std::uint64_t available = packrill::AvailableMemoryBytes();
  ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);
  ASSERT_TRUE(room.has_value());
  EXPECT_LE(*room, 512 * kMiB);
  // The 64 MiB below the full headroom allow for what the process maps between reading statm and
  // measuring.
  EXPECT_GE(*room, 448 * kMiB);
  // Only an upper bound, since the machine's memory or a control group may leave less than the
  // address space does.
  EXPECT_LE(available, 512 * kMiB);
}

}  // namespace
