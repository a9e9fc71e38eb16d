#include "decomposition/uris.h"

#include <numeric>

#include "common/uriextractor.h"
#include "decomposition/domainuris.h"
#include "decomposition/htmlbody.h"
#include "decomposition/rulesetsettings.h"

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

// A page can have a million links, so their texts lie in one block that the list, and the lists
// of the domains below, refer to.
UriList Uris::Find(UriDecoder& decoder, const UriDOpts& options) const {
  UriExtractor::Process(GetParent()->GetText(), decoder, options);
  const StringSet& found = decoder.GetResults();
  UriList list;
  list.texts.reserve(std::accumulate(
      found.begin(), found.end(), std::size_t{0},
      [](std::size_t size, const QzString& uri) { return size + uri.View().size(); }));
  list.sizes.reserve(found.size());
  for (const QzString& uri : found) {
    list.texts += uri;
    list.sizes.push_back(uri.View().size());
  }
  return list;
}

void Uris::SetData(UriDecoder& decoder, const UriDOpts& options) {
  UriList list = Find(decoder, options);
  m_data = list.sizes.empty() ? Lines() : list.Split(Keep(std::move(list.texts)));
}

Lines UriList::Split(std::string_view block) const {
  std::size_t start = 0;
  return Lines(sizes.size(), [&, size = sizes.begin()]() mutable {
    const std::string_view text = block.substr(start, *size++);
    start += text.size();
    return text;
  });
}

void Uris::DecomposeTo(NodeType::NODE_TYPE kind) {
  if (kind == NodeType::DomainUris) DomainUris::Create(weak_from_this());
}

std::shared_ptr<HtmlUris> HtmlUris::Create(const Parent& parent, HtmlPage& page) {
  auto node = CreateImpl<HtmlUris>(parent);
  node->SetData(page);
  node->TraceContents();
  return node;
}

// The list lies in the page, which a body may share with its UTF-8 twin: the links are decoded
// once, and then nothing reads them.
void HtmlUris::SetData(HtmlPage& page) {
  if (!page.urisMade) {
    UriDOpts options = GetOptions();
    options.defaultPrefix = page.parse.GetBaseUri();
    UriDecoder decoder;
    for (const std::string& link : page.parse.GetUris()) {
      try {
        decoder.Decode(link, options);
      } catch (const VornResultException& error) {
        // One hostile link must neither fail the scan nor hide the others.
        VORN_TRACE("UriExtractor could not extract URL - VornResultException: ",
                   Hex{error.GetResult()});
      }
    }
    UriList list = Find(decoder, options);
    if (!list.sizes.empty()) page.uris = std::make_unique<const UriList>(std::move(list));
    page.urisMade = true;
    page.parse.ReleaseUris();
  }
  m_data = page.uris ? page.uris->Split(page.uris->texts) : Lines();
}

}  // namespace ZazeDovo::Engine::DecompositionTree
