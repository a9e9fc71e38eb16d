/*
 * Checks the URI list of a message body and its grouping by domain, for plain text and HTML. Each
 * test gives a message and Lua settings to UriList, which loads them as a rule set, builds the
 * tree and walks from RawBody through Body to Uris. The settings redirectors and tlds supply the
 * patterns that add link targets and pick out domains.
 */
#include <boost/variant/get.hpp>

#include "support/messagetree.h"
#include "support/rulesetfolder.h"
#include "support/testing.h"

namespace ZazeDovo::Engine::DecompositionTree {
namespace {

const std::string kPlain = "Content-Type: text/plain\n\n";
const std::string kHtml = "Content-Type: text/html\n\n";

// The URI list of a message's body, under a rule set with these settings.
class UriList final {
 public:
  UriList(const std::string& message, const std::string& settings)
      : m_folder({{"config", "config.lua", "config = {" + settings + "}"}}),
        m_tree(message, m_folder.Load()) {}

  Lines GetUris() const { return GetNode()->GetData().Get<Lines>(); }

  // Uses at(0), so a missing child would throw instead of reading past the list.
  MessageTree::Node GetDomainUris() const {
    return GetNode()->GetChildren(NodeType::DomainUris).at(0);
  }

 private:
  MessageTree::Node GetNode() const {
    return m_tree.First({NodeType::RawBody, NodeType::Body, NodeType::Uris});
  }

  // Must be declared before m_tree, whose initialiser loads the rule set from this folder.
  RuleSetFolder m_folder;
  MessageTree m_tree;
};

TEST(Uris, AreListedOnceAndSorted) {
  EXPECT_THAT(UriList(kPlain + "nothing here", "").GetUris(), IsEmpty());
  // The repeated b.com link appears once and the mail address gains "mailto:". A redirectors value
  // that is no table is tolerated here.
  EXPECT_THAT(
      UriList(kPlain + "http://b.com/x http://a.com/ me@c.org http://b.com/x", "redirectors = 1")
          .GetUris(),
      ElementsAre("http://a.com/", "http://b.com/x", "mailto:me@c.org"));
}

TEST(Uris, OfAPageIncludeItsLinksCompletedByItsBase) {
  // The relative link replaces the last part of the base path: "i.html" gives way to "p.gif".
  const UriList list(
      kHtml + "<base href='http://a.com/d/i.html'><a href='p.gif'>http://b.com/ </a>", "");
  EXPECT_THAT(list.GetUris(), Contains("http://a.com/d/p.gif"));
  EXPECT_THAT(list.GetUris(), Contains("http://b.com/"));
}

TEST(Uris, IncludeTheTargetsOfRedirectors) {
  const std::string settings = "redirectors = {Regex.new('/go/(.*)')}";
  for (const std::string& message :
       {kPlain + "http://a.com/go/target", kHtml + "<a href='http://a.com/g&#111;/target'>"}) {
    EXPECT_THAT(UriList(message, settings).GetUris(), Contains("http://target")) << message;
  }
  EXPECT_THROW(UriList(kHtml + "<a href=a.com>", "redirectors = {'text'}").GetUris(),
               boost::bad_get);
}

TEST(Uris, ALinkThatFailsTheDecoderDoesNotHideTheOthers) {
  // Sixty "a" followed by "!" make the nested repeats backtrack until they pass the match limit of
  // 1000, so just this link fails.
  const UriList list(kHtml + "http://text.com/ <a href=" + std::string(60, 'a') + "!><a href=next>",
                     "redirectors = {Regex.new('(*LIMIT_MATCH=1000)((a+)+)$')}");
  // Opened before the first GetUris, the call expected to write the message checked below.
  const ScopedTrace trace;
  EXPECT_THAT(list.GetUris(), Contains("http://next"));
  EXPECT_THAT(list.GetUris(), Contains("http://text.com/"));
  EXPECT_THAT(trace.Read(), HasSubstr("UriExtractor could not extract URL - VornResultException: " +
                                      FormatHex(VORN_E_REGEX_MATCH_LIMIT)));
}

TEST(DomainUris, GroupTheUrisByTheLowerCasedCapture) {
  const auto node =
      UriList(kPlain + "http://w.b.com/2 http://x.B.com/1 http://a.com/ http://c.org/",
              "tlds = Regex.new([[(\\w+\\.com)/]])")
          .GetDomainUris();
  // The pattern captures "b.com" and "B.com", which share one lower-cased key while the URIs keep
  // their case. The c.org link matches nothing and is left out.
  EXPECT_EQ(node->GetData(),
            Variant(VariantMap{{"a.com", Lines({"http://a.com/"})},
                               {"b.com", Lines({"http://w.b.com/2", "http://x.B.com/1"})}}));
  EXPECT_EQ(node->GetChildren(NodeType::Domains).at(0)->GetData(),
            Variant(StringSet{"a.com", "b.com"}));
}

TEST(DomainUris, NeedAPatternWithExactlyOneGroup) {
  const struct {
    std::string text, settings;
    vorn_result expected;
  } cases[] = {
      {"no URI", "", VORN_E_POINTER},
      {"http://a.com/", "tlds = Regex.new('com')", VORN_E_UNEXPECTED},
      {"http://a.com/", "tlds = Regex.new('(a).(com)')", VORN_E_UNEXPECTED},
      {"http://a.com/", "tlds = Regex.new('(org)|(com)')", VORN_OK},
      {"http://a.com/", "tlds = Regex.new('org')", VORN_OK},
  };
  for (const auto& test : cases) {
    // A pattern is judged by a match: 'org' has no group but never matches, so it passes.
    // '(org)|(com)' passes too, where only its second group takes part.
    EXPECT_RAISES(test.expected, UriList(kPlain + test.text, test.settings).GetDomainUris())
        << test.settings;
  }
  EXPECT_THROW(UriList(kPlain, "tlds = 'com'").GetDomainUris(), boost::bad_get);
}

}  // namespace
}  // namespace ZazeDovo::Engine::DecompositionTree
