#include "html/parser.h"

#include <algorithm>

#include "common/basestring.h"
#include "common/error.h"
#include "html/tokenizer.h"

namespace ZazeDovo::Engine::Html {
namespace {

// Rules match the attribute history in this order: by name as written, and of equal names the last
// written first.
const Tag& SortAttrs(Tag& tag) {
  std::sort(tag.attrs.begin(), tag.attrs.end(), [](const Attr& a, const Attr& b) {
    const int order = Common::Type::CompareSigned(a.name, b.name);
    return order != 0 ? order < 0 : a.name.data() > b.name.data();
  });
  return tag;
}

void AppendTokens(ParseResult& result, std::string_view document) {
  for (Tokenizer tokenizer(document);;) {
    switch (tokenizer.Next()) {
      case Tokenizer::Token::Data:
        result.AppendData(tokenizer.GetText());
        break;
      case Tokenizer::Token::Tag:
        result.AppendTag(SortAttrs(tokenizer.GetTag()));
        break;
      case Tokenizer::Token::Comment:
        result.AppendComment(tokenizer.GetText());
        break;
      case Tokenizer::Token::End:
        return;
    }
  }
}

}  // namespace

void Parser::Parse(ParseResult& result, std::string_view document) {
  VerifyPointer(document.data());
  if (!result.IsParsed()) result.Clear();
  result.Reserve(document.size());
  if (!TraceAndGoOn([&] { AppendTokens(result, document); })) Raise(VORN_E_HTML_PARSE);
  result.SetParsed();
}

}  // namespace ZazeDovo::Engine::Html
