#include "tests/testmanager.h"

namespace ZazeDovo::Engine::Tests {

TestManager::TestManager() : m_tests{} {}

std::shared_ptr<const ITest> TestManager::GetTest(std::string_view name) const {
  const auto test = m_tests.find(name);
  return test == m_tests.end() ? nullptr : test->second;
}

}  // namespace ZazeDovo::Engine::Tests
