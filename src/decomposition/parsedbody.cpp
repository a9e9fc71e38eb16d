#include "decomposition/parsedbody.h"

#include <algorithm>

#include "common/ascii.h"
#include "decomposition/htmlbody.h"

namespace ZazeDovo::Engine::DecompositionTree {
// No separator is longer than the run that it stands for, so the text shrinks in place.
std::size_t ParsedBody::NormaliseWhitespace(std::span<char> text) {
  char* out = text.data();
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
  return static_cast<std::size_t>(out - text.data());
}

// `text` lies in the parent's data or its page, which this node keeps too, so a text that
// normalising leaves as it is needs no copy. Often it only drops the white space at the end.
ParsedBody::ParsedBody(const Parent& parent, std::string_view text) : DecomposeToMLNode(parent) {
  std::string normalised(text);
  normalised.resize(NormaliseWhitespace(normalised));
  m_data = QzString::Refer(text.starts_with(normalised) ? text.substr(0, normalised.size())
                                                        : Keep(std::move(normalised)));
}

ParsedBody::ParsedBody(const Parent& parent, Normalised text) : DecomposeToMLNode(parent) {
  m_data = QzString::Refer(text.text);
}

std::shared_ptr<ParsedBodyPlain> ParsedBodyPlain::Create(const Parent& parent,
                                                         std::string_view text) {
  auto node = CreateImpl<ParsedBodyPlain>(parent, text);
  node->TraceContents();
  return node;
}

// Nothing else reads the page's visible text, so it is normalised where it lies, once for a body
// and its twin, and the nodes refer to it. Only a page without visible text gives its markup; a
// visible text of white space alone comes out empty.
std::shared_ptr<ParsedBodyHtml> ParsedBodyHtml::Create(const Parent& parent, HtmlPage& page,
                                                       std::string_view markup) {
  if (!page.textNormalised && !page.parse.GetText().empty()) {
    page.parse.ShortenText(NormaliseWhitespace(page.parse.GetTextToChange()));
    page.textNormalised = true;
  }
  auto node = page.textNormalised
                  ? CreateImpl<ParsedBodyHtml>(parent, Normalised{page.parse.GetText()})
                  : CreateImpl<ParsedBodyHtml>(parent, markup);
  node->TraceContents();
  return node;
}

}  // namespace ZazeDovo::Engine::DecompositionTree
