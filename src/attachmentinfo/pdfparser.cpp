/*
 * Decodes the whole document, surveys it line by line in a single pass, and writes the counts, the
 * digest and the version before the generic facts. The PDF structure is not interpreted: objects
 * and images are recognized by the look of a single line. The digest covers only early lines that
 * pass the filters, whereas the counts take in later lines too.
 */
#include "attachmentinfo/pdfparser.h"

#include <algorithm>
#include <array>

#include "common/ascii.h"
#include "common/numeric.h"
#include "common/sha1.h"

namespace ZazeDovo::Engine::AttachmentInfo {
namespace {

constexpr std::size_t kFuzzyLineCount = 70;
constexpr std::size_t kMinimumSizeForVersion = 15;
constexpr std::array<std::string_view, 4> kGeometryNames = {"/Height", "/Width", "/MediaBox",
                                                            "/CropBox"};

// What the pass over the lines collects. `fuzzyText` joins the kept lines without a separator.
struct Survey {
  std::size_t objects = 0;
  std::size_t images = 0;
  std::string fuzzyText;
};

constexpr auto IsLineEnd = [](char c) { return c == '\r' || c == '\n'; };

bool IsPageGeometry(std::string_view line) {
  return std::ranges::any_of(kGeometryNames, [&](auto name) { return line.starts_with(name); });
}

// Such as "612 0 0 792 0 0 cm".
bool IsPlacementMatrix(std::string_view line) {
  // Each TakeWhile removes what it matched, so the operands are consumed in turn. Signs and
  // decimal points are not accepted: "0.5 0 0 1 0 0 cm" fails at the point. A space after "cm"
  // fails too.
  for (int operand = 0; operand < 6; ++operand) {
    if (Ascii::TakeWhile(line, Ascii::IsDigit).empty() ||
        Ascii::TakeWhile(line, Ascii::IsSpace).empty())
      return false;
  }
  return line == "cm";
}

bool HasHighByte(std::string_view line) {
  // The BYTE parameter matters: where char is signed, no char would ever reach 0x80.
  return std::ranges::any_of(line, [](BYTE byte) { return byte >= 0x80; });
}

// Such as "12 0 obj", with single spaces.
bool IsObjectHeader(std::string_view line) {
  for (int number = 0; number < 2; ++number) {
    if (Ascii::TakeWhile(line, Ascii::IsDigit).empty() || !line.starts_with(' ')) return false;
    line.remove_prefix(1);
  }
  // Text may follow on the same line, as in "12 0 obj<<".
  return line.starts_with("obj");
}

// Only an object that ends on the line of its subtype counts; rules are tuned to that.
bool IsImageObject(std::string_view line) {
  return line.find("endobj") != std::string_view::npos &&
         line.find("/Subtype/Image") != std::string_view::npos;
}

// Keeps a line out of the digest only; it can still count as an object or an image.
bool VariesBetweenCopies(std::string_view line) {
  return IsPageGeometry(line) || IsPlacementMatrix(line) || HasHighByte(line);
}

Survey SurveyLines(std::string_view document) {
  Survey survey;
  for (std::size_t index = 0; !document.empty(); ++index) {
    const std::string_view line = Ascii::TakeWhile(document, [](char c) { return !IsLineEnd(c); });
    // Takes a whole run of line ends, so a CR LF pair or blank lines between two lines use up no
    // index.
    Ascii::TakeWhile(document, IsLineEnd);
    // A skipped line still uses up its index: the digest draws on the first 70 lines, not on 70
    // kept ones.
    if (line.starts_with("%%")) continue;
    if (index < kFuzzyLineCount && !VariesBetweenCopies(line)) {
      survey.fuzzyText += Ascii::TrimRight(line);
    }
    if (IsObjectHeader(line)) ++survey.objects;
    if (IsImageObject(line)) ++survey.images;
  }
  return survey;
}

double GetImagePercentage(const Survey& survey) {
  // Avoids dividing by zero. With 12 objects, 3 images give 25; image lines need no object header,
  // so the result can exceed 100.
  if (survey.objects == 0) return 0;
  return static_cast<double>(survey.images) * 100 / static_cast<double>(survey.objects);
}

// A document that begins with "%PDF-1.4" gives "1.4". Only one digit is taken after the point, and
// the size check keeps the three indexed characters within the text.
std::optional<std::string_view> FindVersion(std::string_view document) {
  constexpr std::string_view kPrefix = "%PDF-";
  if (document.size() < kMinimumSizeForVersion || !document.starts_with(kPrefix)) return {};
  const std::string_view version = document.substr(kPrefix.size(), 3);
  if (!Ascii::IsDigit(version[0]) || version[1] != '.' || !Ascii::IsDigit(version[2])) return {};
  return version;
}

}  // namespace

bool PdfParser::IsValid(AttachmentData& data) const { return StartsWith(data, "%PDF"); }

void PdfParser::Parse(AttachmentData& data, VariantMap& info) const {
  if (!IsValid(data)) Raise(VORN_E_INVALID_ARGUMENT);
  const std::string_view document = data.EnsureAll();
  const Survey survey = SurveyLines(document);

  SetNumber(info, "obj-count", survey.objects);
  SetNumber(info, "img-count", survey.images);
  SetString(info, "fuzzy-sha1", Sha1(survey.fuzzyText).GetHex());
  SetString(info, "img-ratio", FormatFixed(GetImagePercentage(survey), 2));
  if (const auto version = FindVersion(document)) SetString(info, "pdf-version", *version);
  Parser::Parse(data, info);
}

}  // namespace ZazeDovo::Engine::AttachmentInfo
