// A program of its own, because it stands between the library and the C library's semctl.
#include <dlfcn.h>
#include <sys/sem.h>

#include <atomic>
#include <cstdarg>
#include <optional>

#include "engineinterface/host.h"
#include "sharedcounter/sharedcounter_posix.h"

namespace {

// The engine's loading thread reads the counter too.
std::atomic<int> readsBeforeRemoval = 0;  // Zero: no removal to come.
std::atomic<bool> removed = false;

using SemCtl = int (*)(int, int, int, ...);

// The fourth argument, which only some commands take.
union SemArgument {
  int value;
  void* buffer;
};

SemCtl RealSemCtl() {
  static const auto real = reinterpret_cast<SemCtl>(dlsym(RTLD_NEXT, "semctl"));
  return real;
}

}  // namespace

#pragma GCC visibility push(default)
// Removes the semaphore just before the read that `readsBeforeRemoval` counts down to, as an
// updater that uninitialises on another thread may.
extern "C" int semctl(int id, int number, int command, ...) noexcept {
  if (command == GETVAL && readsBeforeRemoval > 0 && --readsBeforeRemoval == 0) {
    RealSemCtl()(id, 0, IPC_RMID);
    removed = true;
  }
  if (command == GETVAL || command == IPC_RMID) return RealSemCtl()(id, number, command);
  va_list rest;
  va_start(rest, command);
  const SemArgument argument = va_arg(rest, SemArgument);
  va_end(rest);
  return RealSemCtl()(id, number, command, argument);
}
#pragma GCC visibility pop

namespace ZazeDovo::Engine {
namespace {

// Each round removes the counter at a later read of the scan, or of the load beside it that the
// scan starts, until they read it no more.
// Revision 2 is the newest on disk, which the engine loads while no updater publishes. A counter
// of 2 then finds the set in force, one of 1 has the engine map revision 1.
TEST(VanishingCounter, AScanWhoseCounterGoesAtAnyReadRuns) {
  RuleSetFolder folder;
  folder.AddComponent("core", 1, SampleRules());
  folder.WriteIndex(1);
  folder.WriteIndex(2);
  for (const DWORD published : {2u, 1u}) {
    int read = 1;
    for (;; ++read) {
      const ScopedEngine engine(folder);
      const ScopedScanner scanner;
      std::optional<Updater::SharedCounter> owner(std::in_place, folder.GetCounterKey(), published);
      removed = false;
      readsBeforeRemoval = read;
      EXPECT_EQ(scanner.Scan("\ncheap"), "CHEAP 1.5, total 1.5")
          << "published " << published << ", removed at read " << read;
      readsBeforeRemoval = 0;
      vorn_scanner_reload_ruleset(nullptr);  // After the load that the scan may have started.
      if (!removed) break;
      owner.reset();
      ASSERT_LT(read, 10) << "published " << published;
    }
    EXPECT_GT(read, 1) << "published " << published;
  }
}

}  // namespace
}  // namespace ZazeDovo::Engine
