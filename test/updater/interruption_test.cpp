// A program of its own, because it stands between the code and the C library's file functions.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/fileutils.h"
#include "ruleset/componentindex.h"
#include "ruleset/rulesmanager.h"
#include "sharedcounter/sharedcounter_posix.h"
#include "support/packagebuilder.h"
#include "support/rulesetfolder.h"
#include "support/testing.h"
#include "support/threads.h"
#include "updater/componentfile.h"
#include "updater/rulesetserver.h"
#include "updater/updateapplier.h"

namespace {

// Kill ends the process at the chosen step. OneFailure fails that step alone, and LastingFailure
// fails it and each one after it.
enum class Fault { Kill, OneFailure, LastingFailure };

Fault fault = Fault::Kill;
int stepsBeforeFault = -1;  // Negative: there is no fault to come.
// Tells a run that met its fault from one that ended before the chosen step. After a kill it is
// lost with the child, whose exit status tells instead.
bool faultHappened = false;
// When false, renameat2 fails as it does on a file system that cannot exchange two paths.
bool canExchange = true;

// Whether the next change to the file system is to fail.
bool Interrupt() {
  // Counts down one for each step. From 2, two calls pass and the third meets the fault, which
  // leaves -1, so that later calls pass again.
  if (stepsBeforeFault < 0 || stepsBeforeFault-- > 0) return false;
  if (fault == Fault::Kill) raise(SIGKILL);
  // Back to zero from -1, so that the next step fails as well.
  if (fault == Fault::LastingFailure) stepsBeforeFault = 0;
  faultHappened = true;
  errno = ENOSPC;
  return true;
}

// When set, runs once, just before the file at that path is next opened.
const char* openingPath = nullptr;
std::function<void()>* beforeOpening = nullptr;

// The files opened whose paths begin with one of these.
std::vector<std::string> countedPaths;
int countedOpens = 0;

int Open(const char* path, int flags, va_list arguments) {
  const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(arguments, mode_t) : 0;
  // The pointer is cleared before the call, because the function may open the same path itself and
  // would otherwise run again without end.
  if (beforeOpening && std::string_view(path) == openingPath) (*std::exchange(beforeOpening, {}))();
  for (const std::string& counted : countedPaths) {
    if (std::string_view(path).starts_with(counted)) ++countedOpens;
  }
  // Goes straight to the kernel, since a call of open would come back here. Opening is not a step:
  // it never asks Interrupt. The added flag lets one function serve for both open and open64.
  return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags | O_LARGEFILE, mode));
}

// Runs the C library's own function, which is the next one of that name after this program's. The
// pointer's type is made from the arguments, so a caller has to pass exactly the types of the C
// declaration.
template <class Result = int, class... Arguments>
Result Step(const char* name, Arguments... arguments) {
  // Asked before the real call, so a step that meets its fault has changed nothing.
  if (Interrupt()) return -1;
  return reinterpret_cast<Result (*)(Arguments...)>(dlsym(RTLD_NEXT, name))(arguments...);
}

}  // namespace

#pragma GCC visibility push(default)
extern "C" {
ssize_t write(int file, const void* bytes, size_t size) {
  // The sanitizers probe memory by writing it to a pipe.
  struct stat status {};
  // Writes to pipes, sockets and terminals are not steps, so messages printed there do not shift
  // the count.
  if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode))
    return syscall(SYS_write, file, bytes, size);
  return Step<ssize_t>("write", file, bytes, size);
}
// File copies, under the name for either width of the offset.
ssize_t sendfile(int to, int from, long* offset, size_t size) noexcept {
  return Step<ssize_t>("sendfile", to, from, offset, size);
}
ssize_t sendfile64(int to, int from, std::int64_t* offset, size_t size) noexcept {
  return Step<ssize_t>("sendfile64", to, from, offset, size);
}
// Counts as a step but syncs nothing. A killed process leaves its finished writes with the kernel,
// so the tests see them without it.
int fsync(int /*file*/) { return Interrupt() ? -1 : 0; }
int mkdir(const char* path, mode_t mode) noexcept { return Step("mkdir", path, mode); }
int remove(const char* path) noexcept { return Step("remove", path); }
int unlink(const char* path) noexcept { return Step("unlink", path); }
int unlinkat(int folder, const char* path, int flags) noexcept {
  return Step("unlinkat", folder, path, flags);
}
int rename(const char* from, const char* to) noexcept { return Step("rename", from, to); }
int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
              unsigned flags) noexcept {
  // Only an exchange that is possible counts as a step; the refusal below does not use one up.
  if (canExchange) return Step("renameat2", fromFolder, from, toFolder, to, flags);
  errno = EINVAL;
  return -1;
}
// Defined by their symbols: where offsets are 64 bits wide on 32 bits, the headers make open
// open64.
int InterposedOpen(const char* path, int flags, ...) __asm__("open");
int InterposedOpen(const char* path, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const int file = Open(path, flags, arguments);
  va_end(arguments);
  return file;
}
int InterposedOpen64(const char* path, int flags, ...) __asm__("open64")
    __attribute__((alias("open")));
}
#pragma GCC visibility pop

