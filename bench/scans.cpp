// The speed of ordinary work, over the corpus.

#include <pcre.h>
#include <zlib.h>

#include "common/autoptr.h"
#include "common/bytes.h"
#include "comparison.h"
#include "engine.h"
#include "mail.h"
#include "support/messagetree.h"
#include "support/threads.h"

namespace ZazeDovo::Engine::Bench {
namespace {

using benchmark::DoNotOptimize;
using benchmark::State;
using DecompositionTree::NodeType;

// Times scans of the whole corpus and holds each against a yardstick: compression of the same
// mail, bare PCRE, an engine with fewer rules, or a single thread. Each benchmark hands Compare a
// ratio and two callables that return seconds, the work first and the yardstick second.
// Engine::Scan is a static call that names no engine, so a local Engine has to be constructed
// before it and stay in scope while Compare runs. Two benchmarks also compare hit counts
// afterwards, so that neither side can win by finding something else.
constexpr const char* kRunRulesOnParsedBodies = R"lua(
  local parts = children(children(root, "RawBody"), "Body")
  context:ExecuteRuleGroup("text", children(parts, "ParsedBody"))
)lua";

constexpr const char* kWords[] = {"free",   "money",  "click", "offer", "credit", "remove", "order",
                                  "income", "report", "list",  "today", "price",  "save",   "email",
                                  "new",    "now",    "you",   "best",  "home",   "time"};

// The yardstick Z.
double TimeCompression() {
  // One buffer serves the whole pass and only grows, so a message no larger than an earlier one
  // adds no allocation to the time.
  std::string output;
  return Seconds([&] {
    for (const std::string& message : Corpus()) {
      // compress2 reads `size` as the room and overwrites it with the compressed length, so it is
      // set anew for each message.
      uLongf size = compressBound(message.size());
      output.resize(std::max<std::size_t>(output.size(), size));
      compress2(AsWritableBytes(output), &size, AsBytes(message), message.size(), 6);
    }
  });
}

double TimeScans() {
  return Seconds([] { Engine::Scan(Corpus()); });
}

void EmptyScan(State& state, Engine::Updates updates) {
  const Engine engine("", "", updates);
  Compare(state, 0.6, TimeScans, TimeCompression);
}
BENCHMARK_CAPTURE(EmptyScan, FromDisk, Engine::Updates::FromDisk)->Apply(Rounds<20>);
BENCHMARK_CAPTURE(EmptyScan, ThroughCounter, Engine::Updates::ThroughCounter)->Apply(Rounds<20>);

// The one measurement that the C interface cannot reach.
void MimeLayer(State& state) {
  const auto decodeAll = [] {
    for (const std::string& message : Corpus()) {
      // Without DoNotOptimize the compiler could drop work whose text nobody reads.
      ForEachText(message, [](const Mime::MediaType&, std::string text) { DoNotOptimize(text); });
    }
  };
  const auto timeDecoding = [&] { return Seconds(decodeAll); };
  Compare(state, 0.3, timeDecoding, TimeCompression);
}
BENCHMARK(MimeLayer)->Apply(Rounds<20>);

void UsualNodes(State& state) {
  const Engine engine(kBuildUsualNodes);
  Compare(state, 2, TimeScans, TimeCompression);
}
BENCHMARK(UsualNodes)->Apply(Rounds<20>);

// Name and trigger land in quoted Lua strings, so they must hold no quote, backslash or line
// break. The pattern goes into a long bracket, which keeps backslashes as they are but would end
// early at "]==]".
std::string RegexRule(const std::string& name, const std::string& trigger,
                      const std::string& pattern) {
  return "Rule{group = 'text', type = 'regex', score = 1, name = '" + name + "', trigger = '" +
         trigger + "', params = Regex.new[==[" + pattern + "]==]}\n";
}

// The second word's distance from the first grows by one after each 20 patterns, so the pairs stay
// distinct and never repeat a word up to a count of 380. For i = 45, first is 5 and second is (5 +
// 1 + 2) % 20 = 8, which gives \bremove\b.{0,30}\breport, with case respected as 45 divides by 3.
std::vector<std::string> MakePatterns(std::size_t count) {
  constexpr const char* kGaps[] = {R"(\s+)", R"(\b.{0,30}\b)", R"(\W+(?:the |your )?)", R"( \d+ )"};
  std::vector<std::string> patterns;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t first = i % std::size(kWords);
    const std::size_t second = (first + 1 + i / std::size(kWords)) % std::size(kWords);
    patterns.push_back(std::string(i % 3 == 0 ? R"(\b)" : R"((?i)\b)") + kWords[first] +
                       kGaps[i % std::size(kGaps)] + kWords[second]);
  }
  return patterns;
}

// A pattern as a program without the engine would use it.
class BarePattern final {
 public:
  explicit BarePattern(const std::string& pattern) {
    const char* error = nullptr;
    int offset = 0;
    m_code.reset(pcre_compile(pattern.c_str(), 0, &error, &offset, nullptr));
    // A null study is no failure: pcre_study returns it when it has nothing to add, and pcre_exec
    // accepts it.
    m_study.reset(pcre_study(m_code.get(), 0, &error));
  }

