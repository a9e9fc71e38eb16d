/*
 * Walks the parameter tree recursively against one value. Evaluate tells operations from leaves by
 * the field "op", EvaluateOperation combines the results of the operands, and EvaluateLeaf
 * searches a single entry. Both public methods end in the same walk.
 */
#include "tests/regexnamedvaluetest.h"

#include <algorithm>

#include "ree/ree.h"
#include "tests/parameters.h"

namespace ZazeDovo::Engine::Tests {
namespace {

bool Evaluate(const Variant& tree, const Variant& value);

bool EvaluateLeaf(const VariantMap& leaf, const Variant& value) {
  // Both fields are read before the value is looked at, so a malformed leaf raises even when the
  // entry is absent.
  const auto& name = GetParameter(leaf, "name", VORN_E_RULE_FIELD_MISSING).Get<QzString>();
  const Regex& regex = GetPattern(GetParameter(leaf, "value", VORN_E_RULE_FIELD_MISSING));
  const auto* entries = value.GetIf<VariantMap>();
  const auto* text = entries ? FindAs<QzString>(*entries, name) : nullptr;
  // An absent entry, or one that is no text, is a miss, which makes a NOT around it true.
  return text && Ree::Search(*text, regex);
}

bool EvaluateOperation(std::string_view operation, const VariantList& operands,
                       const Variant& value) {
  const auto holds = [&](const Variant& operand) { return Evaluate(operand, value); };
  // Operands are evaluated in order and only until the result is certain. Without operands OR is
  // false and AND is true.
  if (operation == "OR") return std::ranges::any_of(operands, holds);
  if (operation == "AND") return std::ranges::all_of(operands, holds);
  // NOT with no operand or several falls through to the error below.
  if (operation == "NOT" && operands.size() == 1) return !holds(operands.front());
  Raise(VORN_E_INVALID_ARGUMENT);
}

bool Evaluate(const Variant& tree, const Variant& value) {
  const VariantMap& fields = *VerifyPointer(tree.GetIf<VariantMap>());
  const Variant* operation = FindValue(fields, "op");
  // With "op" present, a "name" or "value" beside it is ignored.
  if (!operation) return EvaluateLeaf(fields, value);
  const auto& name = operation->Get<QzString>();
  // An empty table comes from Lua as a map, and is refused like any other.
  const Variant& operands = GetParameter(fields, "operand", VORN_E_INVALID_ARGUMENT);
  return EvaluateOperation(name, *VerifyPointer(operands.GetIf<VariantList>()), value);
}

}  // namespace

bool RegexNamedValueTest::Execute(const Variant& params,
                                  const std::shared_ptr<DecompositionTree::NodeData>& data,
                                  const RuleSet::LoadedRuleSet& /*ruleSet*/) const {
  return Evaluate(params, VerifyPointer(data)->GetData());
}

bool RegexNamedValueTest::Execute(const Variant& params, const Variant& value,
                                  const RuleSet::LoadedRuleSet& /*ruleSet*/) const {
  return Evaluate(params, value);
}

}  // namespace ZazeDovo::Engine::Tests
