#include "ruleset/rulesmanager.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "common/fileutils.h"
#include "common/hostcallback.h"
#include "sharedcounter/sharedcounter_posix.h"
#include "sharedcounter/sharedcounterkey.h"

namespace ZazeDovo::Engine::RuleSet {

using Updater::SharedCounterKey;
using Updater::SharedCounterObserver;

namespace {

// Long enough that scans do not read a broken revision again and again, short enough that one
// whose files an updater mends in place is soon taken.
constexpr std::chrono::seconds kRetryFailedRevisionAfter{1};

}  // namespace

// Each call drops the set that its load replaced after the load lock, so that other loads need not
// wait while it is freed.
void RulesManager::LoadRuleSet(const std::string& root) {
  Replaced replaced;
  const std::scoped_lock load(m_loadMutex);
  {
    const std::scoped_lock state(m_stateMutex);
    m_root = root;
    ++m_changes;
    m_publishedFailure.reset();
    m_diskFailure.reset();
    m_coreChanged = nullptr;
  }
  replaced = LoadNewRuleset(false, {}, SharedCounterKey::Get());
}

void RulesManager::ReloadRuleSet() {
  Replaced replaced;
  const std::scoped_lock load(m_loadMutex);
  replaced = LoadNewRuleset(true, {}, SharedCounterKey::Get());
}

std::shared_ptr<const LoadedRuleSet> RulesManager::GetRuleSet() {
  if (auto inForce = StartLoadBesideScans()) return inForce;
  Replaced replaced;
  // A reload on another thread would replace the set between the load and the answer.
  const std::scoped_lock load(m_loadMutex);
  replaced = LoadNewRuleset(false, {}, SharedCounterKey::Get());
  return GetCurrent();
}

DWORD RulesManager::GetRevision() const { return GetCurrent()->GetComponentIndex().GetRevision(); }

std::string RulesManager::GetVersionString() const {
  return GetCurrent()->GetComponentIndex().GetVersionString();
}

void RulesManager::SetCoreChangedCallback(CoreChangedCallback callback) {
  const std::scoped_lock state(m_stateMutex);
  m_coreChanged = callback;
}

void RulesManager::Stop() {
  std::unique_ptr<std::jthread> loader;
  {
    const std::scoped_lock calling(m_callbackMutex);
    const std::scoped_lock state(m_stateMutex);
    m_stopped = true;
    loader = std::move(m_loader);
  }
  if (!loader) return;
  loader->request_stop();
  VORN_TRACE("Waiting for the loading thread to stop");
  loader.reset();
}

std::shared_ptr<const LoadedRuleSet> RulesManager::GetCurrent() const {
  const std::scoped_lock state(m_stateMutex);
  if (!m_current) Raise(VORN_E_NO_RULE_SET);
  return m_current;
}

RulesManager::Snapshot RulesManager::TakeSnapshot() const {
  const std::scoped_lock state(m_stateMutex);
  if (!HasSetOfRoot()) return {};
  const bool unfreed = !m_loadingBesideScans && !m_stopped && !m_replaced.empty();
  return {m_current, m_checkedIndex, m_publishedFailure, m_diskFailure, m_changes, unfreed};
}

bool RulesManager::HasSetOfRoot() const {
  return m_current && m_current->GetComponentIndex().GetRootFolder() == m_root;
}

// A set in force is what a scan goes on with, so a look that fails, such as at a counter whose key
// path has gone, finds nothing newer.
bool RulesManager::LooksNewer(const Snapshot& snapshot, bool readAgain) {
  return CatchAll([&] { return HasNewerSet(snapshot, readAgain, SharedCounterKey::Get()); },
                  [] {
                    TraceCurrentException();
                    VORN_TRACE("Cannot look for a newer ruleset. Continuing with existing ruleset");
                    return false;
                  });
}

// Every scan comes this way, so it runs no Lua and makes its system calls outside the lock. While
// tracing, a scan reads the index on disk again, so that the trace shows the check.
bool RulesManager::HasNewerSet(const Snapshot& snapshot, bool readAgain,
                               const std::string& counterKey) {
  const ComponentIndex& index = snapshot.inForce->GetComponentIndex();
  SharedCounterObserver observer(counterKey);
  if (observer.SetSemId()) {
    const DWORD published = observer.GetValue();
    if (published == index.GetRevision()) return false;
    if (snapshot.publishedFailure && snapshot.publishedFailure->Covers(published)) return false;
    if (HoldsRevision(index.GetRootFolder(), published)) return true;
    VORN_TRACE("The shared counter names revision ", published, ", whose index this folder lacks");
    return false;
  }
  if (!readAgain && snapshot.checkedIndex && snapshot.checkedIndex->MatchesDisk()) return false;
  if (snapshot.diskFailure &&
      snapshot.diskFailure->Covers(DiskState::Read(index.GetRootFolder()))) {
    return false;
  }
  // A broken index is for the load to find.
  return !readAgain ||
         !CatchAll([&] { return NamesTheSetInForce(*snapshot.inForce); }, [] { return false; });
}

// Reads the latest index on disk, and remembers it as checked when it names the versions in force.
bool RulesManager::NamesTheSetInForce(const LoadedRuleSet& inForce) {
  VORN_TRACE("Checking the index on disk");
  std::shared_ptr<const ComponentIndex> index = std::make_shared<ComponentIndex>(
      inForce.GetComponentIndex().GetRootFolder(), ComponentIndex::FileExist::MustExist);
  if (index->GetVersionString() != inForce.GetComponentIndex().GetVersionString()) return false;
  const std::scoped_lock state(m_stateMutex);
  if (m_current.get() == &inForce) {
    std::swap(m_checkedIndex, index);
    ++m_changes;
  }
  return true;
}

// The updater writes each index before it raises the counter, so a counter that names a revision
// whose index the folder lacks belongs to another installation, or was left by an updater that
// ended. It tells nothing of this folder.
RulesManager::Published RulesManager::Judge(DWORD revision, const LoadedRuleSet* inForce,
                                            bool force) const {
  std::unique_lock state(m_stateMutex);
  if (inForce && inForce->GetComponentIndex().GetRevision() == revision) return Published::InForce;
  if (inForce && !force && m_publishedFailure && m_publishedFailure->Covers(revision)) {
    return Published::Failed;
  }
  const std::string root = m_root;
  state.unlock();
  if (HoldsRevision(root, revision)) return Published::New;
  VORN_TRACE("The shared counter names revision ", revision, ", whose index this folder lacks");
  return Published::Foreign;
}

bool RulesManager::HoldsRevision(const std::string& root, DWORD revision) {
  std::error_code error;
  return std::filesystem::exists(ComponentIndex::GetIndexFileName(root, revision), error);
}

template <class Key>
bool RulesManager::Failure<Key>::Covers(const Key& found) const {
  return found == key && std::chrono::steady_clock::now() - time < kRetryFailedRevisionAfter;
}

RulesManager::DiskState RulesManager::DiskState::Read(const std::string& root) {
  const DWORD latest = ComponentIndex::GetLatestRevision(root);
  return {latest, FileUtils::ReadFile(ComponentIndex::GetIndexFileName(root, latest))};
}

// Gives the set in force, which the request goes on with, or null when no set of the root is in
// force and the request must load on its own thread. A newer set that it finds is for the loading
// thread, which it starts or wakes.
std::shared_ptr<const LoadedRuleSet> RulesManager::StartLoadBesideScans() {
  Snapshot snapshot = TakeSnapshot();
  if (!snapshot.inForce) return nullptr;
  const bool newer = LooksNewer(snapshot, Trace::IsEnabled());
  if (!newer && !snapshot.unfreed) return std::move(snapshot.inForce);
  std::unique_ptr<std::jthread> finished;  // Joined outside the lock: it has let go of the flag.
  try {
    const std::scoped_lock state(m_stateMutex);
    // A load that ended since the snapshot may have taken the newer set.
    if (m_stopped || m_changes != snapshot.changes) return std::move(snapshot.inForce);
    if (m_loadingBesideScans) {
      m_lookAgain = m_lookAgain || newer;
      m_shared->wake.Get().notify_all();
      return std::move(snapshot.inForce);
    }
    auto loader = std::make_unique<std::jthread>(
        [this, newer](const std::stop_token& stop) { LoadBesideScans(stop, !newer); });
    finished = std::exchange(m_loader, std::move(loader));
    m_loadingBesideScans = true;
  } catch (const std::exception&) {
    // A limit of threads or of memory; the next scan tries again.
    TraceCurrentException();
    VORN_TRACE("The loading thread cannot start. Continuing with existing ruleset");
  }
  return std::move(snapshot.inForce);
}

// Unmapping thousands of files takes a while, and the last scan that holds a replaced set would
// spend it: so the sets that this thread's loads replaced wait for their scans, and this thread
// frees them. Meanwhile no scan starts a load: a scan that finds a newer set wakes this thread
// instead. It sleeps until then, or until a set is released or a stop is asked for, and ends at the
// stop or once every set that it waited for is freed. A look or a load that fails is traced, and
// the thread waits as after any other. Only two things end it earlier: a failure of the wait, which
// is traced, and the host's callback, which may end the thread that it runs on. However it ends,
// the flag goes down, and unless it was stopped the next scan starts another thread for the sets
// still unfreed. A wait that ends the thread keeps the lock until the flag is down, so that no scan
// asks for a look that no thread takes.
void RulesManager::LoadBesideScans(const std::stop_token& stop, bool look) {
  struct Ending {
    RulesManager& manager;
    std::unique_lock<Threads::ForkSafeMutex> state{manager.m_stateMutex, std::defer_lock};
    bool lowered = false;
    // Before a trace line, which takes a lock of the same kind.
    void Lower() {
      if (std::exchange(lowered, true)) return;
      if (!state.owns_lock()) state.lock();
      manager.m_loadingBesideScans = false;
      state.unlock();
    }
    ~Ending() { Lower(); }
  } ending{*this};
  for (;; look = true) {
    TraceAndGoOn([&] { LoadAndKeepReplaced(stop, look); });
    const Wake wake = CatchAll([&] { return WaitForWork(stop, ending.state); },
                               [&] {
                                 ending.Lower();
                                 TraceCurrentException();
                                 VORN_TRACE("The loading thread cannot wait, and ends");
                                 return Wake::Failed;
                               });
    if (wake != Wake::LookAgain) return;
  }
}

// The look reads the key once, for the load too.
void RulesManager::LoadAndKeepReplaced(const std::stop_token& stop, bool look) {
  const std::string counterKey = SharedCounterKey::Get();
  if (look) {
    const Snapshot snapshot = TakeSnapshot();
    if (!snapshot.inForce || !HasNewerSet(snapshot, false, counterKey)) return;
  }
  Replaced replaced;
  {
    const std::scoped_lock load(m_loadMutex);
    replaced = LoadNewRuleset(false, stop, counterKey);
  }
  // The deleter of a set in force holds the set itself.
  const auto* release = std::get_deleter<Release>(replaced);
  if (!release) return;
  std::shared_ptr<const LoadedRuleSet> set = release->set;
  const std::scoped_lock state(m_stateMutex);
  m_replaced.push_back(std::move(set));
}

// Takes `state`, and frees each replaced set that no scan holds any more with the lock let go,
// until a scan asks for a look, every set is freed or a stop is asked for. Gives which: a look with
// the lock let go, the others with it held.
RulesManager::Wake RulesManager::WaitForWork(const std::stop_token& stop,
                                             std::unique_lock<Threads::ForkSafeMutex>& state) {
  const auto unheld = [](const std::shared_ptr<const LoadedRuleSet>& set) {
    return set.use_count() == 1;
  };
  state.lock();
  for (;;) {
    m_shared->wake.Get().wait(state, stop, [&] {
      return m_lookAgain || m_replaced.empty() || std::ranges::any_of(m_replaced, unheld);
    });
    if (std::exchange(m_lookAgain, false) && !stop.stop_requested()) {
      state.unlock();
      return Wake::LookAgain;
    }
    if (stop.stop_requested()) return Wake::Stopped;
    const auto found = std::ranges::find_if(m_replaced, unheld);
    if (found == m_replaced.end()) return Wake::AllFreed;
    std::shared_ptr<const LoadedRuleSet> freed = std::move(*found);
    m_replaced.erase(found);
    state.unlock();
    freed.reset();
    state.lock();
  }
}

// Gives the set that the load replaced, for the caller to drop with no lock held.
RulesManager::Replaced RulesManager::LoadNewRuleset(bool force, const std::stop_token& stop,
                                                    const std::string& counterKey) {
  // An empty root would run whatever lies in the host's working folder.
  if (m_root.empty()) Raise(VORN_E_NO_RULE_SET);
  SharedCounterObserver observer(counterKey);
  if (observer.SetSemId()) return LoadFromMemory(observer, force, stop);
  return LoadFromDisk(force, stop);
}

// The force of a reload retries a revision that failed, but loads no other.
RulesManager::Replaced RulesManager::LoadFromMemory(SharedCounterObserver& observer, bool force,
                                                    const std::stop_token& stop) {
  const DWORD revision = observer.GetValue();
  const auto inForce = TakeSnapshot().inForce;
  switch (Judge(revision, inForce.get(), force)) {
    case Published::InForce:
    case Published::Failed:
      return nullptr;
    case Published::Foreign:
      return inForce ? nullptr : LoadFromDisk(false, stop);
    case Published::New:
      VORN_TRACE("Loading from memory");
      return TakePublished(observer, revision, inForce, stop);
  }
  return nullptr;
}

// With a set in force, every failure keeps that set and raises. Without one there is nothing to go
// on with: a revision that fails to load raises, so that the caller learns why, and one that
// cannot be mapped or is not whole leaves no set.
RulesManager::Replaced RulesManager::TakePublished(
    SharedCounterObserver& observer, DWORD revision,
    const std::shared_ptr<const LoadedRuleSet>& inForce, const std::stop_token& stop) {
  PublishedLoad load = LoadPublished(observer, revision, inForce.get(), stop);
  if (load.ruleSet) return MakeCurrent(std::move(load.ruleSet), CoreVersionOf(inForce.get()));
  VORN_TRACE("Load from memory failed. Continuing with existing ruleset");
  RememberFailure(load.revision);
  if (inForce || load.mapped) std::rethrow_exception(load.failure);
  return nullptr;
}

// An updater that publishes again may delete the files while they are read, so a failure after the
// counter has moved is tried once more, with the new revision.
RulesManager::PublishedLoad RulesManager::LoadPublished(SharedCounterObserver& observer,
                                                        DWORD revision,
                                                        const LoadedRuleSet* inForce,
                                                        const std::stop_token& stop) const {
  PublishedLoad load = LoadRevision(revision, inForce, stop);
  if (!load.failure || stop.stop_requested()) return load;
  const DWORD moved = observer.GetValue();
  if (moved == revision) return load;
  VORN_TRACE("Retry load from memory");
  return LoadRevision(moved, inForce, stop);
}

// A component whose manifest has gone would take its rules and scripts with it. The check against
// the set in force compiles what the new revision changes.
RulesManager::PublishedLoad RulesManager::LoadRevision(DWORD revision, const LoadedRuleSet* inForce,
                                                       const std::stop_token& stop) const {
  PublishedLoad load{nullptr, nullptr, revision};
  try {
    auto ruleSet = std::make_shared<LoadedRuleSet>(m_tests, m_root, revision, stop);
    if (!ruleSet->GetComponentIndex().IsWhole()) {
      VORN_TRACE("Revision ", revision,
                 " leaves out a component whose manifest is lost or altered");
      Raise(VORN_E_RULESET_LOAD);
    }
    load.mapped = true;
    ruleSet->Load();
    if (inForce) ruleSet->CheckWhole(inForce);
    load.ruleSet = std::move(ruleSet);
  } catch (const std::exception&) {
    TraceCurrentException();
    load.failure = std::current_exception();
  }
  return load;
}

RulesManager::Replaced RulesManager::LoadFromDisk(bool force, const std::stop_token& stop) {
  VORN_TRACE("Loading from disk");
  if (const auto inForce = TakeSnapshot().inForce) return TakeFromDisk(force, inForce, stop);
  return ReplaceFromDisk(stop);
}

// As a published revision is taken: beside the set in force, and only when whole. Without a
// force, an index that names the versions in force is only remembered as checked.
RulesManager::Replaced RulesManager::TakeFromDisk(
    bool force, const std::shared_ptr<const LoadedRuleSet>& inForce, const std::stop_token& stop) {
  DiskState read = DiskState::Read(m_root);
  if (!force) {
    // A reload may have found it broken since the scan that started this load looked.
    const std::scoped_lock state(m_stateMutex);
    if (m_diskFailure && m_diskFailure->Covers(read)) return nullptr;
  }
  try {
    if (!force && NamesTheSetInForce(*inForce)) return nullptr;
    auto ruleSet = std::make_shared<LoadedRuleSet>(m_tests, m_root, stop);
    const ComponentIndex& index = ruleSet->GetComponentIndex();
    if (!index.IsWhole()) {
      VORN_TRACE("Revision ", index.GetRevision(),
                 " leaves out a component whose manifest is lost or altered");
      Raise(VORN_E_RULESET_LOAD);
    }
    ruleSet->CheckWhole(inForce.get());
    return MakeCurrent(std::move(ruleSet), CoreVersionOf(inForce.get()));
  } catch (const std::exception&) {
    TraceCurrentException();
    VORN_TRACE("Load from disk failed. Continuing with existing ruleset");
    RememberFailure(std::move(read));
    throw;
  }
}

// With no set of the root in force, releasing first keeps two parsed sets from filling the memory
// at once. A failure leaves none.
RulesManager::Replaced RulesManager::ReplaceFromDisk(const std::stop_token& stop) {
  std::shared_ptr<const LoadedRuleSet> released;
  std::shared_ptr<const ComponentIndex> checkedIndex;
  {
    const std::scoped_lock state(m_stateMutex);
    checkedIndex = std::exchange(m_checkedIndex, nullptr);
    released = std::exchange(m_current, nullptr);
    ++m_changes;
  }
  const std::int32_t oldCore = CoreVersionOf(released.get());
  checkedIndex.reset();
  released.reset();
  return MakeCurrent(std::make_shared<LoadedRuleSet>(m_tests, m_root, stop), oldCore);
}

// The old core may be missing, so that a set without "core" can be replaced. A new set without one
// becomes current too, and then raises.
RulesManager::Replaced RulesManager::MakeCurrent(std::shared_ptr<const LoadedRuleSet> loaded,
                                                 std::int32_t oldCore) {
  const LoadedRuleSet* const raw = loaded.get();
  std::shared_ptr<const LoadedRuleSet> ruleSet(raw, Release{std::move(loaded), m_shared});
  const ComponentIndex& index = ruleSet->GetComponentIndex();
  const auto core = index.FindCoreVersion();
  std::shared_ptr<const ComponentIndex> checkedIndex;
  if (!index.IsMapped()) checkedIndex = std::shared_ptr<const ComponentIndex>(ruleSet, &index);
  {
    const std::scoped_lock state(m_stateMutex);
    std::swap(m_checkedIndex, checkedIndex);
    std::swap(m_current, ruleSet);
    ++m_changes;
    m_publishedFailure.reset();
    m_diskFailure.reset();
  }
  if (!core) {
    VORN_TRACE("Revision ", index.GetRevision(), " of ", index.GetRootFolder(),
               " has no component \"core\"");
    Raise(VORN_E_UNEXPECTED);
  }
  // The callback may replace the new set too.
  if (*core != oldCore) CallCoreChanged();
  return ruleSet;
}

void RulesManager::Release::operator()(const LoadedRuleSet*) noexcept {
  set.reset();  // Frees the set, unless the loading thread holds it to free it there.
  {
    const std::scoped_lock state(shared->stateMutex);
  }  // So that the loading thread cannot miss it.
  shared->wake.Get().notify_all();
}

void RulesManager::CallCoreChanged() {
  const std::scoped_lock calling(m_callbackMutex);
  CoreChangedCallback callback = nullptr;
  {
    const std::scoped_lock state(m_stateMutex);
    if (!m_stopped) callback = m_coreChanged;
  }
  CallHost<Caller::Engine>(callback);
}

void RulesManager::RememberFailure(DWORD revision) {
  const std::scoped_lock state(m_stateMutex);
  m_publishedFailure = Failure<DWORD>{revision, std::chrono::steady_clock::now()};
  ++m_changes;
}

void RulesManager::RememberFailure(DiskState read) {
  auto failure = std::make_shared<const Failure<DiskState>>(
      Failure<DiskState>{std::move(read), std::chrono::steady_clock::now()});
  const std::scoped_lock state(m_stateMutex);
  m_diskFailure = std::move(failure);
  ++m_changes;
}

// In a child the loading thread is gone, unless it is the one that forked: its handle is
// forgotten, since joining it would wait for good, and its flag goes down, so that the next scan
// starts a thread for the sets that it waited for. A set that another thread of the parent held
// stays held for good, and the child's loading thread, once it waits for that set, sleeps until the
// stop.
void RulesManager::ForgetLoaderInChild() {
  if (m_loader && m_loader->get_id() == std::this_thread::get_id()) return;
  if (m_loader) Threads::KeepInChild(std::move(m_loader));
  m_loadingBesideScans = false;
  m_lookAgain = false;
}

std::int32_t RulesManager::CoreVersionOf(const LoadedRuleSet* ruleSet) {
  return ruleSet ? ruleSet->GetComponentIndex().FindCoreVersion().value_or(0) : 0;
}

}  // namespace ZazeDovo::Engine::RuleSet
