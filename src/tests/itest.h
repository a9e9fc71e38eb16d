#pragma once

#include <memory>

#include "decomposition/decompositionnode.h"

namespace ZazeDovo::Engine::Tests {

// A built-in test, which a rule names and gives its parameters. All scans run the same object at
// once. Malformed parameters or data raise a result code or throw boost::bad_get.
class ITest {
 public:
  virtual ~ITest() = default;

  virtual bool Execute(const Variant& params,
                       const std::shared_ptr<DecompositionTree::DecompositionNode>& node,
                       const RuleSet::LoadedRuleSet& ruleSet) const {
    return Execute(params, std::shared_ptr<DecompositionTree::NodeData>(node), ruleSet);
  }

  virtual bool Execute(const Variant& params,
                       const std::shared_ptr<DecompositionTree::NodeData>& data,
                       const RuleSet::LoadedRuleSet& ruleSet) const = 0;

  virtual bool Execute(const Variant& /*params*/, const Variant& /*value*/,
                       const RuleSet::LoadedRuleSet& /*ruleSet*/) const {
    return false;
  }
};

}  // namespace ZazeDovo::Engine::Tests
