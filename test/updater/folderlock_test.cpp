#include "updater/folderlock.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/error.h"
#include "support/tempfolder.h"
#include "support/testing.h"
#include "support/threads.h"

namespace ZazeDovo::Engine::Updater {
namespace {

using namespace std::chrono_literals;

// The code that taking the lock gives, or VORN_UPDATER_OK with the lock taken and let go again.
vorn_result TryLock(const std::string& folder) {
  try {
    const FolderLock lock(folder, 50ms);
  } catch (const VornResultException& error) {
    return error.GetResult();
  }
  return VORN_UPDATER_OK;
}

// The lock is the process's: a forked child takes no part in it, and a holder that is killed
// leaves it at once.
TEST(FolderLock, KeepsOtherProcessesAndChildrenOutUntilItsHolderEnds) {
  const TempFolder folder;
  {
    const FolderLock lock(folder.Path(), 0ms);
    EXPECT_EQ(RunInChild([&] {
                const bool refused = TryLock(folder.Path()) == VORN_E_UPDATER_RUNNING;
                // Closing the inherited descriptor is not the holder's close.
                for (int descriptor = 3; descriptor < 1024; ++descriptor) close(descriptor);
                return refused;
              }),
              ChildEnd::Succeeded);
    EXPECT_EQ(RunInChild([&] { return TryLock(folder.Path()) == VORN_E_UPDATER_RUNNING; }),
              ChildEnd::Succeeded);
  }
  EXPECT_EQ(TryLock(folder.Path()), VORN_UPDATER_OK);

  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    const FolderLock lock(folder.Path(), 0ms);
    (void)!write(ready[1], "l", 1);
    pause();
    _exit(0);
  }
  char locked = 0;
  ASSERT_EQ(read(ready[0], &locked, 1), 1);
  EXPECT_EQ(TryLock(folder.Path()), VORN_E_UPDATER_RUNNING);
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(TryLock(folder.Path()), VORN_UPDATER_OK);
  close(ready[0]);
  close(ready[1]);
}

// Each holder sees the count that the one before left. A folder that cannot be written has none.
TEST(FolderLock, CountsTheRunsThatWroteTheFolder) {
  const TempFolder folder;
  {
    const FolderLock lock(folder.Path(), 0ms);
    EXPECT_EQ(lock.GetGeneration(), 0u);
    EXPECT_EQ(lock.RaiseGeneration(), 1u);
    EXPECT_EQ(lock.GetGeneration(), 1u);
  }
  for (std::uint64_t count = 2; count <= 12; ++count) {
    EXPECT_EQ(FolderLock(folder.Path(), 0ms).RaiseGeneration(), count);
  }
  EXPECT_EQ(folder.Read(std::string(FolderLock::kFileName)), "12");

  const FolderLock missing(folder.Path("no/such/folder"), 0ms);
  EXPECT_EQ(missing.GetGeneration(), 0u);
  EXPECT_EQ(missing.RaiseGeneration(), 0u);
}

}  // namespace
}  // namespace ZazeDovo::Engine::Updater
