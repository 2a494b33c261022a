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

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace comrt {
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

void DropRootForGood() {
  if (!RunningAsRoot()) return;
  if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(126);
}

[[noreturn]] void ExecChild(const std::vector<std::string>& argv, const fs::path& out,
                            const fs::path& err, ProcessOptions options) {
  const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (out_fd < 0 || err_fd < 0 || dup2(out_fd, STDOUT_FILENO) < 0 || dup2(err_fd, STDERR_FILENO) < 0) _exit(125);
  if (options.unprivileged) DropRootForGood();
  std::vector<char*> raw;
  for (const std::string& arg : argv) raw.push_back(const_cast<char*>(arg.c_str()));
  raw.push_back(nullptr);
  execv(raw[0], raw.data());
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
  if (RunningAsRoot() && (setegid(kNobody) != 0 || seteuid(kNobody) != 0)) {
    throw std::runtime_error("cannot act as nobody");
  }
}

ScopedUnprivileged::~ScopedUnprivileged() {
  if (geteuid() == kNobody && getuid() == 0) {
    [[maybe_unused]] const int restored_user = seteuid(0);
    [[maybe_unused]] const int restored_group = setegid(0);
  }
}

pid_t StartProcess(const std::vector<std::string>& argv, const fs::path& out, const fs::path& err,
                   ProcessOptions options) {
  const pid_t pid = fork();
  if (pid == 0) ExecChild(argv, out, err, options);
  if (pid < 0) throw std::runtime_error("cannot start " + argv.front());
  return pid;
}

ProcessResult WaitForProcess(pid_t pid, const fs::path& out, const fs::path& err) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ProcessResult result;
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.out = ReadFile(out);
  result.err = ReadFile(err);
  return result;
}

ProcessResult RunProcess(const std::vector<std::string>& argv, ProcessOptions options) {
  TempDirectory output;
  const fs::path out = output.Path() / "out", err = output.Path() / "err";
  return WaitForProcess(StartProcess(argv, out, err, options), out, err);
}

ProcessResult Comreg(const std::vector<std::string>& args, ProcessOptions options) {
  std::vector<std::string> argv{COMREG_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return RunProcess(argv, options);
}

std::vector<comrt::RegistryRecord> ParseList(const std::string& listing) {
  std::vector<comrt::RegistryRecord> records;
  std::istringstream lines(listing);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t first = line.find('\t');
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


std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void WriteFile(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

}  // namespace registry_test
