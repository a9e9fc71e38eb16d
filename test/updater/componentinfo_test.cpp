/*
 * Runs small Lua descriptors through ComponentInfo and checks what it makes of them, or how it
 * refuses them. Each test passes extra statements to Describe, which adds them to a sound
 * descriptor.
 */
#include "updater/componentinfo.h"

#include <boost/variant/get.hpp>

#include "support/testing.h"

namespace ZazeDovo::Engine::Updater {
namespace {

using testing::FieldsAre;
using testing::Pair;

// A sound descriptor, changed by those statements.
ComponentInfo Describe(const std::string& changes) {
  // The changes come last, so their assignments replace the ones before them, and files[1] is
  // there for them to alter.
  return ComponentInfo(
      "component = 'core' action = 'update' version = 1 "
      "files = {{file = 'a', update = 'full', checksum = '1'}} " +
      changes);
}

TEST(ComponentInfo, FilesAreFiledUnderTheirPaths) {
  // The version is -3.9, which is cut towards zero to -3. The second entry has the same path as
  // the first, "a", and replaces it. Only one ".diff" is taken off, whatever the update type, and
  // a name that is nothing else keeps it.
  const ComponentInfo info = Describe(R"(
      version = 2 - 5.9
      files[2] = {file = 'a.diff', update = 'gdiff', checksum = '2', extra = true}
      files[3] = {file = 'b.diff.diff', update = 'full', checksum = '3'}
      files[4] = {file = '.diff', update = 'full', checksum = '4'})");
  EXPECT_EQ(info.GetName(), "core");
  EXPECT_EQ(info.GetAction(), ComponentInfo::Action::Update);
  EXPECT_EQ(info.GetVersion(), -3);
  using enum FileInfo::UpdateType;
  EXPECT_THAT(info.GetFiles(), ElementsAre(Pair(".diff", FieldsAre(".diff", Full, "4")),
                                           Pair("a", FieldsAre("a.diff", GDiff, "2")),
                                           Pair("b.diff", FieldsAre("b.diff.diff", Full, "3"))));
}

TEST(ComponentInfo, BadDescriptorsAreRefused) {
  // A deletion needs neither version nor files, but its component name is still checked. 2^31 -
  // 0.5 is cut to 2147483647 and fits. A bad action is reported even though the version is missing
  // too.
  const struct {
    const char* changes;
    vorn_result expected;
  } cases[] = {
      {"action = 'delete' version = nil files = print", VORN_OK},
      {"version = 2^31 - 0.5", VORN_OK},
      {"version = 2^31", VORN_E_UNEXPECTED},
      {"version = -2^31 - 1", VORN_E_UNEXPECTED},
      {"version = 0 / 0", VORN_E_UNEXPECTED},
      {"action = 'Update' version = nil", VORN_E_UNEXPECTED},
      {"component = '..'", VORN_E_UNEXPECTED},
      {"component = '' action = 'delete'", VORN_E_UNEXPECTED},
      {"files[1].update = 'Full'", VORN_E_UNEXPECTED},
      {"files[2] = {file = 'b', update = 'full'}", VORN_E_UNEXPECTED},
      {"component = nil", VORN_E_LUA_GLOBAL_MISSING},
      {"version = nil", VORN_E_LUA_GLOBAL_MISSING},
      {"files[1].file = print", VORN_E_LUA_UNCONVERTIBLE},
      {"error()", VORN_E_LUA_RUNTIME},
      {"end", VORN_E_LUA_SYNTAX},
  };
  for (const auto& test : cases) {
    EXPECT_RAISES(test.expected, Describe(test.changes)) << test.changes;
  }
  // Values that Lua can hand over but that have the wrong type end in boost's exception, not in a
  // result code.
  for (const char* changes :
       {"component = 1", "version = '1'", "files = {}", "files = {{'a'}}", "files[1].file = 1"}) {
    EXPECT_THROW(Describe(changes), boost::bad_get) << changes;
  }
}

}  // namespace
}  // namespace ZazeDovo::Engine::Updater
