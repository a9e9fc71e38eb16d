/*
 * Feeds small hand-made files to the attachment parsers and compares the facts they report, the
 * result code and the number of bytes they had decoded. Builders put JPEG, GIF and PNG headers
 * together, and Parse turns them into quoted-printable text and passes it to ParseRaw, which runs
 * the parser. Facts such as the size, the line lengths and the checksum describe that encoded
 * text, not the file inside it. The PDF parser is also compared with a plain regex survey of
 * generated documents.
 */
#include <map>
#include <random>

#include "attachmentinfo/gifparser.h"
#include "attachmentinfo/jpegparser.h"
#include "attachmentinfo/pdfparser.h"
#include "attachmentinfo/pngparser.h"
#include "common/sha1.h"
#include "ree/ree.h"
#include "support/testing.h"

namespace ZazeDovo::Engine::AttachmentInfo {
namespace {

using Facts = std::map<std::string, std::string>;
using testing::IsSupersetOf;
using testing::Key;

// What one parse left behind; after a failure the facts are those gathered up to that point.
struct Outcome {
  vorn_result result;
  Facts facts;
  std::size_t decodedSize;
};

Outcome ParseRaw(const Parser& parser, std::string_view quotedPrintable) {
  AttachmentData data(quotedPrintable, std::make_unique<AttachmentDecoderQP>());
  VariantMap info;
  // A braced list is evaluated from left to right, so the parse is over when the size is taken.
  // Asking for 0 bytes decodes nothing more and returns what the parser had already requested.
  Outcome outcome{ResultOf([&] { parser.Parse(data, info); }), {}, data.EnsureDecoded(0).size()};
  for (const auto& [key, value] : info) outcome.facts.emplace(key, value.Get<QzString>());
  return outcome;
}

// The raw text has three bytes for each of the file.
Outcome Parse(const Parser& parser, std::string_view file) {
  std::string raw;
  // A line feed becomes "=0A", so the encoded text is one line whatever bytes the file holds.
  for (const char byte : file) raw.append("=").append(Ascii::ToHex({&byte, 1}));
  return ParseRaw(parser, raw);
}

// Fills up with null bytes, or cuts a file that is longer than the size.
std::string Padded(std::string file, std::size_t size = 1000) {
  file.resize(size);
  return file;
}

std::string Segment(char marker, const std::string& payload) {
  // A JPEG length counts its own two bytes, high byte first: a payload of 9 gives 00 0B.
  const std::size_t length = payload.size() + 2;
  return std::string{'\xFF', marker, static_cast<char>(length >> 8), static_cast<char>(length)} +
         payload;
}

// 640 by 480.
std::string Frame(char marker, char components = 3) {
  // Precision 8, then height 0x01E0 = 480 ahead of width 0x0280 = 640, then the component count.
  // Nine bytes are the least the parser takes; a payload of 8 is among the bad lengths below.
  return Segment(marker, Padded("\x08\x01\xE0\x02\x80"s + components, 9));
}

std::string Application(char marker, const std::string& identifier) {
  // Twelve bytes are the least the parser takes for such a segment; 11 is tested as a defect.
  return Segment(marker, Padded(identifier, 12));
}

std::string Jpeg(const std::string& segments) {
  return "\xFF\xD8" + segments + Segment('\xDA', "scan") + "data";
}

std::string Png(const std::string& widthAndHeight) {
  // Signature, chunk length 13, chunk type, two big-endian sizes and five single bytes. The type
  // "junk" shows that the parser does not check it. The 29 bytes are filled up to the 36 that it
  // decodes.
  return Padded("\x89PNG\r\n\x1A\n\0\0\0\rjunk"s + widthAndHeight + "\x10\x06\x01\x02\x03", 36);
}

// Sizes are little-endian: 40 01 is 320. The flags 0xF7 are 1 111 0 111 in binary: gct 1,
// color_res 7, sort 0, gct_size 7. The "!" is the 14th byte, which the parser needs too.
const std::string kGif = "GIF89a\x40\x01\xC8\x00\xF7\x05\x31!"s;

TEST(GenericParser, DescribesTheEncodedText) {
  // The whole set of facts is compared here. "PK=03=04" and its line break make 9 bytes; the 5 of
  // the last line count in "sz" but not in "minll".
  const Outcome zip = ParseRaw(Parser(), "PK=03=04\nrest\n");
  EXPECT_EQ(zip.facts, (Facts{{"sz", "14"},
                              {"raw-len", "14"},
                              {"chk", Sha1("PK=03=04\nrest\n").GetHex()},
                              {"maxll", "9"},
                              {"minll", "9"},
                              {"lines", "regular"},
                              {"att-type", "pkzip"}}));
  // Four bytes are enough to tell the type, so the rest stays encoded.
  EXPECT_EQ(zip.decodedSize, 4u);

  EXPECT_EQ(Parse(Parser(), "%PDF").facts["att-type"], "pdf");
  EXPECT_EQ(Parse(Parser(), "\xD0\xCF\x11\xE0").facts["att-type"], "compound");
  EXPECT_EQ(Parse(Parser(), "PK\x03").facts["att-type"], "unknown");
}

TEST(GenericParser, MeasuresAllLinesButTheLast) {
  // Longest and shortest line, line breaks included. In the third text the lines of 2 and 3 bytes
  // count and the last one does not, but a text of a single line is measured by that line. Without
  // line breaks the text is measured in pieces of 2048: 5000 leaves a rest of 904, and 4096 a rest
  // of 0.
  const std::pair<std::string, std::string_view> cases[] = {
      {"", "0 0 regular"},
      {"abc\n\n", "5 5 regular"},
      {"a\nbb\nccc\n\n", "3 2 irregular"},
      {"a\n\nb", "2 1 irregular"},
      {"\nabc", "1 1 regular"},
      {std::string(2048, 'x'), "2048 2048 regular"},
      {std::string(4096, 'x'), "2048 0 irregular"},
      {std::string(5000, 'x'), "2048 904 irregular"},
  };
  for (const auto& [raw, expected] : cases) {
    Facts facts = ParseRaw(Parser(), raw).facts;
    EXPECT_EQ(facts["maxll"] + ' ' + facts["minll"] + ' ' + facts["lines"], expected) << raw;
  }
}

TEST(JpegParser, ReadsTheSegmentsAheadOfTheScan) {
  // An identifier is reported after the marker's low four bits, so 0xEE gives 14. Only its first
  // five bytes are used, and of "A-\xE9 b" just the letters remain.
  const std::string head =
      Jpeg(Application('\xE0', "JFIF") + Application('\xE2', "ICC_PROFILE") +
           Segment('\xC4', "table") + Application('\xEE', "A-\xE9 b") + Frame('\xC0'));
  const Outcome outcome = Parse(JPEGParser(), Padded(head));
  EXPECT_EQ(outcome.result, VORN_OK);
  // "fratio" is the area times 100 over the encoded size: 307200 * 100 / 3000 = 10240.
  EXPECT_THAT(outcome.facts, IsSupersetOf(Facts{{"att-type", "image-jpeg"},
                                                {"id", "0-JFIF 2-ICC_P 14-Ab"},
                                                {"format", "Baseline"},
                                                {"precision", "8"},
                                                {"x", "640"},
                                                {"y", "480"},
                                                {"comp", "color"},
                                                {"sz", "3000"},
                                                {"area", "307200"},
                                                {"fratio", "10240"}}));
  // Decoding ends with the four bytes after the scan segment, far short of the 1000 in the file.
  EXPECT_EQ(outcome.decodedSize, head.size());
}

TEST(JpegParser, TheFirstValueOfEachFactStays) {
  const struct {
    std::string segments, key, expected;
  } cases[] = {
      {Frame('\xC3'), "format", "Lossless"},
      {Frame('\xCA') + Frame('\xC0'), "format", "Progressive, Artihmetic coding"},
      {Frame('\xCC') + Frame('\xC2'), "format", "Progressive"},
      {Frame('\xC0', 2) + Frame('\xC0', 1) + Frame('\xC0', 4), "comp", "grey"},
      {Frame('\xC0', 4), "comp", "color"},
      {Segment('\xFE', "abc") + Segment('\xFE', "later"), "comment", "ab"},
      {Segment('\xFE', "") + Segment('\xFE', "later"), "comment", ""},
      {Segment('\xFF', std::string(0x9000, 'c')), "comment", std::string(0x8FFF, 'c')},
      {"\xFF\xD9" + Frame('\xC0'), "att-type", "image-jpeg"},
  };
  for (const auto& [segments, key, expected] : cases) {
    EXPECT_THAT(Parse(JPEGParser(), Jpeg(segments)).facts, Contains(testing::Pair(key, expected)));
  }
}

TEST(JpegParser, ABadLengthEndsTheParseWithTheFactsSoFar) {
  // In turn: an application segment and a frame one byte too short, a length of 1 that does not
  // even cover its own two bytes, and two lengths that reach beyond the end of the file.
  const std::string defects[] = {
      Segment('\xE1', std::string(11, 'x')),
      Segment('\xC0', std::string(8, 'x')),
      "\xFF\xFE\x00\x01"s,
      "\xFF\xFE\xFF\xFF",
      "\xFF\xDB\xFF\xFF",
  };
  for (const std::string& defect : defects) {
    const Outcome outcome = Parse(JPEGParser(), Jpeg(Application('\xE0', "JFIF") + defect));
    EXPECT_EQ(outcome.result, VORN_E_INVALID_ARGUMENT);
    EXPECT_EQ(outcome.facts, (Facts{{"id", "0-JFIF"}}));
  }
}

TEST(GifParser, ReadsTheScreenDescriptor) {
  const Outcome outcome = Parse(GIFParser(), Padded(kGif));
  EXPECT_THAT(outcome.facts, IsSupersetOf(Facts{{"att-type", "image-gif"},
                                                {"id", "GIF89a"},
                                                {"x", "320"},
                                                {"y", "200"},
                                                {"gct", "1"},
                                                {"color_res", "7"},
                                                {"bits", "8"},
                                                {"sort", "0"},
                                                {"gct_size", "7"},
                                                {"background", "5"},
                                                {"aspect", "49"},
                                                {"fratio", "2133.33333333333"},
                                                {"iratio", "2133"}}));
  EXPECT_EQ(outcome.decodedSize, 14u);

  // The flags 0x19 are 0 001 1 001 in binary. 75 * 1 * 100 / 3000 is 2.5, which "iratio" rounds up
  // to 3.
  EXPECT_THAT(Parse(GIFParser(), Padded("GIF87a\x4B\x00\x01\x00\x19"s)).facts,
              IsSupersetOf(Facts{{"gct", "0"},
                                 {"color_res", "1"},
                                 {"sort", "1"},
                                 {"gct_size", "1"},
                                 {"fratio", "2.5"},
                                 {"iratio", "3"}}));
}

TEST(PngParser, ReadsTheFirstChunkAndDoesNotWrapTheArea) {
  // The area is 2^16 * 2^17 = 2^33, which 32 bits would wrap to 0.
  const Outcome outcome = Parse(PNGParser(), Padded(Png("\0\1\0\0\0\2\0\0"s)));
  EXPECT_THAT(outcome.facts, IsSupersetOf(Facts{{"att-type", "image-png"},
                                                {"id", "<89>PNG<0d><0a><1a><0a>"},
                                                {"x", "65536"},
                                                {"y", "131072"},
                                                {"bits", "16"},
                                                {"comp", "1"},
                                                {"filt", "2"},
                                                {"interlace", "3"},
                                                {"area", "8589934592"},
                                                {"iratio", "286331153"}}));
  EXPECT_EQ(outcome.decodedSize, 36u);

  // The largest sizes, 4294967295 each, still have a product that fits into 64 unsigned bits.
  EXPECT_THAT(
      Parse(PNGParser(), Padded(Png(std::string(8, '\xFF')))).facts,
      IsSupersetOf(Facts{{"area", "18446744065119617025"}, {"fratio", "6.14891468837321e+17"}}));
}

// Each file passed in is the shortest that parses, so a cut by a single byte must fail. The key
// "sz" stands for the generic facts, which must not appear after a failure.
TEST(ImageParsers, AHeaderCutAtAnyLengthGivesNoGenericFacts) {
  const auto expectShortest = [](const Parser& parser, std::string_view file) {
    EXPECT_EQ(Parse(parser, file).result, VORN_OK);
    for (std::size_t size = 0; size < file.size(); ++size) {
      const Outcome outcome = Parse(parser, file.substr(0, size));
      EXPECT_EQ(outcome.result, VORN_E_INVALID_ARGUMENT) << size;
      EXPECT_THAT(outcome.facts, Not(Contains(Key("sz")))) << size;
    }
  };
  expectShortest(JPEGParser(),
                 Jpeg(Application('\xE0', "JFIF") + Segment('\xFE', "note") + Frame('\xC0')));
  expectShortest(GIFParser(), kGif);
  expectShortest(PNGParser(), Png("\0\0\0\1\0\0\0\1"s));
}

TEST(PdfParser, CountsObjectsAndDigestsTheStableLines) {
  // The digest leaves out the line with high bytes, the /MediaBox line, the "cm" matrix and the
  // %%EOF line. Trailing blanks are cut, but not the \v. The third object counts as no image
  // because a blank splits "/Subtype /Image", so the ratio is 1 of 3.
  const Outcome outcome = Parse(PdfParser(),
                                "%PDF-1.10\r\n%\xE2\xE3\r1 0 obj \n/MediaBox [0 0 612 792]\n"
                                "<</Subtype/Image>>endobj\n2 0 obj\v\n1 0 0 1 5 5 cm\n"
                                "3 0 obj/Subtype /Image endobj\n%%EOF\n");
  const Sha1 digest(
      "%PDF-1.101 0 obj<</Subtype/Image>>endobj2 0 obj\v3 0 obj/Subtype /Image endobj");
  EXPECT_THAT(outcome.facts, IsSupersetOf(Facts{{"att-type", "pdf"},
                                                {"pdf-version", "1.1"},
                                                {"obj-count", "3"},
                                                {"img-count", "1"},
                                                {"img-ratio", "33.33"},
                                                {"fuzzy-sha1", digest.GetHex()}}));

  // A version needs 15 bytes of file and a dot. Without objects the ratio is "0.00" rather than a
  // division by zero.
  EXPECT_EQ(Parse(PdfParser(), Padded("%PDF-1.7", 15)).facts["pdf-version"], "1.7");
  for (const std::string& file : {Padded("%PDF-1.7", 14), Padded("%PDF-17", 15), "%PDF"s}) {
    Facts facts = Parse(PdfParser(), file).facts;
    EXPECT_THAT(facts, Not(Contains(Key("pdf-version"))));
    EXPECT_EQ(facts["img-ratio"], "0.00");
  }
  EXPECT_EQ(Parse(PdfParser(), "%PD").result, VORN_E_INVALID_ARGUMENT);
}

// Restates in patterns what PdfParser counts and digests, as a second opinion that is slower but
// easier to read.
Facts SurveyByPatterns(std::string_view document) {
  static const Regex& separator = Regex::Fixed(R"([\r\n]+)");
  static const Regex& skipped = Regex::Fixed(R"(^%%|^\s*$)");
  static const Regex& varying = Regex::Fixed(
      R"(^/(?:Height|Width|(?:Media|Crop)Box)|^\d+\s+\d+\s+\d+\s+\d+\s+\d+\s+\d+\s+cm$|[\x80-\xff])");
  static const Regex& trailing = Regex::Fixed(R"(\s+$)");
  static const Regex& object = Regex::Fixed(R"(^\d+ \d+ obj)");
  // The lookahead finds "endobj" on either side of the image entry, as long as both are on one
  // line.
  static const Regex& image = Regex::Fixed("^(?=.*endobj).*/Subtype/Image");

  PcreRefMatchesImpl lines;
  Ree::SplitRef(document, separator, lines);
  std::string fuzzy, trimmed;
  int objects = 0, images = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (Ree::Search(lines[i], skipped)) continue;
    Ree::Replace(lines[i], "", trailing, trimmed);
    // The index also counts the skipped lines, so the digest covers the first 70 lines of the
    // split and not 70 digested ones. Objects and images are counted beyond that limit.
    if (i < 70 && !Ree::Search(lines[i], varying)) fuzzy += trimmed;
    objects += Ree::Search(lines[i], object);
    images += Ree::Search(lines[i], image);
  }
  return {{"obj-count", std::to_string(objects)},
          {"img-count", std::to_string(images)},
          {"fuzzy-sha1", Sha1(fuzzy).GetHex()}};
}

TEST(PdfParser, AgreesWithThePatternsOnGeneratedDocuments) {
  // Fragments that form or nearly form the patterns when joined, such as "/Media" and "Box". Four
  // of the 24 are line breaks, which makes about 83 lines of 600 pieces, so the limit of 70 often
  // matters.
  const std::string_view pieces[] = {"\n",       "\r",
                                     "\n",       "\r\n",
                                     " ",        "\t",
                                     "\f",       "%",
                                     "%%",       "12 ",
                                     "0 ",       "obj",
                                     "cm",       "1 0\t0  1 5 ",
                                     "5 cm",     "7 0 obj",
                                     "endobj",   "/Subtype/Image",
                                     "/Width",   "/Height",
                                     "/CropBox", "/Media",
                                     "Box",      "\x80"};
  // The fixed seed gives the same documents on each run, so a failure can be repeated.
  std::mt19937 random(1);
  for (int round = 0; round < 300; ++round) {
    std::string document = "%PDF";
    for (int i = 0; i < 600; ++i) document += pieces[random() % std::size(pieces)];
    ASSERT_THAT(Parse(PdfParser(), document).facts, IsSupersetOf(SurveyByPatterns(document)))
        << document;
  }
}

TEST(PdfParser, TakesLinearTimeOnARunOfBlanks) {
  // Searching for trailing blanks anew from each blank would take some 2 * 10^12 steps here.
  // Nothing asserts the time; such a search would show as a test that hardly ends. The final "x"
  // keeps the blanks from being trailing, so the digest is that of the whole text.
  const std::string document = "%PDF" + std::string(2'000'000, ' ') + "x";
  EXPECT_EQ(ParseRaw(PdfParser(), document).facts["fuzzy-sha1"], Sha1(document).GetHex());
}

}  // namespace
}  // namespace ZazeDovo::Engine::AttachmentInfo
