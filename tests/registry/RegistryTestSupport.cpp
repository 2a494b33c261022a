/*
 * Runs programs as child processes with captured output, and lets tests act as an unprivileged
 * user when they run as root. RunProcess starts a child that redirects its output to files,
 * applies its limits, gives up root if asked and executes the program; the parent then waits and
 * reads the files. Under root, ReachableCopies supplies copies that the unprivileged user can run;
 * otherwise the identity helpers change nothing. Registry content can be read through the library
 * with ListRegistry or through comreg with ListedByComreg.
 */
#include "RegistryTestSupport.h"

#include <comfw/WideString.h>
#include <comrt/ErrorInfo.h>
#include <comrt/Status.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace comrt {
// Lives in the record's own namespace because GoogleTest finds PrintTo by argument-dependent
// lookup.
void PrintTo(const RegistryRecord& record, std::ostream* out) {
  *out << '{' << testing::PrintToString(record.key) << ", " << testing::PrintToString(record.name) << ", "
       << testing::PrintToString(record.data) << '}';
}
}  // namespace comrt

namespace registry_test {

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;

bool RunningAsRoot() { return geteuid() == 0; }

// For forked children only, since there is no way back: setuid called by root also replaces the
// real and saved ids. It comes last because the two calls before it need root's rights. A failure
// ends the child, so it never runs on as root.
void DropRootForGood() {
  if (!RunningAsRoot()) return;
  if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(126);
}

void LimitFileSize(std::optional<rlim_t> limit) {
  if (!limit) return;
  // Sets the soft and the hard limit alike, so a child without root's rights cannot raise it
  // again.
  const rlimit bytes{*limit, *limit};
  if (setrlimit(RLIMIT_FSIZE, &bytes) != 0) _exit(124);
}

// Copies of what unprivileged children run, in a directory that anyone may
// enter, removed when the tests end.
class ReachableCopies {
 public:
  // Built on first use, so no copies are made unless a test asks for them, and destroyed at normal
  // process exit.
  static ReachableCopies& Instance() {
    static ReachableCopies copies;
    return copies;
  }

  const std::optional<std::string>& WhyNot() const { return why_not_; }

  // Keeps the last folder name, so build/bin/comreg becomes bin/comreg below the temporary
  // directory. A copy already there is returned as it is. Permissions are set explicitly because
  // the umask may have narrowed them.
  fs::path Copy(const fs::path& file) {
    const fs::path folder = directory_.Path() / file.parent_path().filename();
    const fs::path copy = folder / file.filename();
    if (fs::exists(copy)) return copy;
    fs::create_directories(folder);
    fs::permissions(folder, kReachable);
    fs::copy_file(file, copy);
    fs::permissions(copy, kReachable);
    return copy;
  }

 private:
  static constexpr fs::perms kReachable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                          fs::perms::others_read | fs::perms::others_exec;

  ReachableCopies() {
    fs::permissions(directory_.Path(), kReachable);
    Copy(COMRT_LIBRARY);
    const fs::path comreg = Copy(COMREG_PATH);
    if (!CanRunAsUnprivileged(comreg)) {
      why_not_ = "the unprivileged user cannot reach " + comreg.string() + ", a copy made in " +
                 directory_.Path().parent_path().string() + " (set TMPDIR to a directory that user may enter)";
    }
  }