namespace ZazeDovo::Engine::Updater {
namespace {

using RuleSet::ComponentIndex;

// One way of disturbing an update from version 1. A newVersion of 1 installs the same version
// again, over the folder in use, and revision is that of the index at the start.
struct Scenario {
  const char* name;
  Fault fault;
  std::int32_t newVersion = 2;
  DWORD revision = 1;
  bool canExchange = true;
};

// The test's name is made from this, so a scenario's name may hold only letters, digits and
// underscores.
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

// The diff applies only to a file that holds `from`. File "c" is left out, so the update has to
// carry it over from the installed version.
std::string MakePackage(std::int32_t version, const std::string& from, const std::string& to) {
  return PackageBuilder("core", version).Diff("a", from, to).Full("sub/b", to).Build();
}

// The whole life of an updater that applies one package. True when it reported no failure.
bool RunUpdater(const std::string& root, const std::string& package) {
  bool succeeded = true;
  const auto onError = [&](vorn_result, const char*, const std::string&) { succeeded = false; };
  const bool finished = TraceAndGoOn([&] {
    ComponentIndex index(root, ComponentIndex::FileExist::MustExist);
    RuleSetServer server(index, onError);
    UpdateApplier applier(index, root, UpdateApplier::Counter::Owned);
    if (!applier.ApplyUpdate({{"core", package}}, onError)) return;
    // The order matters: the old files may go only after the reload, as scanners can read them
    // until then.
    server.Reload(index, onError);
    applier.DeleteObsoleteFiles();
  });
  return finished && succeeded;
}

// What the two changing files hold, provided that the version is whole.
std::string ReadCore(const ComponentIndex& index) {
  const std::string folder = index.GetComponentDir("core", index.GetCoreVersion());
  const auto read = [&](const char* name) { return FileUtils::ReadFile(folder + name).value(); };
  EXPECT_EQ(read("/c"), "kept");
  // Both files change in the same update, so a mixture of old and new shows up as a difference
  // here.
  EXPECT_EQ(ShowContent(read("/sub/b")), read("/a"));
  return read("/a");
}

std::string ReadLatestCore(const RuleSetFolder& folder) {
  return ReadCore(ComponentIndex(folder.GetRoot(), ComponentIndex::FileExist::MustExist));
}

// Undisturbed means that the run ended before the chosen step. Survived means that a call failed
// and the update still reported success, and Stopped that it failed or was killed.
enum class Outcome { Undisturbed, Survived, Stopped };

Outcome RunWithFault(const std::string& root, const std::string& package, int step) {
  const auto run = [&] {
    stepsBeforeFault = step;
    faultHappened = false;
    const bool succeeded = RunUpdater(root, package);
    // Disarmed again, so that the checks that follow in this process meet no fault.
    stepsBeforeFault = -1;
    return succeeded;
  };
  // Failing calls leave the process alive, so these runs need no child and can read faultHappened
  // directly.
  if (fault != Fault::Kill) {
    const bool succeeded = run();
    return !faultHappened ? Outcome::Undisturbed : succeeded ? Outcome::Survived : Outcome::Stopped;
  }
  const pid_t child = fork();
  if (child == 0) _exit(run() ? 0 : 1);
  const std::optional<int> status = WaitForChild(child);
  if (!status) ADD_FAILURE() << "The update hung at step " << step;
  // A child that hung counts as undisturbed, which ends the caller's loop after the failure has
  // been noted.
  return status && WIFSIGNALED(*status) ? Outcome::Stopped : Outcome::Undisturbed;
}

class Interruption : public testing::TestWithParam<Scenario> {};

// Repeats the update on a fresh folder with the fault one step later each time, until a run ends
// before its fault comes. Each round checks the folder as the fault left it, and then that another
// update succeeds on it.
TEST_P(Interruption, LeavesTheOldOrTheNewRuleSetAtEveryStep) {
  const Scenario& scenario = GetParam();
  fault = scenario.fault;
  canExchange = scenario.canExchange;
  const std::string package = MakePackage(scenario.newVersion, "old", "new");

  int step = 0;
  for (Outcome outcome = Outcome::Stopped; outcome != Outcome::Undisturbed; ++step) {
    SCOPED_TRACE(step);
    RuleSetFolder folder;
    folder.AddComponent(
        "core", 1, {{"data", "a", "old"}, {"data", "sub/b", "old", true}, {"data", "c", "kept"}});
    folder.WriteIndex(scenario.revision);
    outcome = RunWithFault(folder.GetRoot(), package, step);

    const std::string content = ReadLatestCore(folder);
    EXPECT_THAT(content, testing::AnyOf("old", "new"));
    // An update that reports success has to have installed the new files, except that at the wrap
    // one that survived a failure may leave the old ones.
    if (outcome == Outcome::Undisturbed ||
        (outcome == Outcome::Survived && scenario.revision == 1)) {
      EXPECT_EQ(content, "new");
    }
    EXPECT_NO_THROW(folder.Load());
    // A killed updater can leave its counter behind. Scanners follow that value, so the index it
    // names must still lead to a whole version.
    if (SharedCounterObserver left(folder.GetCounterKey()); left.SetSemId()) {
      EXPECT_THAT(ReadCore(ComponentIndex(folder.GetRoot(), left.GetValue())),
                  testing::AnyOf("old", "new"));
    }

    // The diff starts from whichever content survived, old or new, as it would not apply to the
    // other.
    EXPECT_TRUE(RunUpdater(folder.GetRoot(), MakePackage(scenario.newVersion, content, "next")));
    EXPECT_EQ(ReadLatestCore(folder), "next");
    EXPECT_THAT(folder.GetFolder().List("core"),
                testing::ElementsAre(std::to_string(scenario.newVersion)))
        << "what the next update leaves of the interrupted one";
  }
  // Without interception no step is ever counted, so the first run would be undisturbed and the
  // loop would end with step at 1.
  EXPECT_GT(step, 20) << "the file functions were not intercepted";
}

// An update that starts here has to pass the wrap, after which the newer revision has the smaller
// number.
constexpr DWORD kLastRevision = 32767;

INSTANTIATE_TEST_SUITE_P(
    , Interruption,
    testing::Values(Scenario{"Kill", Fault::Kill}, Scenario{"KillSameVersion", Fault::Kill, 1},
                    Scenario{"KillAtTheWrap", Fault::Kill, 2, kLastRevision},
                    Scenario{"FullDisk", Fault::LastingFailure},
                    Scenario{"FullDiskSameVersion", Fault::LastingFailure, 1},
                    Scenario{"Failure", Fault::OneFailure},
                    Scenario{"FailureAtTheWrap", Fault::OneFailure, 2, kLastRevision},
                    Scenario{"FailureWithoutExchange", Fault::OneFailure, 1, 1, false}),
    testing::PrintToStringParamName());

// An updater that publishes back to back deletes each revision once the next is out, perhaps
// while a scan still reads it.
TEST(CleanUp, OfTheRevisionThatAScanReadsLeavesItTheNextOne) {
  RuleSetFolder folder;
  folder.AddComponent("core", 1, {{"module", "a", "return 1"}});
  folder.WriteIndex(1);
  ComponentIndex index(folder.GetRoot(), ComponentIndex::FileExist::MustExist);
  RuleSetServer server(index, {});
  const auto publish = [&](std::int32_t version) {
    const std::string text = "return " + std::to_string(version);
    UpdateApplier applier(index, folder.GetRoot(), UpdateApplier::Counter::Owned);
    const auto onError = [](vorn_result code, const char*, const std::string&) { FAIL() << code; };
    const std::string package = PackageBuilder("core", version).Full("a", text).Build();
    ASSERT_TRUE(applier.ApplyUpdate({{"core", package}}, onError));
    server.Reload(index);
    applier.DeleteObsoleteFiles();
  };
  RuleSet::RulesManager manager(folder.GetRoot());
  // The manager was made before this, so it still holds version 1 and has to read version 2 at its
  // reload.
  publish(2);

  const std::string manifest = FileUtils::JoinPath(index.GetComponentDir("core", 2), "manifest");
  // Runs inside the scan's own call of open, so version 2 disappears at exactly that moment and no
  // timing is involved.
  std::function<void()> publishNext = [&] { publish(3); };
  openingPath = manifest.c_str();
  beforeOpening = &publishNext;
  manager.ReloadRuleSet();
  EXPECT_EQ(manager.GetRuleSet()->GetComponentIndex().GetVersionString(), "core:3");
  EXPECT_EQ(beforeOpening, nullptr) << "the scan did not read the manifest";
  // If the hook never ran, the pointer would outlast the local function it points to.
  beforeOpening = nullptr;
}

// Scans go on with the set in force and do not read the revision that failed again, until the
// counter moves or a reload asks for it.
TEST(FailedRevision, IsReadAgainOnlyWhenAskedFor) {
  const struct {
    const char* name;
    RuleSetFolder::File file;
    std::string_view alteredManifest;
    vorn_result code;
  } cases[] = {
      {"a manifest altered after the index",
       {"script", "main.lua", "function main() end"},
       "--",
       VORN_E_RULESET_LOAD},
      {"a script that does not compile",
       {"script", "main.lua", "function main("},
       "",
       VORN_E_LUA_SYNTAX},
  };
  for (const auto& [name, file, alteredManifest, code] : cases) {
    SCOPED_TRACE(name);
    RuleSetFolder folder;
    folder.AddComponent("core", 1, {{"script", "main.lua", "function main() end"}});
    folder.WriteIndex(1);
    // The test holds the counter itself, in the place of an updater, and so decides when a new
    // revision is announced.
    SharedCounter counter(folder.GetCounterKey(), 1);
    RuleSet::RulesManager manager(folder.GetRoot());
    folder.AddComponent("core", 2, {file});
    folder.WriteIndex(2);
    const TempFolder& root = folder.GetFolder();
    // Has to follow WriteIndex, so that the index describes the manifest as it was before. With
    // nothing to add, the same bytes are written back.
    root.Write("core/2/manifest", root.Read("core/2/manifest") + std::string(alteredManifest));
    const auto version = [&] { return manager.GetRuleSet()->GetComponentIndex().GetCoreVersion(); };

    // Set only after the test's own reads and writes, which would otherwise be counted too.
    countedPaths = {root.Path("vor_ui_2"), root.Path("core/2/")};
    countedOpens = 0;
    counter.Set(2);
    EXPECT_RAISES(code, manager.ReloadRuleSet());
    // The cost of one failed try serves as the measure: the scans must add nothing to it, and a
    // second reload exactly as much again.
    const int opensOfOneTry = countedOpens;
    EXPECT_GT(opensOfOneTry, 0);
    for (int scan = 0; scan < 50; ++scan) EXPECT_EQ(version(), 1);
    EXPECT_EQ(countedOpens, opensOfOneTry) << "each scan read it again";

    EXPECT_RAISES(code, manager.ReloadRuleSet());
    EXPECT_EQ(countedOpens, 2 * opensOfOneTry) << "a reload tries it again";
    folder.AddComponent("core", 3, {{"script", "main.lua", "function main() end"}});
    folder.WriteIndex(3);
    counter.Set(3);
    manager.ReloadRuleSet();
    EXPECT_EQ(version(), 3);
    // The paths belong to a folder that goes away with this round.
    countedPaths.clear();
  }
}

}  // namespace
}  // namespace ZazeDovo::Engine::Updater
