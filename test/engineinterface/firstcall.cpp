// A host whose main thread forks while another thread makes the process's first call into the
// library, the one that the first argument names:
//
//   firstcall updater|init CONFIG_FOLDER RULES_FOLDER
//
// Each child makes the same call itself and ends. The program exits with the number of children
// that had not ended within kChildLimit, which it kills, or with kBroken when it could not run.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <string_view>
#include <thread>

#include "vorncore/updater.h"
#include "vorncore/vorncore.h"

namespace {

constexpr int kForks = 20;
constexpr int kBroken = 100;
constexpr std::chrono::seconds kChildLimit{3};

// The call of the given kind. Its result does not matter: a child may find the parent's call
// done, and a second updater or engine refused.
void Call(std::string_view kind, const char* configFolder, const char* rulesFolder) {
  if (kind == "updater") {
    vorn_updater_initialize(nullptr, "http://127.0.0.1:9/zo", "stable", rulesFolder,
                            VORN_UPDATE_MODE_PERIODIC_SERVICE, nullptr, nullptr, configFolder);
  } else {
    vorn_sdk_init(nullptr, configFolder);
  }
}

// Kills those still running at the limit, and gives how many they were.
int CountHung(const std::array<pid_t, kForks>& children, int forked) {
  const auto end = std::chrono::steady_clock::now() + kChildLimit;
  int running = forked;
  std::array<bool, kForks> ended{};
  while (running > 0 && std::chrono::steady_clock::now() < end) {
    for (int child = 0; child < forked; ++child) {
      if (!ended[child] && waitpid(children[child], nullptr, WNOHANG) == children[child]) {
        ended[child] = true;
        --running;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (int child = 0; child < forked; ++child) {
    if (ended[child]) continue;
    kill(children[child], SIGKILL);
    waitpid(children[child], nullptr, 0);
  }
  return running;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return kBroken;
  const std::string_view kind = argv[1];
  if (kind != "updater" && kind != "init") return kBroken;
  std::atomic<bool> started = false;
  std::thread first([&] {
    started = true;
    Call(kind, argv[2], argv[3]);
  });
  while (!started) {
  }
  std::array<pid_t, kForks> children{};
  int forked = 0;
  for (; forked < kForks; ++forked) {
    const pid_t child = fork();
    if (child < 0) break;
    if (child == 0) {
      Call(kind, argv[2], argv[3]);
      _exit(0);
    }
    children[forked] = child;
  }
  first.join();
  const int hung = CountHung(children, forked);
  return forked == kForks ? hung : kBroken;
}
