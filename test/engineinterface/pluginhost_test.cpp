// A host that loads the library at run time, as a server loads a plug-in, after it registered fork
// handlers of its own. The library's handlers, registered later, then prepare first and end last,
// so the host's run while the engine's locks are held.

#include <dlfcn.h>
#include <pthread.h>

#include <string_view>
#include <tuple>

#include "support/rulesetfolder.h"
#include "support/testing.h"
#include "support/threads.h"
#include "vorncore/sa.h"
#include "vorncore/vorncore.h"

namespace ZazeDovo::Engine {
namespace {

// The functions of the loaded library.
struct Library {
  decltype(&vorn_sdk_init) init;
  decltype(&vorn_sdk_uninit) uninit;
  decltype(&vorn_scanner_new) newScanner;
  decltype(&vorn_scanner_delete) deleteScanner;
  decltype(&vorn_scanner_set_scan_data) setScanData;
  decltype(&vorn_scanner_scan_data) scanData;
  decltype(&vorn_get_major_version) majorVersion;
  decltype(&sa_scanner_new) olderNewScanner;
  decltype(&sa_scanner_scan_data) olderScanData;
  decltype(&sa_get_major_version) olderMajorVersion;
};

Library s_library;
vorn_Scanner* s_scanner = nullptr;

// What the host's handlers got, in the process that ran each.
vorn_result s_prepared = VORN_OK;
vorn_result s_inParent = VORN_OK;
vorn_result s_inChild = VORN_OK;

// What the prepare handler got of the engine's version and of the older interface: a handle, a
// flag and that interface's version.
using Others = std::tuple<vorn_result, vorn_Scanner*, int, int>;
Others s_othersPrepared;

template <class Function>
void Find(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  ASSERT_NE(function, nullptr) << name;
}

void Load() {
  void* library = dlopen(VORNCORE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  Find(library, "vorn_sdk_init", s_library.init);
  Find(library, "vorn_sdk_uninit", s_library.uninit);
  Find(library, "vorn_scanner_new", s_library.newScanner);
  Find(library, "vorn_scanner_delete", s_library.deleteScanner);
  Find(library, "vorn_scanner_set_scan_data", s_library.setScanData);
  Find(library, "vorn_scanner_scan_data", s_library.scanData);
  Find(library, "vorn_get_major_version", s_library.majorVersion);
  Find(library, "sa_scanner_new", s_library.olderNewScanner);
  Find(library, "sa_scanner_scan_data", s_library.olderScanData);
  Find(library, "sa_get_major_version", s_library.olderMajorVersion);
}

int OnResult(vorn_Scanner*, vorn_Policy*, const char*, double, double, int) { return 0; }

vorn_result Scan() {
  constexpr std::string_view kMessage = "\ncheap";
  const vorn_result set =
      s_library.setScanData(nullptr, s_scanner, kMessage.size(), kMessage.data());
  return set != VORN_OK ? set : s_library.scanData(nullptr, s_scanner, OnResult, nullptr);
}

void ScanInPrepare() {
  s_prepared = Scan();
  vorn_version_info_t version{};
  s_othersPrepared = {s_library.majorVersion(nullptr, &version), s_library.olderNewScanner(nullptr),
                      s_library.olderScanData(s_scanner, OnResult, nullptr),
                      s_library.olderMajorVersion()};
}
void ScanInParent() { s_inParent = Scan(); }
void ScanInChild() { s_inChild = Scan(); }

// Every fork, the first and a later one, runs the three handlers, which get VORN_E_UNEXPECTED and
// change nothing: both processes scan on. The older interface gives its failures there, but for
// its constants. The host runs in a child, so that a fork that hangs in either process fails the
// test.
TEST(PluginHost, ScansFromForkHandlersThatRunInsideTheEnginesAreRefusedAndNeverHang) {
  RuleSetFolder folder({
      {"rules", "rules.lua",
       R"(Rule{name = "CHEAP", group = "text", type = "regex", params = Regex.new("cheap"),
               score = 1.5})"},
      {"script", "filter.lua", "-- Empty."},
      {"script", "main.lua", "function main(context) end"},
      {"script", "phish.lua", "function isphishex(context) return false end"},
  });
  folder.Configure("configpath = [[" + folder.GetRoot() + "]]");
  EXPECT_EQ(RunInChild([&] {
              EXPECT_EQ(pthread_atfork(ScanInPrepare, ScanInParent, ScanInChild), 0);
              Load();
              EXPECT_EQ(s_library.init(nullptr, folder.GetConfigFolder().c_str()), VORN_OK);
              EXPECT_EQ(s_library.newScanner(nullptr, nullptr, &s_scanner), VORN_OK);
              EXPECT_EQ(Scan(), VORN_OK);
              for (int fork = 0; fork < 2 && !testing::Test::HasFailure(); ++fork) {
                EXPECT_EQ(
                    RunInChild([] { return s_inChild == VORN_E_UNEXPECTED && Scan() == VORN_OK; },
                               kTestWait),
                    ChildEnd::Succeeded);
                EXPECT_EQ(s_prepared, VORN_E_UNEXPECTED);
                EXPECT_EQ(s_othersPrepared, Others(VORN_E_UNEXPECTED, nullptr, 0, 1));
                EXPECT_EQ(s_inParent, VORN_E_UNEXPECTED);
                EXPECT_EQ(Scan(), VORN_OK);
              }
              EXPECT_EQ(s_library.deleteScanner(nullptr, &s_scanner), VORN_OK);
              EXPECT_EQ(s_library.uninit(nullptr), VORN_OK);
              return !testing::Test::HasFailure();
            }),
            ChildEnd::Succeeded);
}

}  // namespace
}  // namespace ZazeDovo::Engine