  // Probes in a child because the parent must stay root. access checks the real user id, which
  // DropRootForGood changes too, and it also fails when a directory on the way cannot be entered.
  // A failed fork counts as no.
  static bool CanRunAsUnprivileged(const fs::path& program) {
    const pid_t pid = fork();
    if (pid == 0) {
      DropRootForGood();
      _exit(::access(program.c_str(), X_OK) == 0 ? 0 : 1);
    }
    int status = 0;
    while (pid > 0 && waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  TempDirectory directory_;
  std::optional<std::string> why_not_;
};

// The output files are opened before root is dropped, since the unprivileged user may not be able
// to create them. The size limit covers them as well. Each setup failure has its own exit code,
// from 124 to 126.
[[noreturn]] void ExecChild(const std::vector<std::string>& argv, const fs::path& out, const fs::path& err,
                            ProcessOptions options) {
  const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out_fd < 0 || err_fd < 0 || dup2(out_fd, STDOUT_FILENO) < 0 || dup2(err_fd, STDERR_FILENO) < 0) _exit(125);
  LimitFileSize(options.file_size_limit);
  if (options.unprivileged) DropRootForGood();
  // These pointers refer into argv, which must not be empty and must outlive the execv call. The
  // closing nullptr marks the end of the list.
  std::vector<char*> raw;
  for (const std::string& arg : argv) raw.push_back(const_cast<char*>(arg.c_str()));
  raw.push_back(nullptr);
  execv(raw[0], raw.data());
  // Reached only when execv fails, so the parent sees exit code 127 and no exception.
  _exit(127);
}

}  // namespace

uid_t UnprivilegedUser() { return RunningAsRoot() ? kNobody : getuid(); }
gid_t UnprivilegedGroup() { return RunningAsRoot() ? kNobody : getgid(); }

void GiveToUnprivilegedUser(const fs::path& path) {
  if (RunningAsRoot() && ::chown(path.c_str(), UnprivilegedUser(), UnprivilegedGroup()) != 0) {
    throw std::runtime_error("cannot give " + path.string() + " to nobody");
  }
}

ScopedUnprivileged::ScopedUnprivileged() {
  // The group changes first, because the right to change it goes with the effective user. The real
  // user stays root, which lets the destructor switch back.
  if (RunningAsRoot() && (setegid(kNobody) != 0 || seteuid(kNobody) != 0)) {
    throw std::runtime_error("cannot act as nobody");
  }
}

ScopedUnprivileged::~ScopedUnprivileged() {
  // True only when root is acting as nobody, so nothing happens in a run without root. The user is
  // restored first, so that the group is changed with root's rights.
  if (geteuid() == kNobody && getuid() == 0) {
    [[maybe_unused]] const int restored_user = seteuid(0);
    [[maybe_unused]] const int restored_group = setegid(0);
  }
}

pid_t StartProcess(const std::vector<std::string>& argv, const fs::path& out, const fs::path& err,
                   ProcessOptions options) {
  const pid_t pid = fork();
  // The child never returns from here. The parent must hand the pid to WaitForProcess, or the
  // ended child stays unreaped.
  if (pid == 0) ExecChild(argv, out, err, options);
  if (pid < 0) throw std::runtime_error("cannot start " + argv.front());
  return pid;
}

ProcessResult WaitForProcess(pid_t pid, const fs::path& out, const fs::path& err) {
  int status = 0;
  // A signal can interrupt the wait, which is then simply repeated. The output is read only after
  // the child has ended, so it is complete.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ProcessResult result;
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadFile(out);
  result.err = ReadFile(err);
  return result;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, ProcessOptions options) {
  // Must live until WaitForProcess has read both files.
  TempDirectory output;
  const fs::path out = output.Path() / "out", err = output.Path() / "err";
  return WaitForProcess(StartProcess(argv, out, err, options), out, err);
}

std::optional<std::string> WhyUnprivilegedCannotRun() {
  if (!RunningAsRoot()) return std::nullopt;
  return ReachableCopies::Instance().WhyNot();
}

fs::path ReachableCopy(const fs::path& file) { return RunningAsRoot() ? ReachableCopies::Instance().Copy(file) : file; }

ProcessResult Comreg(const std::vector<std::string>& args, ProcessOptions options) {
  std::vector<std::string> argv{options.unprivileged ? ReachableCopy(COMREG_PATH).string() : COMREG_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv, options);
}

std::vector<comrt::RegistryRecord> ParseList(const std::string& listing) {
  std::vector<comrt::RegistryRecord> records;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t first = line.find('\t');
    // Only the first two tabs separate fields, so data may hold more: "K<TAB>@<TAB>a<TAB>b" gives
    // key "K", an empty name and data "a<TAB>b". Without any tab, first + 1 wraps to 0 and this
    // search finds nothing either, so the line is reported and skipped.
    const std::size_t second = line.find('\t', first + 1);
    EXPECT_NE(second, std::string::npos) << "not KEY<TAB>NAME<TAB>DATA: " << line;
    if (second == std::string::npos) continue;
    std::string name = line.substr(first + 1, second - first - 1);
    records.push_back({line.substr(0, first), name == "@" ? "" : name, line.substr(second + 1)});
  }
  return records;
}

std::vector<comrt::RegistryRecord> ListedByComreg() {
  const auto listed = Comreg({"list"});
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  return ParseList(listed.out);
}

void ExpectComregSucceeds(const std::vector<std::string>& args) {
  const auto result = Comreg(args);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.err, "");
}

std::vector<comrt::RegistryRecord> ListRegistry() {
  std::vector<comrt::RegistryRecord> records;
  const comrt::HResult status = comrt::RegistryList(records);
  EXPECT_EQ(status, comrt::S_OK) << TakeErrorMessage();
  return records;
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Private to its owner whatever the umask, as the registry must be.
void WriteFile(const fs::path& path, const std::string& content) {
  // The temporary stream closes at the end of this statement, so the content is written out before
  // the mode changes.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
}

}  // namespace registry_test
