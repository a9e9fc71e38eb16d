/*
 * Provides the facts common to all attachments and the helpers through which derived parsers fetch
 * bytes and store facts. Sizes, digest and line lengths come from the encoded text, while
 * signatures are compared with decoded bytes. Numbers are stored as texts and parsed again when
 * read. A derived parser writes its own facts first and calls Parse last, so its values take
 * precedence.
 */
#include "attachmentinfo/parser.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "common/ascii.h"
#include "common/sha1.h"

namespace ZazeDovo::Engine::AttachmentInfo {
namespace {

struct Signature {
  std::string_view bytes;
  const char* type;
};

constexpr std::array<Signature, 3> kSignatures = {{
    {"PK\x03\x04", "pkzip"},
    {"%PDF", "pdf"},
    {"\xD0\xCF\x11\xE0", "compound"},
}};

struct LineLengths {
  std::size_t longest;
  std::size_t shortest;
};

// A text of one line counts as if it were wrapped at a fixed width.
LineLengths MeasureSingleLine(std::size_t length) {
  constexpr std::size_t kWidth = 2048;
  if (length <= kWidth) return {length, length};
  // A length of 5000 gives 2048 and 904.
  return {kWidth, length % kWidth};
}

// Lengths include the line feed. The last line, which encoders leave short, is not measured.
LineLengths MeasureLines(std::string_view raw) {
  std::string_view rest = Ascii::TrimRight(raw, [](char c) { return c == '\n'; });
  // No line is longer than the whole text, so the first one measured replaces this `shortest`. A
  // `longest` of 0 means that no line has been measured.
  LineLengths lengths{0, raw.size()};
  // For "ab\nabcd\nx\n" the lengths are 3 and 5; "x" has no line feed left after the trimming and
  // ends the loop.
  for (auto end = rest.find('\n'); end != std::string_view::npos; end = rest.find('\n')) {
    const std::size_t length = end + 1;
    lengths = {std::max(lengths.longest, length), std::min(lengths.shortest, length)};
    rest.remove_prefix(length);
  }
  return lengths.longest > 0 ? lengths : MeasureSingleLine(raw.size());
}

}  // namespace

void Parser::Parse(AttachmentData& data, VariantMap& info) const {
  PopulateSizeInfo(info, data.GetRaw());
  PopulateLineInfo(info, data.GetRaw());
  // A type that is already known also spares the sniffing, which may decode more and raise.
  if (!FindValue(info, "att-type")) SetString(info, "att-type", SniffType(data));
}

void Parser::SetString(VariantMap& info, const char* key, std::string_view value) {
  info.try_emplace(key, QzString::Copy(value));
}

void Parser::SetNumber(VariantMap& info, const char* key, std::uint64_t value) {
  SetString(info, key, std::to_string(value));
}

// Only a missing key gives nullopt. A text that does not begin with a digit, or whose number
// overflows, gives 0, because from_chars then leaves `number` as it was.
std::optional<std::uint64_t> Parser::GetNumber(const VariantMap& info, const char* key) {
  const Variant* value = FindValue(info, key);
  if (!value) return std::nullopt;
  const std::string_view text = value->Get<QzString>();
  std::uint64_t number = 0;
  std::from_chars(text.data(), text.data() + text.size(), number);
  return number;
}

// An attachment shorter than the signature does not match, and raises nothing for its length.
bool Parser::StartsWith(AttachmentData& data, std::string_view signature) {
  return data.EnsureDecoded(signature.size()).starts_with(signature);
}

std::string_view Parser::GetBuffer(AttachmentData& data, std::size_t offset, std::size_t count) {
  const std::string_view decoded = data.EnsureDecoded(offset + count);
  // EnsureDecoded gives a shorter view when the attachment ends early, so the size has to be
  // checked before the cut.
  if (decoded.size() < offset + count) Raise(VORN_E_INVALID_ARGUMENT);
  return decoded.substr(offset, count);
}

// All three describe the encoded text: published hash lists hold such digests.
void Parser::PopulateSizeInfo(VariantMap& info, std::string_view raw) {
  SetNumber(info, "sz", raw.size());
  SetNumber(info, "raw-len", raw.size());
  SetString(info, "chk", Sha1(raw).GetHex());
}

void Parser::PopulateLineInfo(VariantMap& info, std::string_view raw) {
  const auto [longest, shortest] = MeasureLines(raw);
  SetNumber(info, "maxll", longest);
  SetNumber(info, "minll", shortest);
  SetString(info, "lines", longest == shortest ? "regular" : "irregular");
}

const char* Parser::SniffType(AttachmentData& data) {
  for (const auto& [bytes, type] : kSignatures) {
    if (StartsWith(data, bytes)) return type;
  }
  return "unknown";
}

}  // namespace ZazeDovo::Engine::AttachmentInfo
