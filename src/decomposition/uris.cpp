#include "decomposition/uris.h"

#include "common/uriextractor.h"
#include "decomposition/domainuris.h"
#include "decomposition/rulesetsettings.h"
#include "html/parseresult.h"

namespace ZazeDovo::Engine::DecompositionTree {

std::shared_ptr<Uris> Uris::Create(const Parent& parent) {
  auto node = CreateImpl<Uris>(parent);
  UriDecoder decoder;
  node->SetData(decoder, node->GetOptions());
  node->TraceContents();
  return node;
}

UriDOpts Uris::GetOptions() const {
  const Variant* redirectors = FindSetting(GetRuleSet(), "redirectors");
  return {.redirectors = redirectors ? redirectors->GetIf<VariantList>() : nullptr};
}

void Uris::SetData(UriDecoder& decoder, const UriDOpts& options) {
  UriExtractor::Process(GetParent()->GetText(), decoder, options);
  StringSet& found = decoder.GetResults();
  VariantList uris;
  uris.reserve(found.size());
  while (!found.empty()) uris.emplace_back(std::move(found.extract(found.begin()).value()));
  m_data = std::move(uris);
}

void Uris::DecomposeTo(NodeType::NODE_TYPE kind) {
  if (kind == NodeType::DomainUris) DomainUris::Create(weak_from_this());
}

std::shared_ptr<HtmlUris> HtmlUris::Create(const Parent& parent, const Html::ParseResult& page) {
  auto node = CreateImpl<HtmlUris>(parent);
  node->SetData(page);
  node->TraceContents();
  return node;
}

void HtmlUris::SetData(const Html::ParseResult& page) {
  UriDOpts options = GetOptions();
  options.defaultPrefix = page.GetBaseUri();
  UriDecoder decoder;
  for (const std::string& link : page.GetUris()) {
    try {
      decoder.Decode(link, options);
    } catch (const VornResultException& error) {
      // One hostile link must neither fail the scan nor hide the others.
      VORN_TRACE("UriExtractor could not extract URL - VornResultException: ",
                 Hex{error.GetResult()});
    }
  }
  Uris::SetData(decoder, options);
}

}  // namespace ZazeDovo::Engine::DecompositionTree