  bool IsIn(const std::string& text) const {
    // With no room for offsets a match returns 0; no match and errors are negative.
    return pcre_exec(m_code.get(), m_study.get(), text.data(), static_cast<int>(text.size()), 0, 0,
                     nullptr, 0) >= 0;
  }

 private:
  // pcre_free is a variable holding a function pointer and so cannot be a template argument; free
  // is its default value.
  SimpleAutoPtr<pcre, free> m_code;
  SimpleAutoPtr<pcre_extra, pcre_free_study> m_study;
};

// Follows the same path of nodes as kRunRulesOnParsedBodies, so both sides search the same texts.
// They are copied out because the tree ends with this function.
std::vector<std::string> GetParsedBodies(const std::string& message) {
  std::vector<std::string> texts;
  const MessageTree tree(message);
  for (const auto& node : tree.All({NodeType::RawBody, NodeType::Body, NodeType::ParsedBody})) {
    texts.emplace_back(node->GetText());
  }
  return texts;
}

void RegexRules(State& state) {
  std::string rules;
  std::vector<BarePattern> patterns;
  for (const std::string& pattern : MakePatterns(200)) {
    rules += RegexRule("R" + std::to_string(patterns.size()), "", pattern);
    patterns.emplace_back(pattern);
  }
  std::vector<std::vector<std::string>> bodiesByMessage;
  // Parsing happens here, ahead of the timing, so the bare loop pays for matching alone.
  for (const std::string& message : Corpus()) bodiesByMessage.push_back(GetParsedBodies(message));

  double hits = 0;
  const auto bareLoop = [&] {
    // The loop may run many times; the reset leaves the hits of one pass.
    hits = 0;
    for (const auto& bodies : bodiesByMessage) {
      for (const BarePattern& pattern : patterns) {
        // Adds at most 1 for a pattern and message, however many bodies match, in line with the
        // score of 1 in RegexRule.
        hits += std::ranges::any_of(bodies, [&](const auto& body) { return pattern.IsIn(body); });
      }
    }
  };
  const Engine engine(kRunRulesOnParsedBodies, rules);
  Compare(state, 1.15, TimeScans, [&] { return Seconds(bareLoop); });
  if (Engine::Scan(Corpus()) != hits) state.SkipWithError("The hits differ.");
}
BENCHMARK(RegexRules)->Apply(Rounds<5>);

// All but the first few wait for words that no mail has.
std::string TriggerRules(std::size_t count) {
  std::string rules;
  for (std::size_t i = 0; i < count; ++i) {
    // A count of 200 gives the 20 real words and then zq20 to zq199.
    const std::string word = i < std::size(kWords) ? kWords[i] : "zq" + std::to_string(i);
    rules += RegexRule("R" + std::to_string(i), word, "(?i)" + word);
  }
  return rules;
}

void TriggerWords(State& state) {
  // Building the engine and the scan that counts hits come before TimeScans, so neither is in the
  // returned seconds. The engine ends with the call, so the large and the small rule set are never
  // loaded together.
  const auto timeWith = [](std::size_t count, double& hits) {
    const Engine engine(kRunRulesOnParsedBodies, TriggerRules(count));
    hits = Engine::Scan(Corpus());
    return TimeScans();
  };
  double hitsOfMany = 0;
  double hitsOfFew = 0;
  const auto timeMany = [&] { return timeWith(20'000, hitsOfMany); };
  Compare(state, 1.3, timeMany, [&] { return timeWith(200, hitsOfFew); });
  if (hitsOfMany != hitsOfFew) state.SkipWithError("The hits differ.");
}
BENCHMARK(TriggerWords)->Apply(Rounds<10>);

// Six times the messages a second is a sixth of the time for each.
void EightThreads(State& state, Engine::Updates updates) {
  const Engine engine(kBuildUsualNodes, "", updates);
  // Every thread scans the full corpus ten times, so the work grows with the threads and the
  // division gives the time for one thread's share. If one thread takes 6 seconds, eight must
  // finish in 8 to reach a sixth: 8 / 8 = 1.
  const auto timePerThread = [](int threads) {
    const auto scan = [](int) {
      for (int pass = 0; pass < 10; ++pass) Engine::Scan(Corpus());
    };
    return Seconds([&] { RunOnThreads(threads, scan); }) / threads;
  };
  const auto timeEight = [&] { return timePerThread(8); };
  Compare(state, 1.0 / 6, timeEight, [&] { return timePerThread(1); });
}
BENCHMARK_CAPTURE(EightThreads, FromDisk, Engine::Updates::FromDisk)->Apply(Rounds<5>);
BENCHMARK_CAPTURE(EightThreads, ThroughCounter, Engine::Updates::ThroughCounter)->Apply(Rounds<5>);

}  // namespace
}  // namespace ZazeDovo::Engine::Bench
