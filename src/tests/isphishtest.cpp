#include "tests/isphishtest.h"

#include <algorithm>

#include "ree/ree.h"
#include "tests/isphishcodec.h"
#include "tests/parameters.h"

namespace ZazeDovo::Engine::Tests {
namespace {

// Whether `matches` holds for one of a domain's URIs, as a node lists them or a script made them.
// A URI that is no text fails only when it is reached.
template <class Matches>
bool AnyUri(const Variant& uris, Matches matches) {
  if (const auto* lines = uris.GetIf<Lines>()) {
    return std::ranges::any_of(
        *lines, [&](std::string_view line) { return matches(QzString::Refer(line)); });
  }
  return std::ranges::any_of(uris.Get<VariantList>(),
                             [&](const Variant& uri) { return matches(uri.Get<QzString>()); });
}

// Compiles a pattern at its first use: a broken one does not hide the hit of an earlier one.
bool MatchesAny(const Variant& uris, const IsPhishCodec::Patterns& patterns) {
  std::vector<Regex> compiled;
  return AnyUri(uris, [&](const QzString& text) {
    for (std::size_t i = 0; i < patterns.size(); ++i) {
      if (i == compiled.size()) compiled.emplace_back(patterns[i]);
      if (Ree::Search(text, compiled[i])) return true;
    }
    return false;
  });
}

}  // namespace

bool IsPhishTest::Execute(const Variant& params,
                          const std::shared_ptr<DecompositionTree::NodeData>& data,
                          const RuleSet::LoadedRuleSet& /*ruleSet*/) const {
  VerifyPointer(data);
  const auto& zone = GetParameter(params.Get<VariantMap>(), "rbl").Get<QzString>();
  for (const auto& [domain, uris] : data->GetData().Get<VariantMap>()) {
    const auto patterns = IsPhishCodec::DecodeRegEx(LookUpInZone(m_resolver, domain, zone));
    if (patterns && MatchesAny(uris, *patterns)) return true;
  }
  return false;
}

}  // namespace ZazeDovo::Engine::Tests
