#include "tests/isphishtest.h"

#include "ree/ree.h"
#include "tests/isphishcodec.h"
#include "tests/parameters.h"

namespace ZazeDovo::Engine::Tests {
namespace {

// Compiles a pattern at its first use: a broken one does not hide the hit of an earlier one.
bool MatchesAny(const VariantList& uris, const IsPhishCodec::Patterns& patterns) {
  std::vector<Regex> compiled;
  for (const Variant& uri : uris) {
    const auto& text = uri.Get<QzString>();
    for (std::size_t i = 0; i < patterns.size(); ++i) {
      if (i == compiled.size()) compiled.emplace_back(patterns[i]);
      if (Ree::Search(text, compiled[i])) return true;
    }
  }
  return false;
}

}  // namespace

bool IsPhishTest::Execute(const Variant& params,
                          const std::shared_ptr<DecompositionTree::NodeData>& data,
                          const RuleSet::LoadedRuleSet& /*ruleSet*/) const {
  VerifyPointer(data);
  const auto& zone = GetParameter(params.Get<VariantMap>(), "rbl").Get<QzString>();
  for (const auto& [domain, uris] : data->GetData().Get<VariantMap>()) {
    const auto patterns = IsPhishCodec::DecodeRegEx(LookUpInZone(m_resolver, domain, zone));
    if (patterns && MatchesAny(uris.Get<VariantList>(), *patterns)) return true;
  }
  return false;
}

}  // namespace ZazeDovo::Engine::Tests
