#include <sys/sem.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "sharedcounter/sharedcounter_posix.h"
#include "sharedcounter/sharedcounterkey.h"
#include "support/rulesetfolder.h"
#include "support/testing.h"

namespace ZazeDovo::Engine::Updater {
namespace {

class SharedCounterTest : public testing::Test {
 protected:
  const RuleSetFolder folder;
  const std::string& key = folder.GetCounterKey();
  SharedCounterObserver observer{key};
};

TEST(SharedCounterKey, ComesFromTheConfiguration) {
  const auto keyWith = [](std::string_view fields) {
    const ScopedConfig config(fields);
    return SharedCounterKey::Get();
  };
  EXPECT_EQ(keyWith(""), "/tmp");
  EXPECT_EQ(keyWith("sharedcounterkey = '/some/where'"), "/some/where");
  EXPECT_RAISES(VORN_E_POINTER, keyWith("sharedcounterkey = 5"));
}

TEST_F(SharedCounterTest, ObserverFollowsOwnersAsTheyComeAndGo) {
  EXPECT_FALSE(observer.SetSemId());
  EXPECT_RAISES(VORN_E_FAIL, observer.GetValue());
  EXPECT_RAISES(VORN_E_UNEXPECTED, observer.GetNextValue());

  std::optional<SharedCounter> owner(std::in_place, key, 7);
  EXPECT_EQ(observer.GetNextValue(), 8u);
  EXPECT_EQ(observer.GetValue(), 7u);
  owner->Increment();
  EXPECT_EQ(observer.GetValue(), 8u);

  owner.emplace(key, 3);
  EXPECT_EQ(observer.GetValue(), 3u);
  owner.reset();
  EXPECT_FALSE(observer.SetSemId());
  EXPECT_EQ(observer.GetValue(), 3u);  // What this observer read last.
  EXPECT_RAISES(VORN_E_FAIL, SharedCounterObserver(key).GetValue());
}

TEST_F(SharedCounterTest, WrapsAfterTheLargestValueAndRefusesALargerOne) {
  SharedCounter owner(key, 0);
  const DWORD largest = owner.GetMaxValue();
  owner.Set(largest - 1);
  owner.Increment();
  EXPECT_EQ(owner.GetValue(), largest);
  EXPECT_EQ(observer.GetNextValue(), 0u);
  owner.Increment();
  EXPECT_EQ(owner.GetValue(), 0u);

  EXPECT_RAISES(VORN_E_FAIL, owner.Set(largest + 1));
  EXPECT_FALSE(observer.SetSemId());
  EXPECT_RAISES(VORN_E_FAIL, SharedCounter(key, 0x80000000));
  EXPECT_FALSE(observer.SetSemId());
}

TEST_F(SharedCounterTest, ScannersOfOtherUsersMayReadIt) {
  const SharedCounter owner(key, 1);
  semid_ds status{};
  union {
    semid_ds* buf;
  } argument{&status};
  ASSERT_EQ(semctl(semget(ftok(key.c_str(), 'S'), 1, 0), 0, IPC_STAT, argument), 0);
  EXPECT_EQ(status.sem_perm.mode & 0777, 0664u);
}

TEST_F(SharedCounterTest, OutlivesAKilledProcessAndIsTakenOver) {
  if (fork() == 0) {
    const SharedCounter owner(key, 41);
    _exit(0);
  }
  wait(nullptr);
  EXPECT_EQ(observer.GetValue(), 41u);

  const ScopedTrace trace;
  const SharedCounter successor(key, 5);
  EXPECT_EQ(observer.GetValue(), 5u);
  EXPECT_THAT(trace.Read(), HasSubstr("as owner, trying again: " + std::to_string(EEXIST)));
}

TEST_F(SharedCounterTest, MissingKeyPathIsAFailure) {
  EXPECT_RAISES(VORN_E_FAIL, SharedCounter(key + ".none", 1));
  EXPECT_RAISES(VORN_E_FAIL, SharedCounterObserver(key + ".none").SetSemId());
}

}  // namespace
}  // namespace ZazeDovo::Engine::Updater
