/*
 * Checks how a message is split into headers, body and nested parts, and where that splitting
 * stops. Most multipart tests flatten the parsed entities into an outline string, so boundary
 * lines, headers, bodies, preamble and epilogue are compared at once. The later tests cover the
 * bounds on depth and on the number of parts; text beyond the part limit must reappear unparsed in
 * an epilogue, and IsWhole must then be false. Very deep input runs on a small stack to show that
 * recursion stays bounded.
 */
#include "mime/message.h"

#include "ree/ree.h"
#include "support/generatedtext.h"
#include "support/scopedconfig.h"
#include "support/testing.h"
#include "support/threads.h"

namespace ZazeDovo::Engine::Mime {
namespace {

using testing::FieldsAre;

// The empty line closes the header block, so whatever a test appends is body.
const std::string kMultipart = "Content-Type: multipart/mixed; boundary=b\n\n";

// "preamble[boundary line|headers|body]...epilogue"
std::string Outline(std::string_view text, BoundaryBreak boundaryBreak = BoundaryBreak::Keep) {
  const Message message(text, boundaryBreak);
  std::string outline(message.GetPreamble());
  for (const Entity& part : message.GetParts()) {
    EXPECT_TRUE(part.IsPart());
    outline.append("[").append(part.GetBoundaryLine()).append("|");
    outline.append(part.GetHeaders().GetText()).append("|").append(part.GetBody()).append("]");
  }
  return outline.append(message.GetEpilogue());
}

TEST(Message, HeaderBlockEndsAtTheFirstEmptyOrForeignLine) {
  // The empty line that ends the block belongs to neither side, while a foreign line stays at the
  // start of the body. A line holding just a blank is a continuation and does not end the block. A
  // colon without a name before it is foreign, but a leading "From " line is accepted.
  const struct {
    std::string_view text, headers, body;
  } cases[] = {
      {{}, "", ""},
      {"A: 1\n \n\t2\n\n\nB: 3", "A: 1\n \n\t2\n", "\nB: 3"},
      {"A: 1\r\n\r\n\r\n", "A: 1\r\n", "\r\n"},
      {"A: 1\nno colon\nB: 2\n", "A: 1\n", "no colon\nB: 2\n"},
      {"A: 1\n: 2\n", "A: 1\n", ": 2\n"},
      {"\nA: 1\n", "", "A: 1\n"},
      {" A: 1\n", "", " A: 1\n"},
      {"From a@b Mon 10:00\nA: 1", "From a@b Mon 10:00\nA: 1", ""},
      {"\0:\0\n\n\0"sv, "\0:\0\n"sv, "\0"sv},
  };
  for (const auto& [text, headers, body] : cases) {
    const Message message(text, BoundaryBreak::Keep);
    EXPECT_EQ(message.GetHeaders().GetText(), headers) << text;
    EXPECT_EQ(message.GetBody(), body) << text;
    // An empty view compares equal to "" even when its pointer is null, so the pointers are
    // checked separately.
    EXPECT_TRUE(message.GetHeaders().GetText().data() && message.GetBody().data()) << text;
    EXPECT_FALSE(message.IsPart());
  }
}

TEST(Headers, FieldsKeepTheirFoldsAndLoseOneSpace) {
  // Blanks before the colon are dropped, and one space after it: "A \t:  1" gives the name A and
  // the value " 1". A tab after the colon stays, and so does the line break of a fold.
  const Headers headers("A \t:  1\r\n 2\r\nb:\tx:y\nEmpty:\na: second\n\xE9: ");
  EXPECT_THAT(headers.GetFields(),
              ElementsAre(FieldsAre("A", " 1\r\n 2"), FieldsAre("b", "\tx:y"),
                          FieldsAre("Empty", ""), FieldsAre("a", "second"), FieldsAre("\xE9", "")));
  // Of the two fields named a in either case, the first wins.
  EXPECT_EQ(headers.Find("a"), " 1\r\n 2");
  // An empty value differs from an absent field, and the start of a name does not match.
  EXPECT_EQ(headers.Find("EMPTY"), "");
  EXPECT_EQ(headers.Find("Emp"), std::nullopt);
}

TEST(Headers, ContentKeywordsMatchInAnyCase) {
  // The keyword ends at the semicolon, so inline in the parameter has no effect.
  const Headers known(
      "content-transfer-encoding:  BINARY \r\nContent-Disposition: Attachment;filename=inline\r\n");
  EXPECT_EQ(known.GetTransferEncoding(), TransferEncodingType::Binary);
  EXPECT_EQ(known.GetDisposition(), DispositionType::Attachment);

  // A longer word that merely starts with a keyword must not match it. Other stands for an unknown
  // word and None for an absent field.
  const Headers odd("Content-Transfer-Encoding: base64x\nContent-Disposition: attachments\n");
  EXPECT_EQ(odd.GetTransferEncoding(), TransferEncodingType::Other);
  EXPECT_EQ(odd.GetDisposition(), DispositionType::Other);

  EXPECT_EQ(Headers().GetTransferEncoding(), TransferEncodingType::None);
  EXPECT_EQ(Headers().GetDisposition(), DispositionType::None);
}

TEST(MediaType, ReadsSloppyFields) {
  using enum MediaType::Type;
  // The first name parameter wins, even when empty. Comments are skipped between tokens, but
  // parentheses within an unquoted value belong to it, so "--=_a/b(c) d" ends at the blank. An
  // escaped quote keeps the string open, which hides the name inside it, and an unclosed string
  // runs to the end.
  const struct {
    std::string_view text;
    MediaType::Type type;
    std::string_view subtype, name;
  } cases[] = {
      {"", None, "", ""},
      {"/html; name=a", None, "html", "a"},
      {"texts", Other, "", ""},
      {"TEXT/Html;NAME=First;name=second", Text, "Html", "First"},
      {"(a (b)) image (c) / gif(d);\n name (e) =\n \"x; (y)\"", Image, "gif", "x; (y)"},
      {"audio/x name=--=_a/b(c) d", Audio, "x", "--=_a/b(c)"},
      {R"(video/x; x="\"; name=no"; filename=no;; =; name*=no; name=yes)", Video, "x", "yes"},
      {"model/x; name; name=; name=late", Model, "x", ""},
      {"application/x; name=\"=?a?Q?open", Application, "x", "=?a?Q?open"},
  };
  for (const auto& [text, type, subtype, name] : cases) {
    const MediaType mediaType(text);
    EXPECT_EQ(mediaType.GetType(), type) << text;
    EXPECT_EQ(mediaType.GetSubtype(), subtype) << text;
    EXPECT_EQ(mediaType.GetParameter("name"), name) << text;
  }
}

TEST(Multipart, IsSplitAtWholeBoundaryLines) {
  // A boundary line may end in blanks, but anything else before, after or inside it makes it
  // ordinary text. After the closing line the rest is epilogue, even another "--b". When no
  // boundary line occurs at all, the whole body becomes one part with an empty boundary line; a
  // lone closing line gives no parts.
  const struct {
    std::string body, outline;
  } cases[] = {
      {"pre\n--b\nA: 1\n\none\n--b \t\n\ntwo\n--b-- \nepi\n--b\n",
       "pre\n[--b\n|A: 1\n|one\n][--b \t\n||two\n]epi\n--b\n"},
      {"--b\n\n--bb\n--B\n --b\n--b-\n--b--x\n--b--", "[--b\n||--bb\n--B\n --b\n--b-\n--b--x\n]"},
      {"--b\n--b\nA: 1\n--b\nnever closed", "[--b\n||][--b\n|A: 1\n|][--b\n||never closed]"},
      {"--b", "[--b||]"},
      {"pre\n--b--\nepi", "pre\nepi"},
      {"A: 1\n\n--other\n", "[|A: 1\n|--other\n]"},
  };
  for (const auto& [body, outline] : cases) EXPECT_EQ(Outline(kMultipart + body), outline);

  // Without a boundary parameter "--" does not separate anything, and the body is a single part.
  EXPECT_EQ(Outline("Content-Type: multipart/mixed\n\n--\ntext\n"), "[||--\ntext\n]");
  EXPECT_EQ(Outline("Content-Type: message/rfc822; boundary=b\n\n" + kMultipart + "--b\n"), "");
}

TEST(Multipart, DropsExactlyOneBreakInTheStyleOfItsBoundaryLines) {
  // Exactly one CRLF goes before each boundary line: "x\r\r\n" keeps its first \r.
  EXPECT_EQ(Outline(kMultipart + "--b\r\nA: 1\r\n\r\n\0\r\n\r\n--b\r\n\r\nx\r\r\n--b--"s,
                    BoundaryBreak::Drop),
            "[--b\r\n|A: 1\r\n|\0\r\n][--b\r\n||x\r]"s);
  // These boundary lines end in a bare \n, so only that is dropped and the \r stays. The last part
  // meets no boundary line and keeps its break.
  EXPECT_EQ(Outline(kMultipart + "--b\n\nx\r\n--b\nA: 1\n\n--b\n\nopen\n", BoundaryBreak::Drop),
            "[--b\n||x\r][--b\n|A: 1\n|][--b\n||open\n]");
}

TEST(Multipart, IsParsedFiveLevelsDeep) {
  std::string text;
  for (int level = 0; level < 50'000; ++level) {
    const std::string boundary = std::to_string(level);
    text += "Content-Type: multipart/mixed; boundary=" + boundary + "\n\n--" + boundary + "\n";
  }
  // One stack frame or more for each of the 50,000 levels would not fit here, so both parsing and
  // destruction have to stay shallow.
  RunOnSmallStack([&] {
    const Message message(text, BoundaryBreak::Keep);
    const Entity* entity = &message;
    while (!entity->GetParts().empty()) entity = &entity->GetParts().front();
    // Boundaries count from 0, so the part behind "--5" is the deepest one made. It is left
    // unread: headers and body are empty although more text follows.
    EXPECT_EQ(entity->GetBoundaryLine(), "--5\n");
    EXPECT_EQ(entity->GetHeaders().GetText(), "");
    EXPECT_EQ(entity->GetBody(), "");
  });
}

// Every entity below this one.
std::size_t CountParts(const Entity& entity) {
  // The entity itself is not counted, so a leaf gives 0.
  std::size_t count = 0;
  for (const Entity& part : entity.GetParts()) count += 1 + CountParts(part);
  return count;
}

// `width` parts at each of `depth` levels, each level ended by its closing boundary and a line.
std::string Nested(int width, int depth) {
  if (depth == 0) return "\nleaf\n";
  // The name differs by level, so an inner line never ends an outer part. Nested(2, 1) is a header
  // with boundary b1, twice "--b1" with a leaf, then "--b1--" and "after b1".
  const std::string boundary = "b" + std::to_string(depth);
  std::string text = "Content-Type: multipart/mixed; boundary=" + boundary + "\n\n";
  for (int part = 0; part < width; ++part)
    text += "--" + boundary + "\n" + Nested(width, depth - 1);
  return text + "--" + boundary + "--\nafter " + boundary + "\n";
}

TEST(Multipart, ParsesTheFirstThousandPartsOfAFlatMessage) {
  // With 1,001 parts the last is left out, and the epilogue starts at its boundary line and
  // includes the closing one. With 5,000 parts, 3,999 plain ones and the last, 4,000 in all, stay
  // behind as text.
  const struct {
    std::size_t parts, parsed;
    std::string epilogue;
  } cases[] = {
      {999, 999, "epilogue\n"},
      {1'000, 1'000, "epilogue\n"},
      {1'001, 1'000, "--b\n\nlast\n--b--\nepilogue\n"},
      {5'000, 1'000, Repeat("--b\n\npart\n", 3'999) + "--b\n\nlast\n--b--\nepilogue\n"},
  };
  for (const auto& [parts, parsed, epilogue] : cases) {
    const ScopedTrace trace;
    const std::string text =
        kMultipart + Repeat("--b\n\npart\n", parts - 1) + "--b\n\nlast\n--b--\nepilogue\n";
    const Message message(text, BoundaryBreak::Keep);
    EXPECT_EQ(message.GetParts().size(), parsed) << parts;
    EXPECT_EQ(message.GetParts().back().GetBody(), parsed == parts ? "last\n" : "part\n") << parts;
    EXPECT_EQ(message.GetEpilogue(), epilogue) << parts;
    // The bool compares as 0 or 1: the notice must appear exactly once when parts are left out and
    // not at all otherwise.
    EXPECT_EQ(Ree::Count(trace.Read(), Regex("more than 1000 parts")), parsed < parts) << parts;
    EXPECT_EQ(message.IsWhole(), parsed == parts) << parts;
  }
}

TEST(Multipart, BoundsThePartsOfAllLevelsTogether) {
  const std::string smallText = Nested(9, 3);
  const Message small(smallText, BoundaryBreak::Keep);
  EXPECT_EQ(CountParts(small), 9u + 81 + 729);
  EXPECT_EQ(small.GetEpilogue(), "after b3\n");
  EXPECT_TRUE(small.IsWhole());

  // Each part of the message holds 1 + 20 * 21 entities, so the bound falls in the third, in the
  // ninth leaf of its eighth part.
  const std::string largeText = Nested(20, 3);
  // Two parts use 2 * 421 = 842 of the 1,000. The third takes one more, and seven of its parts
  // take 7 * 21 = 147, which makes 990. The eighth and nine of its leaves use up the last ten.
  const Message large(largeText, BoundaryBreak::Keep);
  EXPECT_EQ(CountParts(large), 1'000u);
  EXPECT_FALSE(large.IsWhole());
  ASSERT_EQ(large.GetParts().size(), 3u);
  const Entity& third = large.GetParts()[2];
  ASSERT_EQ(third.GetParts().size(), 8u);
  const Entity& last = third.GetParts()[7];
  EXPECT_EQ(last.GetParts().size(), 9u);
  // At each cut level the siblings that were not parsed, 20 - 9 = 11 here, then 12 and 17, stay in
  // the epilogue with their closing line.
  EXPECT_EQ(last.GetEpilogue(), Repeat("--b1\n\nleaf\n", 11) + "--b1--\nafter b1\n");
  EXPECT_EQ(third.GetEpilogue(), Repeat("--b2\n" + Nested(20, 1), 12) + "--b2--\nafter b2\n");
  EXPECT_EQ(large.GetEpilogue(), Repeat("--b3\n" + Nested(20, 2), 17) + "--b3--\nafter b3\n");

  // The thousandth part is a multipart without its boundary: its one part lies past the bound.
  const std::string brokenText = kMultipart + Repeat("--b\n\nx\n", 999) +
                                 "--b\nContent-Type: multipart/mixed\n\nno boundary\n--b\n\nx\n";
  const Message broken(brokenText, BoundaryBreak::Keep);
  EXPECT_EQ(CountParts(broken), 1'000u);
  EXPECT_FALSE(broken.IsWhole());
  // Its body would normally become a single part, but that would be entity 1,001, so the text goes
  // to its epilogue instead.
  EXPECT_THAT(broken.GetParts().back().GetParts(), IsEmpty());
  EXPECT_EQ(broken.GetParts().back().GetEpilogue(), "no boundary\n");
  EXPECT_EQ(broken.GetEpilogue(), "--b\n\nx\n");
}

TEST(Multipart, HostileShapesTakeLinearTime) {
  // Only the first thousand parts are built, and the remaining 199,000 have to be passed over
  // without repeated scanning.
  const std::string manyParts = kMultipart + Repeat("--b\nA: 1\n\nx\n", 200'000);
  // Comments nested 200,000 deep must not cost stack. The million-hyphen boundary shares a
  // beginning with each of the "---" lines but matches none, so comparing must stop at the end of
  // a line, and the body is one part.
  const std::string longBoundary = "Content-Type: multipart/x; " + Repeat("(", 200'000) +
                                   Repeat(")", 200'000) + "boundary=" + Repeat("-", 1'000'000) +
                                   "\n\n" + Repeat("---\n", 500'000);
  RunOnSmallStack([&] {
    EXPECT_EQ(Message(manyParts, BoundaryBreak::Keep).GetParts().size(), 1'000u);
    EXPECT_EQ(Message(longBoundary, BoundaryBreak::Keep).GetParts().size(), 1u);
  });
}

}  // namespace
}  // namespace ZazeDovo::Engine::Mime
