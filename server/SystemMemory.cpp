// On Linux: the kernel's available memory, within the room the control
// groups and the address-space limit leave.
#include "SystemMemory.h"
#include "MemoryBudget.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace packrill {

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kUnknown = std::numeric_limits<std::uint64_t>::max();

// The leading decimal number of a small file, read without a stream: the
// budget is asked at every packing. nullopt when missing or not a number
// ("max").
std::optional<std::uint64_t> ReadNumber(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  char text[64];
  ssize_t size = ::read(fd, text, sizeof text);
  ::close(fd);
  std::uint64_t value = 0;
  if (size <= 0 || std::from_chars(text, text + size, value).ec != std::errc()) return std::nullopt;
  return value;
}

std::uint64_t MemAvailable() {
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  std::uint64_t kib = 0;
  std::string unit;
  while (meminfo >> key >> kib >> unit) {
    if (key == "MemAvailable:") return kib * 1024;
  }
  return kUnknown;
}

// A control group's limit and what it uses now.
struct LimitFiles {
  fs::path limit;
  fs::path usage;
};

// One memory hierarchy this process is in: the group's path from the line of
// /proc/self/cgroup, and the names of its files.
struct Hierarchy {
  bool v2;
  std::string group;
};

std::vector<Hierarchy> HierarchiesOf(const fs::path& root) {
  std::vector<Hierarchy> found;
  std::ifstream cgroup(root / "proc/self/cgroup");
  std::string line;
  while (std::getline(cgroup, line)) {
    // hierarchy-id:controller,list:path
    std::size_t first = line.find(':');
    std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    std::string_view id(line.data(), first);
    std::string controllers = line.substr(first + 1, second - first - 1);
    std::string group = line.substr(second + 1);
    if (id == "0" && controllers.empty()) {
      found.push_back({true, group});
      continue;
    }
    std::istringstream names(controllers);
    for (std::string name; std::getline(names, name, ',');) {
      if (name == "memory") found.push_back({false, group});
    }
  }
  return found;
}

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// mountinfo writes blanks and backslashes in paths as octal escapes (\040).
std::string Unescaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && IsOctal(text[i + 1]) && IsOctal(text[i + 2]) &&
        IsOctal(text[i + 3])) {
      out.push_back(static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Where a hierarchy is mounted: the group mounted there and the mount point.
struct Mount {
  std::string group;
  std::string point;
};

bool MountsHierarchy(const std::vector<std::string>& fields, std::size_t dash, bool v2) {
  const std::string& type = fields[dash + 1];
  if (v2) return type == "cgroup2";
  if (type != "cgroup") return false;
  std::istringstream options(fields[dash + 3]);
  for (std::string option; std::getline(options, option, ',');) {
    if (option == "memory") return true;
  }
  return false;
}

std::vector<Mount> MountsOf(const fs::path& root, bool v2) {
  std::vector<Mount> mounts;
  std::ifstream mountinfo(root / "proc/self/mountinfo");
  std::string line;
  while (std::getline(mountinfo, line)) {
    // id parent major:minor root point options [optional...] - type source super-options
    std::istringstream words(line);
    std::vector<std::string> fields;
    for (std::string word; words >> word;) fields.push_back(word);
    auto dash = std::find(fields.begin(), fields.end(), "-");
    auto at = static_cast<std::size_t>(dash - fields.begin());
    if (at < 5 || at + 3 >= fields.size()) continue;
    if (MountsHierarchy(fields, at, v2)) mounts.push_back({Unescaped(fields[3]), Unescaped(fields[4])});
  }
  return mounts;
}

// The group's path below the group `mounted` at a mount point, one name a
// step, if it lies below it. A group outside this namespace's view shows as
// "/..", and lies below none.
std::optional<std::vector<std::string>> StepsBelow(const std::string& group, const std::string& mounted) {
  std::vector<std::string> steps;
  fs::path relative = fs::path(group).lexically_relative(mounted);
  if (relative.empty()) return std::nullopt;
  for (const fs::path& step : relative) {
    if (step == "..") return std::nullopt;
    if (step != "." && !step.empty()) steps.push_back(step.string());
  }
  return steps;
}

// The files of the group and of every group above it up to the mount point.
// A group that cannot be placed below any mount is left out; the group at the
// mount point (the namespace's own, in a container) still counts.
void AddLimitFiles(const fs::path& root, const Hierarchy& hierarchy, std::vector<LimitFiles>& files) {
  const char* limit = hierarchy.v2 ? "memory.max" : "memory.limit_in_bytes";
  const char* usage = hierarchy.v2 ? "memory.current" : "memory.usage_in_bytes";
  std::vector<Mount> mounts = MountsOf(root, hierarchy.v2);
  if (mounts.empty()) mounts.push_back({"/", hierarchy.v2 ? "/sys/fs/cgroup" : "/sys/fs/cgroup/memory"});
  std::optional<std::vector<std::string>> steps;
  const Mount* mount = &mounts.front();
  for (const Mount& m : mounts) {
    if ((steps = StepsBelow(hierarchy.group, m.group))) {
      mount = &m;
      break;
    }
  }
  fs::path dir = root / fs::path(mount->point).relative_path();
  files.push_back({dir / limit, dir / usage});
  for (const std::string& step : steps.value_or(std::vector<std::string>{})) {
    dir /= step;
    files.push_back({dir / limit, dir / usage});
  }
}

std::vector<LimitFiles> ControlGroupLimitFiles(const fs::path& root) {
  std::vector<LimitFiles> files;
  for (const Hierarchy& hierarchy : HierarchiesOf(root)) AddLimitFiles(root, hierarchy, files);
  return files;
}

// v1 writes "no limit" as the largest page count in bytes, v2 as "max".
bool IsLimit(std::optional<std::uint64_t> limit) { return limit && *limit < (std::uint64_t{1} << 62); }

std::optional<std::uint64_t> RoomUnder(const std::vector<LimitFiles>& files) {
  std::optional<std::uint64_t> room;
  for (const LimitFiles& group : files) {
    std::optional<std::uint64_t> limit = ReadNumber(group.limit);
    std::optional<std::uint64_t> usage = ReadNumber(group.usage);
    if (!IsLimit(limit) || !usage) continue;
    std::uint64_t left = *usage >= *limit ? 0 : *limit - *usage;
    room = std::min(room.value_or(kUnknown), left);
  }
  return room;
}

// The groups that have a limit now. Each file read costs a few microseconds
// and the budget is asked at every packing, so the machine's are found once.
std::vector<LimitFiles> LimitedGroups(std::vector<LimitFiles> files) {
  std::erase_if(files, [](const LimitFiles& group) { return !IsLimit(ReadNumber(group.limit)); });
  return files;
}

}  // namespace

std::optional<std::uint64_t> ControlGroupRoom(const fs::path& root) { return RoomUnder(ControlGroupLimitFiles(root)); }

std::optional<std::uint64_t> AddressSpaceRoom() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  // The first figure of statm is every page the process maps.
  std::optional<std::uint64_t> pages = ReadNumber("/proc/self/statm");
  std::uint64_t mapped = pages.value_or(0) * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  return mapped >= limit.rlim_cur ? 0 : limit.rlim_cur - mapped;
}

std::optional<std::uint64_t> SystemAvailableBytes() {
  // Which groups limit the process is found once; their figures are read anew.
  static const std::vector<LimitFiles> groups = LimitedGroups(ControlGroupLimitFiles("/"));
  std::uint64_t available =
      std::min({MemAvailable(), RoomUnder(groups).value_or(kUnknown), AddressSpaceRoom().value_or(kUnknown)});
  if (available == kUnknown) return std::nullopt;
  return available;
}

}  // namespace packrill
