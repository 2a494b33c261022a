// One registry that several programs write at once, as installers running
// side by side do: each waits its turn, and none fails for the others.
#include "OutsideClient.h"

#include <comrt/Registry.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Started {
  pid_t pid = -1;
  fs::path errors;
};

// comreg with the arguments, its standard error into a file of its own.
Started StartComreg(const std::vector<std::string>& args, const fs::path& errors) {
  std::vector<std::string> words{COMREG_PATH};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  Started started{-1, errors};
  if (posix_spawn(&started.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) started.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return started;
}

// "0" when it succeeded, else its exit status and what it said.
std::string Outcome(const Started& started) {
  int status = 0;
  if (started.pid < 0 || waitpid(started.pid, &status, 0) != started.pid) return "not started";
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "0";
  std::ifstream errors(started.errors);
  std::stringstream said;
  said << errors.rdbuf();
  return "status " + std::to_string(status) + ": " + said.str();
}

std::vector<comrt::RegistryRecord> Listed() {
  std::vector<comrt::RegistryRecord> records;
  EXPECT_EQ(comrt::RegistryList(records), comrt::S_OK) << outside::TakeMessage();
  return records;
}

// The first writes of a registry not yet made, several at once: each comreg
// succeeds, and the registry holds Packrill's records once.
TEST(SharedRegistry, ComregsRegisteringAtOnceInANewRegistryEachSucceed) {
  std::vector<comrt::RegistryRecord> expected;
  {
    test_support::ScopedRegistry reference;
    ASSERT_EQ(outside::RunComreg({"register", outside::kPackrill.string()}), 0);
    expected = Listed();
  }
  ASSERT_FALSE(expected.empty());
  constexpr int kRounds = 10, kAtOnce = 4;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    test_support::ScopedRegistry registry;
    std::vector<Started> started;
    for (int i = 0; i < kAtOnce; ++i) {
      started.push_back(StartComreg({"register", outside::kPackrill.string()},
                                    registry.Directory() / ("errors" + std::to_string(i))));
    }
    for (const Started& one : started) EXPECT_EQ(Outcome(one), "0");
    EXPECT_EQ(Listed(), expected);
  }
}

}  // namespace
