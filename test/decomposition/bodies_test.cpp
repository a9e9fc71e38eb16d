#include <random>

#include "common/ascii.h"
#include "ree/ree.h"
#include "support/messagetree.h"
#include "support/rulesetfolder.h"
#include "support/scopedconfig.h"
#include "support/testing.h"
#include "support/threads.h"

namespace ZazeDovo::Engine::DecompositionTree {
namespace {

using Kind = NodeType;

const std::string kPlaceholder = "\n\n[stripped non-text attachment]\n\n";

constexpr std::string_view kMixed =
    "Content-Type: multipart/mixed; boundary=a\r\n\r\n"
    "before\r\nthe parts\r\n"
    "--a\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: BASE64\r\n\r\nb25lDQo=\r\n"
    "--a\nContent-Type: multipart/alternative; boundary=b\n\ninner preamble\n"
    "--b\n\ntwo\n"
    "--b\nContent-Type: text/HTML\n\n<p>three</p>\n"
    "--b--\n"
    "--a\nContent-Type: image/png\n\nfour\n"
    "--a\nContent-Type: message/rfc822\n\nContent-Type: image/gif\n\nfive\n"
    "--a--\nafter\n";

std::vector<std::string> Texts(const MessageTree& tree, MessageTree::Path path) {
  std::vector<std::string> texts;
  for (const auto& node : tree.All(path)) texts.emplace_back(node->GetText());
  return texts;
}

std::vector<std::string> Names(const MessageTree& tree, MessageTree::Path path) {
  std::vector<std::string> names;
  for (const auto& node : tree.All(path)) names.emplace_back(node->GetName());
  return names;
}

MessageTree::Node Child(const MessageTree::Node& node, Kind::NODE_TYPE kind) {
  return node->GetChildren(kind).at(0);
}

// Quoted-printable carries any byte into the body, a carriage return too.
std::string WithBody(std::string_view text, const std::string& type = "text/plain") {
  std::string message =
      "Content-Type: " + type + "\nContent-Transfer-Encoding: quoted-printable\n\n";
  for (const char byte : text) message.append("=").append(Ascii::ToHex({&byte, 1}));
  return message;
}

TEST(RawBody, HasOneBodyForEachLeafInMessageOrder) {
  const MessageTree tree(kMixed);
  EXPECT_THAT(tree.First({Kind::RawBody})->GetText(), StartsWith("before\nthe parts\n--a\n"));
  EXPECT_THAT(Names(tree, {Kind::RawBody, Kind::Body}),
              ElementsAre("PlainBody", "PlainBody", "HtmlBody", "PlainBody", "PlainBody"));
  const auto bodies = Texts(tree, {Kind::RawBody, Kind::Body});
  EXPECT_THAT(
      bodies,
      ElementsAre("--a\nContent-Type: text/plain\nContent-Transfer-Encoding: BASE64\n\none\r\n",
                  "--b\ntwo\n", "--b\nContent-Type: text/HTML\n\n<p>three</p>\n",
                  "--a\nContent-Type: image/png\n\n" + kPlaceholder,
                  "--a\nContent-Type: message/rfc822\n\nContent-Type: image/gif\n\nfive\n"));
  EXPECT_EQ(Texts(tree, {Kind::RawBody, Kind::UTF8Body}), bodies);
  EXPECT_THAT(Texts(tree, {Kind::RawBody, Kind::Body, Kind::ParsedBody}),
              ElementsAre("one", "two", EndsWith("three"), "\n\n[stripped non-text attachment]",
                          "Content-Type: image/gif\n\nfive"));
  // The image, and the part without a type.
  EXPECT_EQ(tree.All({Kind::RawBody, Kind::BinaryAttachment}).size(), 2u);
}

TEST(RawBody, OffersOnlyTheMessagesOwnPreambleAndEpilogue) {
  const MessageTree tree(kMixed);
  EXPECT_THAT(Texts(tree, {Kind::RawBody, Kind::Preamble}), ElementsAre("before\nthe parts\n"));
  EXPECT_EQ(tree.First({Kind::RawBody, Kind::Epilogue, Kind::MultilineNode})->GetData(),
            Variant(Lines({"after"})));

  const MessageTree bare("Content-Type: multipart/mixed; boundary=a\n\n--a\n\nx\n--a--\n");
  EXPECT_THAT(bare.All({Kind::RawBody, Kind::Preamble}), IsEmpty());
  EXPECT_THAT(bare.All({Kind::RawBody, Kind::Epilogue}), IsEmpty());
}

TEST(RawBody, HasBodiesForTheFirstThousandPartsAndTheRestInTheEpilogue) {
  const std::string head = "Content-Type: multipart/mixed; boundary=a\n\n";
  const auto part = [](std::size_t number) {
    return "--a\nContent-Type: text/html\n\n<p>" + std::to_string(number) + "\n";
  };
  const struct {
    std::size_t parts, bodies;
    std::string epilogue;
  } cases[] = {
      {999, 999, "after\n"},
      {1'000, 1'000, "after\n"},
      {1'001, 1'000, part(1'000) + "--a--\nafter\n"},
  };
  for (const auto& [parts, bodies, epilogue] : cases) {
    std::string body;
    for (std::size_t number = 0; number < parts; ++number) body += part(number);
    body += "--a--\nafter\n";
    const MessageTree tree(head + body);
    EXPECT_EQ(tree.First({Kind::RawBody})->GetText(), body) << parts;
    const auto htmlBodies = Texts(tree, {Kind::RawBody, Kind::Body});
    ASSERT_EQ(htmlBodies.size(), bodies) << parts;
    EXPECT_EQ(htmlBodies.back(), part(bodies - 1)) << parts;
    EXPECT_EQ(tree.All({Kind::RawBody, Kind::UTF8Body}).size(), bodies) << parts;
    EXPECT_THAT(Texts(tree, {Kind::RawBody, Kind::Epilogue}), ElementsAre(epilogue)) << parts;
  }
}

TEST(RawBody, TheTypeDecidesWhatIsTextAndWhatIsAnAttachment) {
  const struct {
    std::string message, name, text;
    std::size_t attachments;
  } cases[] = {
      {"", "PlainBody", "", 1},
      {"Content-Type: TEXT/xhtml\nContent-Transfer-Encoding: x-uue\n\n=41", "PlainBody", "=41", 0},
      {WithBody("A", "x-unknown/thing"), "PlainBody", "A", 1},
      {WithBody("A", "application/Html"), "HtmlBody", kPlaceholder, 1},
  };
  for (const auto& [message, name, text, attachments] : cases) {
    const MessageTree tree(message);
    EXPECT_THAT(Names(tree, {Kind::RawBody, Kind::Body}), ElementsAre(name)) << message;
    EXPECT_THAT(Texts(tree, {Kind::RawBody, Kind::Body}), ElementsAre(text)) << message;
    EXPECT_EQ(tree.All({Kind::RawBody, Kind::BinaryAttachment}).size(), attachments) << message;
  }
}

TEST(RawBody, SurvivesDeepNestingAndManyPartsOnASmallStack) {
  std::string nested;
  for (int level = 0; level < 50'000; ++level) {
    const std::string boundary = "b" + std::to_string(level);
    nested += "Content-Type: multipart/mixed; boundary=" + boundary + "\n\n--" + boundary + "\n";
  }
  std::string wide = "Content-Type: multipart/mixed; boundary=a\n\n";
  for (int part = 0; part < 200'000; ++part) wide += "--a\n";

  RunOnSmallStack([&] {
    const MessageTree tree(nested);
    EXPECT_THAT(Texts(tree, {Kind::RawBody, Kind::Body}), ElementsAre("--b5\n"));
    EXPECT_EQ(tree.All({Kind::RawBody, Kind::BinaryAttachment}).size(), 1u);
    EXPECT_EQ(MessageTree(wide).All({Kind::RawBody, Kind::Body}).size(), 1'000u);
  });
}

TEST(Utf8Body, ConvertsFromTheCharsetParameterAlone) {
  const struct {
    std::string type, body, expected;
  } cases[] = {
      {"text/plain; Charset=\"ISO-8859-1\"", "caf\xE9", "caf\xC3\xA9"},
      {"text/plain; charset=utf-8", "\xC3\xA9\xE9!", "\xC3\xA9?!"},
      {"text/plain; charset=no-such-set", "a\xE9", "a?"},
      {"text/plain; charset=\"\"", "a\xE9", "a\xE9"},
      {"text/html", "<meta charset='latin1'>\xE9", "<meta charset='latin1'>\xE9"},
      {"image/gif; charset=iso-8859-1", "\xE9", kPlaceholder},
  };
  for (const auto& [type, body, expected] : cases) {
    EXPECT_THAT(Texts(MessageTree(WithBody(body, type)), {Kind::RawBody, Kind::UTF8Body}),
                ElementsAre(expected))
        << type;
  }
}

TEST(Utf8Body, ItsChildrenSeeTheConvertedTextAfterAnUnconvertedPrefix) {
  const std::string prefix = "--a\nContent-Type: text/html; charset=iso-8859-1\nX: \xE9\n\n";
  const MessageTree tree("Content-Type: multipart/mixed; boundary=a\n\n" + prefix + "<b>\xE9");
  const auto body = tree.First({Kind::RawBody, Kind::UTF8Body});
  EXPECT_EQ(body->GetText(), prefix + "<b>\xC3\xA9");
  EXPECT_EQ(Child(body, Kind::ParsedBody)->GetText(), "\xC3\xA9");
  EXPECT_EQ(Child(body, Kind::UsedCharset)->GetData(), Variant(StringSet{"ISO88591"}));
}

// A leaf's HTML body and UTF-8 body share one page when their texts are the same, whichever is
// made first and however far its children are built by then.
TEST(Utf8Body, MakesWhatItsTwinMakesFromOnePage) {
  const std::string message =
      "Content-Type: multipart/mixed; boundary=a\n\n"
      "--a\nContent-Type: text/html\n\n<p>Go  to <a href='http://A.com/%41'>a</a>\n\n\n"
      "<b>now</b> http://b.org/x \n"
      "--a\nContent-Type: text/html; charset=iso-8859-1\n\n<i>caf\xE9</i> <a href=http://c.com/>\n"
      "--a\nContent-Type: text/html\n\n<br> \n--a--\n";
  const RuleSetFolder folder(
      {{"config", "config.lua", "config = {tlds = Regex.new('//([^/]+)')}"}});
  const auto children = [](const MessageTree::Node& body) {
    const auto uris = Child(body, Kind::Uris);
    return std::vector{Child(body, Kind::ParsedBody), Child(body, Kind::HtmlHistoryTags),
                       Child(body, Kind::HtmlHistoryTagsAttr), Child(uris, Kind::DomainUris), uris};
  };
  // Printed, for the data may refer to the tree.
  const auto data = [](const std::vector<MessageTree::Node>& nodes) {
    std::vector<std::string> values(nodes.size());
    std::ranges::transform(nodes, values.begin(), [](const auto& node) {
      return testing::PrintToString(node->GetData());
    });
    return values;
  };
  // What each kind makes in a tree of its own, without a twin.
  std::map<Kind::NODE_TYPE, std::vector<std::vector<std::string>>> alone;
  for (const auto kind : {Kind::Body, Kind::UTF8Body}) {
    const MessageTree tree(message, folder.Load());
    for (const auto& body : tree.All({Kind::RawBody, kind})) {
      alone[kind].push_back(data(children(body)));
    }
  }
  ASSERT_EQ(alone[Kind::Body].size(), 3u);
  // Blanks after the first tag are a visible text, and the markup is not used.
  EXPECT_EQ(alone[Kind::Body][2][0], testing::PrintToString(Variant("")));
  EXPECT_EQ(alone[Kind::Body][0], alone[Kind::UTF8Body][0]);
  EXPECT_NE(alone[Kind::Body][1], alone[Kind::UTF8Body][1]);

  for (const auto& [first, second] :
       {std::pair{Kind::Body, Kind::UTF8Body}, {Kind::UTF8Body, Kind::Body}}) {
    for (const bool grownFirst : {true, false}) {
      std::vector<MessageTree::Node> kept;
      {
        const MessageTree tree(message, folder.Load());
        const auto firsts = tree.All({Kind::RawBody, first});
        if (grownFirst) std::ranges::for_each(firsts, children);
        const auto seconds = tree.All({Kind::RawBody, second});
        for (std::size_t index = 0; index < firsts.size(); ++index) {
          const auto made = children(seconds[index]);
          EXPECT_EQ(data(made), alone[second][index]) << index;
          EXPECT_EQ(data(children(firsts[index])), alone[first][index]) << index;
          // The same page gives the same parsed text, where it lies.
          const bool shared =
              made[0]->GetText().data() == Child(firsts[index], Kind::ParsedBody)->GetText().data();
          EXPECT_EQ(shared, index != 1) << index;
          kept.insert(kept.end(), made.begin(), made.end());
        }
      }
      // They outlive the tree and their twins.
      for (std::size_t index = 0; index < kept.size(); ++index) {
        EXPECT_EQ(testing::PrintToString(kept[index]->GetData()),
                  alone[second][index / 5][index % 5])
            << index;
      }
    }
  }
}

TEST(ParsedBody, ReducesEachRunOfWhiteSpaceToOneSeparator) {
  const struct {
    std::string_view type, text, expected;
  } cases[] = {
      {"text/plain", "a  b\nc\t\v\f\rd", "a b c d"},
      {"text/plain", "a\n\nb \n\t\n\n c\nd", "a\n\nb\n\nc d"},
      {"text/plain", "\n\na \n", "\n\na"},
      {"text/plain", " a\0\xA0z"sv, " a\0\xA0z"sv},
      {"text/plain", " \n\n", ""},
      {"text/html", "<b>a  &amp;</b>\nb", "a & b"},
      {"text/html", "<p></p>", ""},
      {"text/html", "only  ahead <b></b>", "only ahead <b></b>"},
  };
  for (const auto& [type, text, expected] : cases) {
    const MessageTree tree(WithBody(text, std::string(type)));
    EXPECT_EQ(tree.First({Kind::RawBody, Kind::Body, Kind::ParsedBody})->GetText(), expected);
  }
}

TEST(HtmlHistory, ListsTheTagsOfEachLineOfThePage) {
  const MessageTree tree(
      "Content-Type: multipart/mixed; boundary=a\n\n"
      "--a\nContent-Type: text/html\nX: <i>\n\n<div ID='a b'>x\n</div>\n"
      "--a\nContent-Type: text/plain\n\n<div>\n");
  EXPECT_THAT(Texts(tree, {Kind::RawBody, Kind::Body, Kind::HtmlHistoryTags}),
              ElementsAre("div\n/div\n"));
  EXPECT_EQ(tree.First({Kind::RawBody, Kind::Body, Kind::HtmlHistoryTagsAttr, Kind::MultilineNode})
                ->GetData(),
            Variant(Lines({"div,id=\"a_b\"", "/div"})));
}

TEST(LinesAndSentences, AgreeWithThePatternsOnGeneratedTexts) {
  static const Regex& lineFeed = Regex::Fixed("\n");
  static const Regex& period = Regex::Fixed(R"(\.)");
  static const Regex& sentence = Regex::Fixed(R"(^[ \t\n\f\r]*([^\.]+))");
  constexpr std::string_view kBytes = "\n\n..  \t\r\v\fab\xE9\0"sv;
  std::mt19937 random(1);
  for (int round = 0; round < 2000; ++round) {
    std::string text(random() % 20, ' ');
    for (char& byte : text) byte = kBytes[random() % kBytes.size()];

    std::vector<std::string_view> lines;
    StringSet sentences;
    PcreRefMatchesImpl split, pieces, match;
    Ree::SplitRef(text, lineFeed, split);
    for (const std::string_view line : split) {
      lines.push_back(line);
      Ree::SplitRef(line, period, pieces);
      for (const std::string_view piece : pieces) {
        if (Ree::FindRef(piece, sentence, match)) sentences.insert(QzString::Refer(match[1]));
      }
    }

    const auto node =
        MessageTree(WithBody(text)).First({Kind::RawBody, Kind::Body, Kind::MultilineNode});
    ASSERT_EQ(node->GetData(), Variant(Lines(lines))) << testing::PrintToString(text);
    ASSERT_EQ(Child(node, Kind::Sentence)->GetData(), Variant(sentences))
        << testing::PrintToString(text);
  }
}

TEST(BodyNodes, OutliveTheirTree) {
  const auto orphan = [](MessageTree::Path path) {
    return MessageTree("Content-Type: text/html; charset=utf-8\n\n<b>A first one. A second</b>")
        .First(path);
  };
  const auto body = orphan({Kind::RawBody, Kind::UTF8Body});
  EXPECT_EQ(Child(body, Kind::UsedCharset)->GetData(), Variant(StringSet{"UTF8"}));
  EXPECT_EQ(Child(body, Kind::HtmlHistoryTags)->GetText(), "b /b");
  EXPECT_RAISES(VORN_E_POINTER, body->GetChildren(Kind::Uris));
  EXPECT_RAISES(VORN_E_POINTER, orphan({Kind::RawBody})->GetChildren(Kind::Body));

  EXPECT_EQ(orphan({Kind::RawBody, Kind::Body, Kind::HtmlHistoryTags})->GetText(), "b /b");
  // A text that needed no decoding lies in the message, which the nodes keep; the others in
  // copies of their own.
  EXPECT_EQ(orphan({Kind::RawBody, Kind::Body})->GetText(), "<b>A first one. A second</b>");
  EXPECT_EQ(orphan({Kind::RawBody, Kind::Body, Kind::ParsedBody})->GetText(),
            "A first one. A second");
  for (const auto& [text, parsed] : {std::pair{"one\n\n", "one"}, {"one\ntwo\n", "one two"}}) {
    EXPECT_EQ(MessageTree(std::string("Subject: x\n\n") + text)
                  .First({Kind::RawBody, Kind::Body, Kind::ParsedBody})
                  ->GetText(),
              parsed);
  }
  const auto part = [](std::string_view encoding) {
    return MessageTree(std::string("Content-Type: multipart/mixed; boundary=b\n\n--b\n") +
                       "Content-Transfer-Encoding: " + std::string(encoding) + "\n\nQUJD\n--b--\n")
        .First({Kind::RawBody, Kind::UTF8Body});
  };
  EXPECT_EQ(part("7bit")->GetText(), "--b\nContent-Transfer-Encoding: 7bit\n\nQUJD\n");
  EXPECT_EQ(part("base64")->GetText(), "--b\nContent-Transfer-Encoding: base64\n\nABC");
  EXPECT_EQ(
      orphan({Kind::RawBody, Kind::Body, Kind::ParsedBody, Kind::MultilineNode, Kind::Sentence})
          ->GetData(),
      Variant(StringSet{"A first one", "A second"}));
}

// A script can hand a node to another thread. A body keeps its page once a child needs it, while
// another thread may be asking it for other children.
TEST(BodyNodes, KeepTheirPageWhileAnotherThreadAsksForChildren) {
  for (int round = 0; round < 50; ++round) {
    const MessageTree tree("Content-Type: text/html\n\n<b>bold</b> text\n");
    const auto body = tree.First({Kind::RawBody, Kind::Body});
    RunOnThreads(2, [&](int thread) {
      const auto kind = thread == 0 ? Kind::HtmlHistoryTags : Kind::MultilineNode;
      EXPECT_EQ(body->GetChildren(kind).size(), 1u);
    });
  }
}

TEST(BodyNodes, SomeAreTracedTwiceAndSomeNever) {
  const ScopedConfig config(
      "nodetrace = {NodeType.Preamble(), NodeType.Body(), NodeType.UTF8Body(), "
      "NodeType.Sentence()}");
  const ScopedTrace trace;
  const MessageTree tree(kMixed);
  tree.All({Kind::RawBody, Kind::Preamble, Kind::MultilineNode, Kind::Sentence});
  tree.All({Kind::RawBody, Kind::Body});
  tree.All({Kind::RawBody, Kind::UTF8Body});

  const std::pair<std::string, size_max_t> cases[] = {
      {"Preamble", 0}, {"Sentence", 2}, {"PlainBody", 4}, {"HtmlBody", 1}, {"UTF8Body", 6}};
  for (const auto& [name, count] : cases) {
    EXPECT_EQ(Ree::Count(trace.Read(), Regex("Node " + name + " data: ")), count) << name;
  }
}

}  // namespace
}  // namespace ZazeDovo::Engine::DecompositionTree
