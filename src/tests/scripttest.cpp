/*
 * Calls a function of a script with the subject and the rule's further arguments, and returns its
 * answer. Both overloads share AskScript and differ only in what they pass as the subject.
 */
#include "tests/scripttest.h"

#include "ruleset/loadedruleset.h"

namespace ZazeDovo::Engine::Tests {
namespace {

// Null when there is no such element, or it is of another kind.
template <class T>
const T* FindElement(const Variant& params, std::size_t index) {
  const auto* list = params.GetIf<VariantList>();
  return list && index < list->size() ? (*list)[index].GetIf<T>() : nullptr;
}

bool AskScript(const Variant& params, Variant subject, const RuleSet::LoadedRuleSet& ruleSet) {
  const auto* script = FindElement<QzString>(params, 0);
  const auto* function = FindElement<QzString>(params, 1);
  if (!script || !function) Raise(VORN_E_UNEXPECTED);

  VariantList arguments{std::move(subject)};
  // {SCRIPT, FUNCTION, {1, 2}} calls the function with the subject, 1 and 2. A third element that
  // is no list adds nothing.
  if (const auto* further = FindElement<VariantList>(params, 2)) {
    arguments.insert(arguments.end(), further->begin(), further->end());
  }

  const RuleSet::LuaStateRAII lease(ruleSet.GetScriptPool(), *script);
  // Declared after the lease, so it is destroyed before the lease ends.
  Variant result;
  lease.GetState().Call(std::string(*function).c_str(), arguments, result);
  return result.Get<bool>();
}

}  // namespace

// Overridden so that the script gets the node itself; the inherited method would pass it on as
// NodeData.
bool ScriptTest::Execute(const Variant& params,
                         const std::shared_ptr<DecompositionTree::DecompositionNode>& node,
                         const RuleSet::LoadedRuleSet& ruleSet) const {
  return AskScript(params, node, ruleSet);
}

bool ScriptTest::Execute(const Variant& params,
                         const std::shared_ptr<DecompositionTree::NodeData>& data,
                         const RuleSet::LoadedRuleSet& ruleSet) const {
  return AskScript(params, data, ruleSet);
}

}  // namespace ZazeDovo::Engine::Tests
