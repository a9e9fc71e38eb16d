#include "html/tokenizer.h"

#include "support/testing.h"

namespace ZazeDovo::Engine::Html {
namespace {

// Shows text as [text], a comment as {text}, and a tag as (name|attr:value) or (/name).
std::string Tokenize(std::string_view document) {
  // On the heap and without a terminator, so that a sanitizer sees a read past the end.
  const std::vector<char> bytes(document.begin(), document.end());
  Tokenizer tokenizer({bytes.data(), bytes.size()});
  std::string shown;
  for (Tokenizer::Token token; (token = tokenizer.Next()) != Tokenizer::Token::End;) {
    if (token == Tokenizer::Token::Tag) {
      const Tag& tag = tokenizer.GetTag();
      shown.append(tag.kind == Tag::Kind::End ? "(/" : "(").append(tag.name);
      for (const Attr& attr : tag.attrs)
        shown.append("|").append(tag.NameOf(attr)).append(":") += tag.ValueOf(attr);
      shown += ')';
    } else {
      const bool isData = token == Tokenizer::Token::Data;
      shown.append(isData ? "[" : "{").append(tokenizer.GetText()).append(isData ? "]" : "}");
    }
  }
  return shown;
}

void ExpectTokens(std::initializer_list<std::pair<std::string_view, std::string_view>> cases) {
  for (const auto& [document, tokens] : cases) EXPECT_EQ(Tokenize(document), tokens) << document;
}

TEST(HtmlTokenizer, ABracketThatOpensNothingBeginsANewRun) {
  ExpectTokens({
      {"", ""},
      {"a < b", "[a ][< b]"},
      {"<?xml?><1><<b>", "[<?xml?>][<1>][<](b)"},
      {"</ a></\xE9>", "[</ a>][</\xE9>]"},
  });
}

TEST(HtmlTokenizer, CutsStartTags) {
  ExpectTokens({
      {"<A href=X title = 'y z' off alt=\"'\"b= >", "(A|href:X|title:y z|off:|alt:'|b:)"},
      {"<br/><br />", "(br/)(br|/:)"},
      {"<a =x c=d><a b #c d<i>", "(a)(a|b:)(i)"},
      {"<a t='x>y'><a t=\"x<b>", "(a|t:x)[y'>](a|t:x)(b)"},
      {"<a h=x\ny=z\rw=<'\xA0v\v>", "(a|h:x\ny=z|w:<'|v:)"},
      {"<a<b><a x <b>", "(a<b)(a|x:|<b:)"},
  });
}

TEST(HtmlTokenizer, CutsEndTags) {
  ExpectTokens({
      {"</a b \xA0>x", "(/a b)[x]"},
      {"</></<b></a<b>", "(/)(/)(b)(/a)(b)"},
  });
}

TEST(HtmlTokenizer, CutsCommentsAndDeclarations) {
  ExpectTokens({
      {"<!-- x -- <y> -->z", "{ x -- <y> }[z]"},
      {"<!----><!--a--- \n><!--->-->", "{}{a-}{->}"},
      {"<!-->x-->", "{>x}"},
      {"<!-- a <i><!-- b -->", "[ a ](i){ b }"},
      {"<!--<!-->-->", "{>}"},
      {"<!DOCTYPE html><!x<p><!>.", "{<!DOCTYPE html>}{<!x<}(p){<!>}[.]"},
  });
}

TEST(HtmlTokenizer, WhatNeverEndsIsText) {
  for (const std::string whole : {"<a b = 'c' d=e f=\"\" >", "</a >", "<!-- <b> -- >", "<!x y>"}) {
    for (std::size_t size = 1; size < whole.size(); ++size) {
      EXPECT_EQ(Tokenize("x" + whole.substr(0, size)), "[x][" + whole.substr(0, size) + "]");
    }
  }
  ExpectTokens({{"<!>", "[<!>]"}, {"<!--a<!--", "[<!--a<!--]"}, {"<!--a<!--b", "[a][<!--b]"}});
}

}  // namespace
}  // namespace ZazeDovo::Engine::Html
