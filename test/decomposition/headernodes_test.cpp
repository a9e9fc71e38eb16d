#include <map>
#include <set>

#include "common/ascii.h"
#include "ree/ree.h"
#include "support/generatedtext.h"
#include "support/messagetree.h"
#include "support/scopedconfig.h"
#include "support/testing.h"
#include "support/threads.h"

namespace ZazeDovo::Engine::DecompositionTree {
namespace {

using enum NodeType::NODE_TYPE;
using Node = MessageTree::Node;
using Texts = std::map<std::string, std::string>;
using TextSet = std::set<std::string>;

// The tree has gone when these two return, so every test also reads a node that has outlived it.
Node HeaderMap(std::string_view message, NodeType::NODE_TYPE kind = Headers) {
  return MessageTree(message).First({RawHeaders, kind});
}

Node Child(NodeType::NODE_TYPE kind, std::string_view message, VariantMap connection = {}) {
  return MessageTree(message, nullptr, std::make_shared<NodeData>(std::move(connection)))
      .First({RawHeaders, Headers, kind});
}

// A set is written as "{a}{b}".
Texts TextsOf(const Node& node) {
  Texts texts;
  for (const auto& [key, value] : node->GetData().Get<VariantMap>()) {
    std::string& text = texts[std::string(key)];
    if (const auto* set = value.GetIf<std::shared_ptr<StringSet>>()) {
      for (const QzString& element : **set) text += '{' + std::string(element) + '}';
    } else {
      text = value.Get<QzString>().View();
    }
  }
  return texts;
}

TextSet SetOf(const auto& set) {
  TextSet texts;
  for (const QzString& element : set) texts.emplace(element.View());
  return texts;
}

TextSet AllMatches(std::string_view text, const Regex& pattern) {
  TextSet matches;
  PcreRefMatchesImpl found;
  for (size_max_t start = 0; Ree::FindRef(text, pattern, found, true, false, start);) {
    matches.emplace(found.front().View());
    start = found.front().GetEnd();
  }
  return matches;
}

TEST(RootNode, RemovesEveryCarriageReturn) {
  const MessageTree tree("A: 1\r\n 2\rB\r\n\r\nbo\0dy\r"sv);
  EXPECT_EQ(tree.GetRoot()->GetText(), "A: 1\n 2B\n\nbo\0dy"sv);
  EXPECT_EQ(tree.First({RawHeaders})->GetText(), "A: 1\n 2B\n");
  EXPECT_THAT(tree.All({Headers}), IsEmpty());
  EXPECT_THAT(TextsOf(HeaderMap({})), IsEmpty());
}

TEST(RootNode, AnswersForItsTreeWhileItLives) {
  const auto connection = std::make_shared<NodeData>(VariantMap());
  Node node;
  {
    const MessageTree tree("A: 1\n", nullptr, connection);
    node = tree.First({RawHeaders, Headers});
    EXPECT_EQ(node->GetConnectionData(), connection);
    EXPECT_EQ(&node->GetMessage(), &tree.GetRoot()->GetMessage());
    EXPECT_RAISES(VORN_E_POINTER, node->GetRuleSet());
  }
  EXPECT_RAISES(VORN_E_POINTER, node->GetChildren(NormalizedHeaders));
}

TEST(RootNode, RejectsAMalformedNodeTrace) {
  const ScopedConfig config("nodetrace = {'text'}");
  EXPECT_ANY_THROW(MessageTree(""));
}

TEST(HeadersNode, UnfoldsAndJoinsFields) {
  EXPECT_EQ(TextsOf(HeaderMap("A:   1 \n\t \xA0"
                              "2\n\xC9:\n b\na:\t3\nSender: =?x?Q?s?= <a@b>\nBcc: \nBCC: c\n")),
            (Texts{{"a", "  1  2\n\t3"},
                   {"\xC9", " b"},
                   {"sender", "=?x?Q?s?= <a@b>"},
                   {"bcc", "\nc"},
                   {"bcc:raw", "\nc"}}));
}

TEST(HeadersNode, BothMapsDecodeInTheirOwnWay) {
  const struct {
    std::string name, text, decoded, utf8;
  } cases[] = {
      {"subject", "a\n b", "a b", "a b"},
      {"subject", "a\n b  =?latin1?Q?=E9?==?x?B?Yw?=d", "a\n b \xE9 c d", "a b  \u00E9cd"},
      {"from", "=?latin1?Q?=E9?= b\n c <a@b>",
       "\xE9"
       "b c <a@b>",
       "\u00E9 b c <a@b>"},
      {"resent-from", "=?utf-8?Q?x{2,1}?= <a>", "x{2,1} <a>", "x{2,1} <a@>"},
      {"to", "=?x?Q?g?=: \"=?x?Q?a{2}?=\" <a@b> (=?x?Q?a{2}?=);, =?x?Q?c?= <c@d>",
       "=?x?Q?g?=: \"a{2}\" <a@b> (a{2});, c <c@d>", "c<c@d>"},
      {"cc", "a@b, c@d", "a@b, c@d", "<c@d>"},
      {"reply-to", "nobody:;", "nobody:;", "nobody:;"},
  };
  for (const auto& [name, text, decoded, utf8] : cases) {
    const std::string message = name + ": " + text + "\n";
    const std::string raw = Ascii::ReplaceAll(text, "\n", "");
    EXPECT_EQ(TextsOf(HeaderMap(message)), (Texts{{name, decoded}, {name + ":raw", raw}}));
    EXPECT_EQ(TextsOf(HeaderMap(message, UTF8Headers)),
              (Texts{{name, utf8}, {name + ":raw", raw}}));
  }
}

TEST(HeadersNode, BeyondAThousandNamesEachIsDecodedOnlyWhereItStands) {
  const std::string first = "=?x?Q?a?= <a@b>, ";
  const std::string last = "=?x?Q?z?= <a@b> (=?x?Q?z?=)";
  EXPECT_THAT(TextsOf(HeaderMap("To: " + Repeat(first, 999) + last))["to"],
              EndsWith("z <a@b> (z)"));
  EXPECT_EQ(TextsOf(HeaderMap("To: " + Repeat(first, 1001) + last))["to"],
            Repeat("a <a@b>, ", 1001) + "z <a@b> (=?x?Q?z?=)");
}

TEST(HeadersNode, CopiesThreeConnectionValues) {
  std::string helo = "h";
  const auto connection = std::make_shared<NodeData>(
      VariantMap{{"X-HELO", QzString::Refer(helo)}, {"X-Envelope-To", ""}, {"Sender-IP", "1"}});
  const MessageTree tree("X-HELO: field\n", nullptr, connection);
  const Node map = tree.First({RawHeaders, Headers});
  const Node point = tree.First({RawHeaders, Headers, ConnectionPoint});
  helo[0] = '?';
  EXPECT_EQ(TextsOf(map), (Texts{{"x-helo", "field"}, {"X-HELO", "h"}, {"X-Envelope-To", ""}}));
  EXPECT_EQ(TextsOf(point)["helo"], "h");
}

TEST(SubjectLineNode, HoldsItsOwnCopyOfItsParentsValue) {
  const MessageTree tree("Subject: =?latin1?Q?=E9?= and long enough for the heap\n");
  const Node subject = tree.First({RawHeaders, Headers, SubjectLine});
  subject->GetParent()->SetValue("subject", 1);
  EXPECT_EQ(subject->GetText(), "\xE9 and long enough for the heap");
  EXPECT_THAT(std::string(tree.First({RawHeaders, UTF8Headers, SubjectLine})->GetText()),
              StartsWith("\u00E9 and"));
  EXPECT_EQ(Child(SubjectLine, "A: 1\n")->GetText(), "");
}

TEST(NormalizedHeadersNode, CollectsNamesAndAddressesOfTheFirstField) {
  EXPECT_EQ(TextsOf(Child(NormalizedHeaders,
                          "To: Team: b <A@x>, \xE9 <z@x> (see c@d.e);, Open <lost@x\nTo: 2nd@x.y\n"
                          "Reply-To: =?x?Q?n?= <>, bare\n",
                          {{"X-Envelope-From", "<env@x> \0junk"s}, {"X-Envelope-To", "<e@x>"}})),
            (Texts{{"to:name", "\xE9"},
                   {"to:names", "{\xE9}{b}"},
                   {"to:addr", "A@x"},
                   {"to:addrs", "{A@x}{c@d.e}{e@x}{z@x}"},
                   {"from:addr", "env@x"},
                   {"from:addrs", "{env@x}"},
                   {"reply-to:name", ""},
                   {"reply-to:names", "{}{=?x?Q?n?=}"},
                   {"reply-to:addr", "@"},
                   {"reply-to:addrs", "{@}{bare@}"},
                   {"tocc", "Team: b <A@x>, \xE9 <z@x> (see c@d.e);, Open <lost@x\n2nd@x.y, "}}));
}

TEST(NormalizedHeadersNode, JoinsAndChoosesAmongFields) {
  const struct {
    std::string_view message;
    Texts expected;
  } cases[] = {
      {"Subject: a@b.c\n", {}},
      {"Cc: c:;\nTo: t:;\n", {{"tocc", "t:;, c:;"}}},
      {"Message-ID: <m>\nX-Original-Message-ID:\nResent-Message-ID: <r>\nX-Message-ID:\n",
       {{"messageid", "<r>\n\n<m>"}}},
      {"Return-Path: <r>\nEnvelope-Sender: <>\n", {{"envelopefrom", ""}}},
      {"Return-Path: <r>\nX-Envelope-From:\n", {}},
  };
  for (const auto& [message, expected] : cases) {
    EXPECT_EQ(TextsOf(Child(NormalizedHeaders, message)), expected) << message;
  }
}

TEST(NormalizedHeadersNode, BracketsAreStrippedAsByTheirPattern) {
  const Regex pattern(R"(^<*(.*?)>*[ \t\n\f\r]*$)");
  for (const auto& text : GenerateTexts({""}, {"<", ">", " ", "\n", "\r", "\v", "a"}, 7, 2000)) {
    PcreRefMatchesImpl found;
    const std::string_view expected = Ree::FindRef(text, pattern, found) ? found[1].View() : text;
    ASSERT_EQ(TextsOf(Child(NormalizedHeaders, "", {{"X-Envelope-To", text}}))["to:addr"], expected)
        << testing::PrintToString(text);
  }
}

TEST(NormalizedHeadersNode, AddressesAreFoundAsByTheirPattern) {
  const Regex pattern(R"((?i)(?:[-a-z0-9.!#$%&'*+/=?^_`{}|~]+|"[^"]+"))"
                      R"(@[-a-z0-9_+:/]+(?:\.[-a-z0-9_+:/]+)+)");
  auto texts =
      GenerateTexts({""}, {"a", "Z9", "@", "@b.c", ".", "\"", ":", "~", " ", "\n "}, 12, 3000);
  for (int byte = 0; byte < 256; ++byte) {
    if (byte == '\n' || byte == '\r') continue;
    texts.push_back(Ascii::ReplaceAll("a*b@c*d.e*f", "*", std::string(1, static_cast<char>(byte))));
  }
  for (const std::string& text : texts) {
    // In a comment that stays open, only the scan finds anything.
    const Node node = Child(NormalizedHeaders, "Cc: ((((" + text);
    const auto* found =
        FindAs<std::shared_ptr<StringSet>>(node->GetData().Get<VariantMap>(), "cc:addrs");
    ASSERT_EQ(found ? SetOf(**found) : TextSet(), AllMatches(text, pattern)) << text;
  }
}

TEST(IpAddressesNode, ListsTheQuadsOfAllReceivedFieldsAsText) {
  const auto node =
      Child(IpAddresses, "Received: [9.0.0.1] 010.0.0.1\nX: 1.1.1.1\nReceived: 9.0.0.1");
  EXPECT_THAT(node->GetData().Get<SortedStrings>(), ElementsAre("010.0.0.1"sv, "9.0.0.1"sv));
  EXPECT_THAT(Child(IpAddresses, "")->GetData().Get<SortedStrings>(), IsEmpty());
}

TEST(IpAddressesNode, QuadsAreFoundAsByTheirPattern) {
  const std::string octet = "(?:25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)";
  const Regex pattern(R"(\b)" + octet + R"((?:\.)" + octet + R"(){3}\b)");
  for (const auto& text : GenerateTexts(
           {""}, {"1.", "1.2.3.", "255.", "256.", "0", "00", "25", ".", "x", "_", "-", "\xE9"}, 10,
           3000)) {
    ASSERT_EQ(SetOf(Child(IpAddresses, "Received: " + text)->GetData().Get<SortedStrings>()),
              AllMatches(text, pattern))
        << text;
  }
}

TEST(ConnectionPointNode, CutsTheSmtpTextIntoEntries) {
  const std::string lines =
      "EHLO h\r\nMAIL FROM: <a>\r\nX\t: 1\r\nx\t:2::\r\nHELO: h2\r\n:v\r\nNone:\r\nAt: 10:00\r\n"
      "all: x\r\nsmtpraw: y\r\nA: 1\nB: 2";
  const std::string raw = lines + "\0\r\nlate: z"s;
  EXPECT_EQ(TextsOf(Child(ConnectionPoint, "",
                          {{"X-HELO", "h1"}, {"smtpraw", raw}, {"X-Envelope-From", "f"}})),
            (Texts{{"helo", "h1\n h2"},
                   {"mailfrom", " <a>"},
                   {"x\t", " 1\n2"},
                   {"", "v"},
                   {"smtpraw", raw},
                   {"all", "h1 " + lines}}));
}

TEST(ConnectionPointNode, SmtpLinesAreCutAsByTheirPatterns) {
  static const Regex& lineEnd = Regex::Fixed("\r\n");
  static const Regex& colon = Regex::Fixed(":");
  static const Regex& blank = Regex::Fixed(" ");
  for (const auto& text : GenerateTexts(
           {""}, {"a", "B", "a b", ":", ":", "\r\n", "\r", "\n", " ", "\t", "\0"sv}, 12, 5000)) {
    Texts expected;
    PcreRefMatchesImpl lines, pieces;
    Ree::SplitRef(Ascii::UpToNul(text), lineEnd, lines);
    for (const std::string_view line : lines) {
      if (Ree::SplitRef(line, colon, pieces) != 2) continue;
      std::string key;
      Ree::Replace(pieces[0], "", blank, key);
      std::string& value = expected[Ascii::ToLower(key)];
      value += (value.empty() ? "" : "\n") + std::string(pieces[1].View());
    }

    Texts entries = TextsOf(Child(ConnectionPoint, "", {{"smtpraw", text}}));
    entries.erase("smtpraw");
    entries.erase("all");
    ASSERT_EQ(entries, expected) << testing::PrintToString(text);
  }
}

TEST(ConnectionPointNode, CopiesOtherValuesWithTheirKind) {
  EXPECT_EQ(Child(ConnectionPoint, "", {{"RV-IP-REP", 5}})->GetData(),
            Variant(VariantMap{{"RV-IP-REP", 5}, {"all", ""}}));
  EXPECT_THAT(TextsOf(MessageTree("").First({RawHeaders, UTF8Headers, ConnectionPoint})),
              IsEmpty());
}

TEST(HeaderNodes, HostileFieldsTakeLinearTimeAndLittleStack) {
  const std::string run = Repeat("a", 500'000);
  const std::string messages[] = {
      "To: a@b" + Repeat(".c", 100'000),
      "From: " + run + "b=?x?Q?a?= <" + run + run + ">",
      "Cc: " + Repeat("(", 200'000) + "\nTo: " + Repeat("[:<=?", 100'000),
      "Return-Path: <" + Repeat(" ", 500'000) + "a>",
      "Subject: " + Repeat("=?utf-8?B?4g?= =?", 50'000) + "\nReceived: " + Repeat("1", 500'000),
      Repeat("Received: from 1.2.3.4 by a host with a long name\n", 100'000),
  };
  RunOnSmallStack([&] {
    for (const std::string& message : messages) {
      const MessageTree tree(message);
      for (const auto kind : {SubjectLine, NormalizedHeaders, IpAddresses}) {
        EXPECT_EQ(tree.All({RawHeaders, Headers, kind}).size(), 1u);
      }
      EXPECT_EQ(tree.All({RawHeaders, UTF8Headers}).size(), 1u);
    }
  });
}

}  // namespace
}  // namespace ZazeDovo::Engine::DecompositionTree
