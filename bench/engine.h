#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>

#include "mail.h"
#include "support/rulesetfolder.h"
#include "updater/sharedcounter_posix.h"

namespace ZazeDovo::Engine::Bench {

// Bodies of main(context), in which children(nodes, kind) and root are at hand.
extern const char* const kBuildUsualNodes;
extern const char* const kBuildAllNodes;

// The rule set in examples/ruleset, as a host would start on it.
struct ExampleRuleSet {};
inline constexpr ExampleRuleSet kExampleRuleSet{};

// The shared library, started with a rule set of its own. One at a time.
class Engine final {
 public:
  enum class Updates { FromDisk, ThroughCounter };

  explicit Engine(const std::string& main, const std::string& rules = "",
                  Updates updates = Updates::FromDisk);
  explicit Engine(ExampleRuleSet);
  ~Engine();

  // Scans with a new scanner, and gives the sum of the scores. A failure throws.
  static double Scan(std::span<const std::string> messages);
  static void Reload();

 private:
  void Start(const std::string& ruleSetFolder);

  RuleSetFolder m_folder;
  std::optional<Updater::SharedCounter> m_counter;
};

// For Compare: the time of one scan of the messages. What earlier scans freed is given back first,
// or only the smaller message would find its memory already paged in.
std::function<double()> TimeScan(Messages messages);

}  // namespace ZazeDovo::Engine::Bench
