#pragma once

#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mail.h"
#include "sharedcounter/sharedcounter_posix.h"
#include "support/rulesetfolder.h"
#include "vorncore/vorncore.h"

namespace ZazeDovo::Engine::Bench {

// Bodies of main(context), in which children(nodes, kind) and root are at hand.
extern const char* const kBuildUsualNodes;
extern const char* const kBuildAllNodes;

// About 2 KB of Lua that compiles, different for each number and tag.
std::string GenerateScript(int number, int tag);

// The rule set in examples/ruleset, as a host would start on it.
struct ExampleRuleSet {};
inline constexpr ExampleRuleSet kExampleRuleSet{};

// The shared library, started with a rule set of its own. One runs at a time: stop one before
// another starts.
class Engine final {
 public:
  enum class Updates { FromDisk, ThroughCounter };
  // The files of components beside "core", by component.
  using Components = std::map<std::string, std::vector<RuleSetFolder::File>>;

  // "core" holds the configuration, the rules and the scripts main.lua and phish.lua; `more` come
  // beside it. Every component starts at version 1.
  explicit Engine(const std::string& main, const std::string& rules = "",
                  Updates updates = Updates::FromDisk, const Components& more = {});
  explicit Engine(ExampleRuleSet);
  ~Engine();

  // Scans with a new scanner, and gives the sum of the scores. A failure throws.
  static double Scan(std::span<const std::string> messages);
  // The same with a result callback of the caller's, given the scores.
  using ResultCallback = int (*)(vorn_Scanner*, vorn_Policy*, const char*, double, double, int);
  static void Scan(std::span<const std::string> messages, ResultCallback onResult);
  static void Reload();

  // Stops the engine, if it runs, and starts it again on the same folder.
  void Restart();
  // Stops it until the next Restart.
  void Stop();

  // For an engine that follows the counter. WriteRevision writes the files and the index of the
  // next revision, in which "core", with `main` as the body of its main script, and every component
  // of `changed` come at their next versions, and the others stay. Publish then moves the counter
  // to it, as an updater does; what the engine does with it is left to the calls that follow.
  void WriteRevision(const std::string& main, const Components& changed = {});
  void Publish();
  // Whether a query of the engine gives the "core" of the revision written last. The query may
  // load.
  bool HasTakenRevision() const;

 private:
  void Start(const std::string& ruleSetFolder);
  void AddComponent(const std::string& name, const std::vector<RuleSetFolder::File>& files);

  RuleSetFolder m_folder;
  std::optional<Updater::SharedCounter> m_counter;
  std::string m_rules;
  std::map<std::string, std::int32_t> m_versions;  // By component, the latest written.
  DWORD m_revision = 1;                            // The latest written.
  bool m_running = false;
};

// For Compare: the time of one scan of the messages. What earlier scans freed is given back first,
// or only the smaller message would find its memory already paged in.
std::function<double()> TimeScan(Messages messages);

}  // namespace ZazeDovo::Engine::Bench
