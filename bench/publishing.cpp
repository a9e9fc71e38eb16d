// What a new revision costs a host, published or reloaded: the scans that run while the engine
// takes it, and the time until it is current.

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <functional>
#include <semaphore>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "comparison.h"
#include "engine.h"
#include "support/threads.h"

namespace ZazeDovo::Engine::Bench {
namespace {

using namespace std::chrono_literals;
using benchmark::State;
using Clock = std::chrono::steady_clock;

constexpr int kScriptsPerComponent = 100;
constexpr int kLargeSet = 3'000;
constexpr int kMostScanners = 3;
// Long enough for every scanner to have leased its scripts of the set in force, as in a host that
// has been scanning for a while.
constexpr auto kWarmUp = 50ms;
// The engine leaves a revision that failed alone for a second, so this holds the first try and the
// next.
constexpr auto kBrokenRevisionStays = 2s;
constexpr auto kLongestLoad = 60s;

enum class Revision { Good, Broken };

// That many scripts, in components of 100 named "scripts1" on. In a broken set the last one does
// not compile.
Engine::Components MakeScripts(int count, int tag, Revision revision = Revision::Good) {
  Engine::Components components;
  for (int number = 0; number < count; ++number) {
    const std::string name = "scripts" + std::to_string(number / kScriptsPerComponent + 1);
    std::string script = GenerateScript(number, tag);
    if (revision == Revision::Broken && number == count - 1) script += "function broken(";
    components[name].push_back({"script", "s" + std::to_string(number) + ".lua", script});
  }
  return components;
}

// Its own bytes for each tag, as an author's fix would make it.
std::string MainScript(int tag) { return kBuildUsualNodes + ("-- " + std::to_string(tag) + "\n"); }

// Asks without a pause, so that few scans begin between the switch and its sight.
void WaitUntilTaken(const Engine& engine) {
  const auto deadline = Clock::now() + kLongestLoad;
  while (!engine.HasTakenRevision()) {
    if (Clock::now() > deadline) throw std::runtime_error("The engine did not take the revision.");
  }
}

// As many scanners as leave a core each to the publishing thread, which asks without a pause, and
// to the engine's loading thread, up to three: more threads than cores would measure how the cores
// are shared, not how long a scan waits for the load.
int CountScanners() {
  cpu_set_t cores;
  const int count = sched_getaffinity(0, sizeof cores, &cores) == 0
                        ? CPU_COUNT(&cores)
                        : static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(count - 2, 1, kMostScanners);
}
const int kScanners = CountScanners();

struct Window {
  Clock::time_point begin;
  Clock::time_point end;
};

// The scanners scan a small message again and again while `beside` runs on a thread of its own,
// until it returns: the slowest of the scans that began within the window that it gives. Each scan
// has a scanner of its own, as one call of a host.
double SlowestScan(const std::function<Window()>& beside) {
  static const Messages message = {GenerateMessage(2'000, 0)};
  using Scans = std::vector<std::pair<Clock::time_point, double>>;  // Start and seconds.
  std::atomic<bool> running = true;
  std::vector<Scans> scans(kScanners);
  std::vector<std::exception_ptr> failures(kScanners + 1);
  Window window;
  RunOnThreads(kScanners + 1, [&](int thread) {
    try {
      if (thread == kScanners) {
        window = beside();
      } else {
        while (running) {
          const auto start = Clock::now();
          scans[thread].emplace_back(start, Seconds([&] { Engine::Scan(message); }));
        }
      }
    } catch (...) {
      failures[thread] = std::current_exception();
    }
    if (thread == kScanners) running = false;
  });
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
  double slowest = 0;
  for (const Scans& scansOfThread : scans) {
    for (const auto& [start, seconds] : scansOfThread) {
      if (start >= window.begin && start < window.end) slowest = std::max(slowest, seconds);
    }
  }
  return slowest;
}

// The window lasts from the publish of a revision that replaces every component, 3,000 scripts of
// 2 KB, to the first query that gives the new set. Scans that begin later run on that set and
// build its Lua states first, which no load holds up. A broken revision stays published for the
// whole window and is then replaced by a good one. The length of the window is put in `length`.
double SlowestScanDuringPublish(Engine& engine, Revision revision, int& tag,
                                Clock::duration& length) {
  ++tag;
  engine.WriteRevision(MainScript(tag), MakeScripts(kLargeSet, tag, revision));
  const double slowest = SlowestScan([&] {
    std::this_thread::sleep_for(kWarmUp);
    Window window{Clock::now(), {}};
    engine.Publish();
    if (revision == Revision::Good) {
      WaitUntilTaken(engine);
    } else {
      engine.HasTakenRevision();
      std::this_thread::sleep_until(window.begin + kBrokenRevisionStays);
    }
    window.end = Clock::now();
    length = window.end - window.begin;
    return window;
  });
  if (revision == Revision::Broken) {
    ++tag;
    engine.WriteRevision(MainScript(tag), MakeScripts(kLargeSet, tag));
    engine.Publish();
    WaitUntilTaken(engine);
  }
  return slowest;
}

// A window as long, without a publish.
double SlowestScanWithoutPublish(Clock::duration length) {
  return SlowestScan([&] {
    std::this_thread::sleep_for(kWarmUp);
    const auto begin = Clock::now();
    std::this_thread::sleep_for(length);
    return Window{begin, Clock::now()};
  });
}

// Each round compares its own two windows. The label gives the ratio of the best of each.
void ScansDuringPublish(State& state, Revision revision) {
  int tag = 0;
  Engine engine(MainScript(tag), "", Engine::Updates::ThroughCounter, MakeScripts(kLargeSet, tag));
  double bestPublishing = INFINITY;
  double bestQuiet = INFINITY;
  while (state.KeepRunning()) {
    Clock::duration length{};
    const double publishing = SlowestScanDuringPublish(engine, revision, tag, length);
    bestPublishing = std::min(bestPublishing, publishing);
    bestQuiet = std::min(bestQuiet, SlowestScanWithoutPublish(length));
    state.SetIterationTime(publishing);
  }
  Report(state, bestPublishing / bestQuiet, 2);
  state.counters["slowest_publishing_ms"] = bestPublishing * 1e3;
  state.counters["slowest_quiet_ms"] = bestQuiet * 1e3;
  state.counters["scanners"] = kScanners;
}
BENCHMARK_CAPTURE(ScansDuringPublish, GoodRevision, Revision::Good)->Apply(Rounds<3>);
BENCHMARK_CAPTURE(ScansDuringPublish, BrokenRevision, Revision::Broken)->Apply(Rounds<3>);

// From the counter's move to the first query that gives the new set, for a set of 1,000 scripts
// whose new revision changes "core" alone. The yardstick is a restart on the same published set:
// it frees the set in force, then maps and loads every file and compiles no script, the work of a
// publish that checks nothing.
void PublishOfOneComponent(State& state) {
  int tag = 0;
  Engine engine(MainScript(tag), "", Engine::Updates::ThroughCounter, MakeScripts(1'000, tag));
  const auto publish = [&] {
    engine.WriteRevision(MainScript(++tag));
    return Seconds([&] {
      engine.Publish();
      WaitUntilTaken(engine);
    });
  };
  const auto restart = [&] { return Seconds([&] { engine.Restart(); }); };
  const Bests bests = Compare(state, 2, publish, restart);
  state.counters["publish_ms"] = bests.work * 1e3;
  state.counters["restart_ms"] = bests.yardstick * 1e3;
}
BENCHMARK(PublishOfOneComponent)->Apply(Rounds<10>);

// A component "modules" of that many small files of that type, as a manifest names it.
Engine::Components MakeFiles(int count, const std::string& type) {
  Engine::Components components;
  for (int number = 0; number < count; ++number) {
    const std::string text = std::to_string(number);
    components["modules"].push_back({type, "m" + text + ".lua", "return {" + text + "}\n"});
  }
  return components;
}

// The best of a few reloads from disk, with nothing new, of a freshly started engine, which then
// stops for the other engine of the comparison.
double BestReload(Engine& engine) {
  constexpr int kReloads = 5;
  engine.Restart();
  double best = INFINITY;
  for (int reload = 0; reload < kReloads; ++reload) best = std::min(best, Seconds(Engine::Reload));
  engine.Stop();
  return best;
}

// A reload from disk of a set of 1,000 modules beside "core", with nothing new: the check finds
// every module in the set in force, in the same folder. The yardstick is the same reload of a set
// whose 1,000 files are listed under a type that the engine does not know, which the check never
// looks up: what the reload cost before the modules of a set from disk were checked.
void ReloadOfModules(State& state) {
  constexpr int kFiles = 1'000;
  Engine modules(MainScript(0), "", Engine::Updates::FromDisk, MakeFiles(kFiles, "module"));
  modules.Stop();
  Engine unknown(MainScript(0), "", Engine::Updates::FromDisk, MakeFiles(kFiles, "unseen"));
  unknown.Stop();
  const Bests bests = Compare(
      state, 1.05, [&] { return BestReload(modules); }, [&] { return BestReload(unknown); });
  state.counters["modules_ms"] = bests.work * 1e3;
  state.counters["unknown_ms"] = bests.yardstick * 1e3;
}
BENCHMARK(ReloadOfModules)->Apply(Rounds<10>);

// A scan on a thread of its own that waits in its result callback, and so holds the set in force,
// until it is let go. One at a time.
class HeldScan final {
 public:
  HeldScan() : m_thread([] { Engine::Scan(Messages{GenerateMessage(2'000, 0)}, WaitToBeLetGo); }) {
    s_inCallback.acquire();
  }
  ~HeldScan() {
    s_letGo.release();
    m_thread.join();
  }
  HeldScan(const HeldScan&) = delete;
  HeldScan& operator=(const HeldScan&) = delete;

 private:
  static int WaitToBeLetGo(vorn_Scanner*, vorn_Policy*, const char*, double, double, int) {
    s_inCallback.release();
    s_letGo.acquire();
    return 0;
  }

  static inline std::binary_semaphore s_inCallback{0};
  static inline std::binary_semaphore s_letGo{0};
  std::thread m_thread;
};

// The processor time of the whole process, in the kernel too.
double ProcessSeconds() {
  timespec time{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
}

// While a scan holds the set that a load replaced, the engine's loading thread waits to free it.
// The figure is the processor time that the process spends meanwhile, in milliseconds for each
// second of the wait, the most of any round; the scan waits in its callback and the publishing
// thread sleeps, so the time is the loading thread's.
void WaitForAHeldSet(State& state, Engine::Updates updates) {
  constexpr auto kWait = 1s;
  constexpr auto kSettle = 100ms;
  int tag = 0;
  Engine engine(MainScript(tag), "", updates);
  double most = 0;
  while (state.KeepRunning()) {
    const HeldScan held;
    engine.WriteRevision(MainScript(++tag));
    if (updates == Engine::Updates::ThroughCounter) engine.Publish();
    WaitUntilTaken(engine);
    std::this_thread::sleep_for(kSettle);
    const double start = ProcessSeconds();
    const double waited = Seconds([&] { std::this_thread::sleep_for(kWait); });
    most = std::max(most, (ProcessSeconds() - start) / waited);
    state.SetIterationTime(waited);
  }
  Report(state, most * 1e3, 1, " ms");
}
BENCHMARK_CAPTURE(WaitForAHeldSet, FromDisk, Engine::Updates::FromDisk)->Apply(Rounds<3>);
BENCHMARK_CAPTURE(WaitForAHeldSet, ThroughCounter, Engine::Updates::ThroughCounter)
    ->Apply(Rounds<3>);

}  // namespace
}  // namespace ZazeDovo::Engine::Bench
