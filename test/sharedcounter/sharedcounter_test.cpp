#include <sys/sem.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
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
  owner->Publish(8);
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
  owner.Publish(largest);
  EXPECT_EQ(owner.GetValue(), largest);
  EXPECT_EQ(observer.GetNextValue(), 0u);
  EXPECT_EQ(SharedCounter::GetValueAfter(largest), 0u);
  owner.Publish(0);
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

// Whether it is another updater's or left behind, its scanners stay on their revision.
TEST_F(SharedCounterTest, ATakeOverKeepsTheValueAndOnlyTheMakerRemovesIt) {
  if (fork() == 0) {
    const SharedCounter owner(key, 41);
    _exit(0);
  }
  wait(nullptr);
  EXPECT_EQ(observer.GetValue(), 41u);
  {
    const ScopedTrace trace;
    SharedCounter successor(key, 5);
    EXPECT_EQ(observer.GetValue(), 41u);
    EXPECT_THAT(trace.Read(), HasSubstr("as owner, trying again: " + std::to_string(EEXIST)));
    successor.Publish(42);
    EXPECT_RAISES(VORN_E_FAIL, successor.Set(SharedCounter::GetMaxValue() + 1));
  }
  EXPECT_EQ(observer.GetValue(), 42u);

  folder.RemoveCounter();
  std::optional<SharedCounter> maker(std::in_place, key, 7);
  std::optional<SharedCounter>(std::in_place, key, 1)->Publish(8);
  EXPECT_EQ(observer.GetValue(), 8u);
  maker.reset();
  EXPECT_FALSE(observer.SetSemId());
}

// Removed by its maker or from outside, it comes back at the revision published, and the owner
// that makes it again removes it.
TEST_F(SharedCounterTest, AGoneSemaphoreIsMadeAgainAtThePublishedRevision) {
  std::optional<SharedCounter> owner(std::in_place, key, 7);
  folder.RemoveCounter();
  owner->Publish(9);
  EXPECT_EQ(observer.GetValue(), 9u);
  owner.reset();
  EXPECT_FALSE(observer.SetSemId());

  owner.emplace(key, 7);
  folder.RemoveCounter();
  std::optional<SharedCounter> newMaker(std::in_place, key, 20);
  owner->Publish(21);
  EXPECT_EQ(observer.GetValue(), 21u);
  owner.reset();
  EXPECT_EQ(observer.GetValue(), 21u);
  newMaker.reset();
  EXPECT_FALSE(observer.SetSemId());

  owner.emplace(key, 7);
  folder.RemoveCounter();
  std::filesystem::remove(key);
  EXPECT_RAISES(VORN_E_FAIL, owner->Publish(8));
}

TEST_F(SharedCounterTest, MissingKeyPathIsAFailure) {
  EXPECT_RAISES(VORN_E_FAIL, SharedCounter(key + ".none", 1));
  EXPECT_RAISES(VORN_E_FAIL, SharedCounterObserver(key + ".none").SetSemId());
}

}  // namespace
}  // namespace ZazeDovo::Engine::Updater
