#pragma once

#include <map>
#include <memory>
#include <string_view>

namespace ZazeDovo::Engine::Tests {

class ITest;

// The built-in tests, under the names by which rules and scripts reach them.
class TestManager final {
 public:
  TestManager();
  TestManager(const TestManager&) = delete;
  TestManager& operator=(const TestManager&) = delete;

  // Null when no test has exactly that name.
  std::shared_ptr<const ITest> GetTest(std::string_view name) const;

 private:
  std::map<std::string_view, std::shared_ptr<const ITest>> m_tests;
};

}  // namespace ZazeDovo::Engine::Tests
