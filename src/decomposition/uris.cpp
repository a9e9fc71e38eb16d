#include "decomposition/uris.h"

#include <numeric>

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

// A page can have a million links, so their texts lie in one kept block that the list, and the
// lists of the domains below, refer to.
void Uris::SetData(UriDecoder& decoder, const UriDOpts& options) {
  UriExtractor::Process(GetParent()->GetText(), decoder, options);
  const StringSet& found = decoder.GetResults();
  if (found.empty()) {
    m_data = Lines();
    return;
  }
  std::string joined;
  joined.reserve(std::accumulate(
      found.begin(), found.end(), std::size_t{0},
      [](std::size_t size, const QzString& uri) { return size + uri.View().size(); }));
  for (const QzString& uri : found) joined += uri;
  const std::string_view texts = Keep(std::move(joined));
  std::size_t start = 0;
  m_data = Lines(found.size(), [&, uri = found.begin()]() mutable {
    const std::string_view text = texts.substr(start, (uri++)->View().size());
    start += text.size();
    return text;
  });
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
