/*
 * Creates one object of each built-in test and hands out shared pointers to them by name. The map
 * is not changed after construction, so concurrent lookups need no lock.
 */
#include "tests/testmanager.h"

#include "tests/blackwhitelisttest.h"
#include "tests/ipv4blacklisttest.h"
#include "tests/isphishtest.h"
#include "tests/localblacklistlookuptest.h"
#include "tests/rbltest.h"
#include "tests/regexnamedvaluetest.h"
#include "tests/regextest.h"
#include "tests/scripttest.h"

namespace ZazeDovo::Engine::Tests {

// The keys are views of string literals, which outlive the map. A name built at run time would
// need storage of its own.
TestManager::TestManager()
    : m_tests{
          {"regex", std::make_shared<RegexTest>()},
          {"regexnamed", std::make_shared<RegexNamedValueTest>()},
          {"LocalBlackListLookup", std::make_shared<LBLLookupTest>()},
          {"scripttest", std::make_shared<ScriptTest>()},
          {"IPv4BlackList", std::make_shared<IPv4BlackListTest>()},
          {"blackwhitetest", std::make_shared<BlackWhiteListTest>()},
          {"RblTest", std::make_shared<RblTest>()},
          {"IsPhishTest", std::make_shared<IsPhishTest>()},
      } {}

std::shared_ptr<const ITest> TestManager::GetTest(std::string_view name) const {
  const auto test = m_tests.find(name);
  return test == m_tests.end() ? nullptr : test->second;
}

}  // namespace ZazeDovo::Engine::Tests
