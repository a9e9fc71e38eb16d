/*
 * Feeds one document from the tokenizer into a ParseResult, appending each token in document order
 * until the end is reached. A tag's attributes are sorted before the result sees them.
 */
#include "html/parser.h"

#include "common/error.h"
#include "html/attrorder.h"
#include "html/tokenizer.h"

namespace ZazeDovo::Engine::Html {
namespace {

void AppendTokens(ParseResult& result, std::string_view document) {
  for (Tokenizer tokenizer(document);;) {
    switch (tokenizer.Next()) {
      case Tokenizer::Token::Data:
        result.AppendData(tokenizer.GetText());
        break;
      case Tokenizer::Token::Tag:
        SortAttrs(tokenizer.GetTag());
        result.AppendTag(tokenizer.GetTag());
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
  // A result that is already parsed is not cleared: a further document is added behind its texts.
  if (!result.IsParsed()) result.Clear();
  result.Reserve(document.size());
  if (!TraceAndGoOn([&] { AppendTokens(result, document); })) Raise(VORN_E_HTML_PARSE);
  result.SetParsed();
}

}  // namespace ZazeDovo::Engine::Html
