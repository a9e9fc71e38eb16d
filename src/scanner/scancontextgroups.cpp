// The members of ScanContext that run rule groups.

#include <array>
#include <unordered_set>

#include "common/ascii.h"
#include "ruleset/loadedruleset.h"
#include "scanner/scancontext.h"
#include "tests/itest.h"

namespace ZazeDovo::Engine::Scanner {
namespace {

using DecompositionTree::DecompositionNode;
using DecompositionTree::GetNodeData;
using RuleSet::Rule;
using RuleSet::RuleGroup;

// Counted in bytes. A run of 128 is still visited; one of 129 is dropped whole, not cut short.
constexpr std::size_t kMaxWordSize = 128;

// Visits each run of ASCII letters and digits that is not too long, in lower case.
template <class Visit>
void ForEachWord(std::string_view text, Visit visit) {
  // One buffer serves all words, so a view given to `visit` is overwritten by the next word. "Buy
  // NOW, it's" gives "buy", "now", "it" and "s".
  std::array<char, kMaxWordSize> word;
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::size_t size = 0;
    // Counts on past the end of the buffer without writing. This consumes an overlong run to its
    // end, so its tail is not taken for a word of its own, and lets the check below see its true
    // length.
    for (; i < text.size() && Ascii::IsAlnum(text[i]); ++i, ++size) {
      if (size < word.size()) word[size] = Ascii::ToLower(text[i]);
    }
    if (size > 0 && size <= word.size()) visit(std::string_view(word.data(), size));
  }
}

}  // namespace

// The trigger-word rules see all arguments before the first named rule runs, so what they add to
// the score can already stop the named rules at the threshold.
void ScanContext::ExecuteRuleGroup(std::string_view name, const VariantList& arguments) {
  const std::string_view label = GetTraceLabel(name);
  VORN_TRACE("Scanning rule group ", label);
  const RuleGroup* group = m_ruleSet.GetLoader().GetRuleGroup(name);
  if (!group) {
    VORN_TRACE("Attempted to execute empty rule group ", label);
    return;
  }

  ExecuteFastRules(*group, arguments);
  for (const Variant& argument : arguments) {
    if (const auto data = m_traceScanned ? GetNodeData(argument) : nullptr) {
      VORN_TRACE(label, ":", VEWS{data->GetData()});
    }
    ExecuteNamedRules(*group, argument);
  }
  VORN_TRACE("Finished scanning rule group ", label);
}

// A label that is no text throws boost::bad_get, also while the trace is off.
std::string_view ScanContext::GetTraceLabel(std::string_view groupName) const {
  // The group's own name serves when there is no "grouptrace" value, when it is not a map, or when
  // the map lacks the group. The view owns no text: it refers to the label that m_groupTrace
  // holds, or to the caller's `groupName`.
  const auto* labels = m_groupTrace ? m_groupTrace->GetIf<VariantMap>() : nullptr;
  const Variant* label = labels ? FindValue(*labels, groupName) : nullptr;
  return label ? label->Get<QzString>().View() : groupName;
}

void ScanContext::ExecuteFastRules(const RuleGroup& group, const VariantList& arguments) {
  // Without trigger-word rules the arguments are not looked at here, so one without node data goes
  // unnoticed at this point.
  if (group.GetFastRules().empty()) return;
  for (const Variant& argument : arguments) {
    const std::shared_ptr<NodeData> data = VerifyPointer(GetNodeData(argument));
    if (const auto* text = data->GetData().GetIf<QzString>()) {
      ExecuteFastRulesOnText(group, *text, data);
    } else if (const auto* list = data->GetData().GetIf<VariantList>()) {
      for (const Variant& element : *list) {
        // The test gets just the element that holds the word, not the whole list; for lines below,
        // it likewise gets the single line. Elements that are no text are passed over.
        if (element.Is<QzString>()) ExecuteFastRulesOnText(group, element.Get<QzString>(), element);
      }
    } else if (const auto* lines = data->GetData().GetIf<Lines>()) {
      for (const std::string_view line : *lines) {
        ExecuteFastRulesOnText(group, line, Variant(QzString::Refer(line)));
      }
    }
  }
}

template <class Data>
void ScanContext::ExecuteFastRulesOnText(const RuleGroup& group, std::string_view text,
                                         const Data& data) {
  // Keyed by the address of the rule list, so a repeated word, or two words that lead to the same
  // list, run it once per text. The set starts empty for the next line or element, where a rule
  // that has not fired gets another try.
  std::unordered_set<const std::vector<Rule>*> seenTriggers;
  ForEachWord(text, [&](std::string_view word) {
    const std::vector<Rule>* rules = group.FindFastRules(word);
    if (!rules || !seenTriggers.insert(rules).second) return;
    // Even beyond the threshold, the first rule of each word runs.
    for (const Rule& rule : *rules) {
      ExecuteRuleT(rule, data);
      // Leaves this word's rules, not the text. With the threshold already reached, two words of
      // three rules each cost at most two tests instead of six.
      if (TopThresholdReached()) break;
    }
  });
}

// An argument of the wrong kind is noticed only when there is a rule to run.
void ScanContext::ExecuteNamedRules(const RuleGroup& group, const Variant& argument) {
  // The threshold is checked before each rule, so here none runs once it is reached. The kind of
  // the argument is settled outside ExecuteRuleT and its handlers, so a wrong one ends the whole
  // group instead of skipping a rule.
  for (const auto& [name, rule] : group.GetNamedRules()) {
    if (TopThresholdReached()) return;
    if (const auto* node = argument.GetIf<std::shared_ptr<DecompositionNode>>()) {
      ExecuteRuleT(rule, *node);
    } else {
      ExecuteRuleT(rule, argument.Get<std::shared_ptr<NodeData>>());
    }
  }
}

// The check goes by name alone: a rule is also skipped when a script has fired its name, or when a
// rule of that name in another group has.
template <class Data>
void ScanContext::ExecuteRuleT(const Rule& rule, const Data& data) {
  if (RuleFired(rule.name)) return;
  constexpr std::string_view kFailure = "ScanContext : unable to execute rule: ";
  try {
    // Caught just below, so a rule without a test is traced and skipped like one whose test raises
    // a result code.
    if (!rule.test) Raise(VORN_E_UNEXPECTED);
    // DoFire runs inside the try as well. A result code raised by the report is therefore
    // swallowed here, after the score has been added.
    if (rule.test->Execute(rule.params, data, m_ruleSet)) DoFire(rule);
  } catch (const VornResultException& error) {
    VORN_TRACE(kFailure, rule.name, " - VornResultException: ", Hex{error.GetResult()});
  } catch (const std::exception& error) {
    VORN_TRACE(kFailure, rule.name, "- std::exception: ", error.what());
    throw;
  }
}

}  // namespace ZazeDovo::Engine::Scanner
