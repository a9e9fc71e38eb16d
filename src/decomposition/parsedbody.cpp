#include "decomposition/parsedbody.h"

#include <algorithm>

#include "common/ascii.h"
#include "html/parseresult.h"

namespace ZazeDovo::Engine::DecompositionTree {
namespace {

std::string NormaliseWhitespace(std::string_view text) {
  // No separator is longer than the run that it stands for.
  std::string normalised(text.size(), '\0');
  char* out = normalised.data();
  bool inRun = false;
  std::size_t lineFeeds = 0;
  for (const char c : text) {
    if (Ascii::IsSpaceOrVerticalTab(c)) {
      inRun = true;
      if (c == '\n') ++lineFeeds;
      continue;
    }
    if (inRun) {
      out = lineFeeds < 2 ? std::fill_n(out, 1, ' ') : std::fill_n(out, 2, '\n');
      inRun = false;
      lineFeeds = 0;
    }
    *out++ = c;
  }
  normalised.resize(static_cast<std::size_t>(out - normalised.data()));
  return normalised;
}

}  // namespace

// `text` lies in the parent's data or its page, which this node keeps too, so a text that
// normalising leaves as it is needs no copy. Often it only drops the white space at the end.
ParsedBody::ParsedBody(const Parent& parent, std::string_view text) : DecomposeToMLNode(parent) {
  std::string normalised = NormaliseWhitespace(text);
  m_data = QzString::Refer(text.starts_with(normalised) ? text.substr(0, normalised.size())
                                                        : Keep(std::move(normalised)));
}

std::shared_ptr<ParsedBodyPlain> ParsedBodyPlain::Create(const Parent& parent,
                                                         std::string_view text) {
  auto node = CreateImpl<ParsedBodyPlain>(parent, text);
  node->TraceContents();
  return node;
}

std::shared_ptr<ParsedBodyHtml> ParsedBodyHtml::Create(const Parent& parent,
                                                       const Html::ParseResult& page,
                                                       std::string_view markup) {
  const std::string_view visible = page.GetText();
  auto node = CreateImpl<ParsedBodyHtml>(parent, visible.empty() ? markup : visible);
  node->TraceContents();
  return node;
}

}  // namespace ZazeDovo::Engine::DecompositionTree
