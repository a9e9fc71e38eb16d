/*
 * Converts zero-terminated text between the three encodings by way of a std::wstring with one code
 * point in each element. DecodeUnits fills that string through the NextCodePoint overload for its
 * unit type, EncodeUnits passes each element to a CodepointTo function, and Deliver copies the
 * result out and reports its length. UTF-32 output skips EncodeUnits, so no range check applies to
 * it.
 */
#include "common/unicodetransform.h"

#include <bit>
#include <cstring>

#include "common/error.h"
#include "common/numeric.h"

namespace ZazeDovo::Engine::Common::Util {
namespace {

// An element must hold a whole code point, and UTF-32 text is read as wchar_t; a 16-bit wchar_t
// stops the build here.
static_assert(sizeof(wchar_t) == sizeof(DWORD));

constexpr DWORD kHighSurrogates = 0xD800;
constexpr DWORD kLowSurrogates = 0xDC00;
constexpr DWORD kSurrogateCount = 0x400;
constexpr DWORD kSupplementaryPlanes = 0x10000;

// Each form reads the code point at `text` and moves past it.
DWORD NextCodePoint(const BYTE*& text) {
  const BYTE lead = *text++;
  // The leading one bits give the sequence length: 0xE2 has three. A single one marks a
  // continuation byte, which cannot lead. E2 82 AC yields 2, then 0x82, then 0x20AC.
  const int length = std::countl_one(lead);
  if (length == 0) return lead;
  if (length == 1 || length > 4) Raise(VORN_E_MALFORMED_UTF8);
  DWORD codePoint = lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    // The terminating zero has no leading ones, so a sequence cut short raises before the pointer
    // passes the end.
    if (std::countl_one(*text) != 1) Raise(VORN_E_MALFORMED_UTF8);
    codePoint = codePoint << 6 | (*text++ & 0x3F);
  }
  return codePoint;
}

DWORD NextCodePoint(const char16_t*& text) {
  const DWORD unit = *text++;
  // Unsigned subtraction wraps below the range, so one comparison tests both ends. A lone low
  // surrogate is returned as it stands.
  const DWORD high = unit - kHighSurrogates;
  if (high >= kSurrogateCount) return unit;
  const DWORD low = *text++ - kLowSurrogates;
  if (low >= kSurrogateCount) Raise(VORN_E_MALFORMED_UTF16);
  return kSupplementaryPlanes + high * kSurrogateCount + low;
}

DWORD NextCodePoint(const wchar_t*& text) { return static_cast<DWORD>(*text++); }

template <class Unit>
void DecodeUnits(const void* text, std::wstring& codePoints) {
  // Only a raw zero unit ends the loop. The overlong C0 80 decodes to zero and is appended, hence
  // CutAtZero.
  for (const auto* unit = static_cast<const Unit*>(text); *unit != 0;) {
    codePoints += static_cast<wchar_t>(NextCodePoint(unit));
  }
}

template <class Text>
Text EncodeUnits(std::wstring_view codePoints, void (*append)(DWORD, Text&)) {
  Text text;
  for (const wchar_t codePoint : codePoints) append(static_cast<DWORD>(codePoint), text);
  return text;
}

template <class Text>
size_max_t Deliver(const Text& text, void* output) {
  if (output) std::memcpy(output, text.c_str(), (text.size() + 1) * sizeof(text[0]));
  return Narrow<size_max_t>(text.size());
}

std::wstring CutAtZero(const std::wstring& text) { return text.substr(0, text.find(L'\0')); }

}  // namespace

UnicodeTransform::UnicodeTransform(const void* text, QzUnicodeEncodingType encoding)
    : m_text(VerifyPointer(text)), m_encoding(encoding) {
  if (encoding < QzUnicodeEncodingType::UTF8 || encoding > QzUnicodeEncodingType::UTF32) {
    Raise(VORN_E_INVALID_ARGUMENT);
  }
}

void UnicodeTransform::Decode(std::wstring& codePoints) const {
  // The constructor has ruled out other values, so no default is needed.
  switch (m_encoding) {
    case QzUnicodeEncodingType::UTF8:
      return DecodeUnits<BYTE>(m_text, codePoints);
    case QzUnicodeEncodingType::UTF16:
      return DecodeUnits<char16_t>(m_text, codePoints);
    case QzUnicodeEncodingType::UTF32:
      return DecodeUnits<wchar_t>(m_text, codePoints);
  }
}

void UnicodeTransform::Encode(QzUnicodeEncodingType target, void* output, size_max_t& size) const {
  std::wstring codePoints;
  Decode(codePoints);
  switch (target) {
    case QzUnicodeEncodingType::UTF8:
      size = Deliver(EncodeUnits(codePoints, CodepointToUTF8), output);
      return;
    case QzUnicodeEncodingType::UTF16:
      size = Deliver(EncodeUnits(codePoints, CodepointToUTF16), output);
      return;
    case QzUnicodeEncodingType::UTF32:
      size = Deliver(codePoints, output);
      return;
  }
  Raise(VORN_E_INVALID_ARGUMENT);
}

std::string UnicodeTransform::Utf32ToUtf8(const wchar_t* text) {
  return EncodeUnits(VerifyPointer(text), CodepointToUTF8);
}

std::wstring UnicodeTransform::Utf8ToUtf32(const char* text) {
  std::wstring codePoints;
  DecodeUnits<BYTE>(VerifyPointer(text), codePoints);
  return CutAtZero(codePoints);
}

std::wstring UnicodeTransform::Utf8PrefixToUtf32(const char* text) {
  // Checked outside the try block, so that the handler cannot swallow the error for a null
  // pointer.
  VerifyPointer(text);
  std::wstring codePoints;
  try {
    DecodeUnits<BYTE>(text, codePoints);
  } catch (const VornResultException&) {
    // What came before the malformed sequence is the result.
  }
  return CutAtZero(codePoints);
}

void UnicodeTransform::CodepointToUTF8(DWORD codePoint, std::string& out) {
  if (codePoint > 0x1FFFFF) Raise(VORN_E_CODE_POINT_RANGE);
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
    return;
  }
  int continuations = codePoint < 0x800 ? 1 : codePoint < kSupplementaryPlanes ? 2 : 3;
  // The cast to char keeps the low byte: for two continuations 0x3FE0 gives 0xE0, and 0x20AC
  // becomes E2 82 AC.
  const DWORD leadMarker = 0xFF80 >> continuations;
  out += static_cast<char>(leadMarker | codePoint >> (6 * continuations));
  while (continuations-- > 0) {
    out += static_cast<char>(0x80 | (codePoint >> (6 * continuations) & 0x3F));
  }
}

void UnicodeTransform::CodepointToUTF16(DWORD codePoint, std::u16string& out) {
  if (codePoint > 0x10FFFF) Raise(VORN_E_CODE_POINT_RANGE);
  if (codePoint < kSupplementaryPlanes) {
    out += static_cast<char16_t>(codePoint);
    return;
  }
  // At most 0xFFFFF, so both halves stay below 0x400: 0x1F600 leaves 0xF600, which gives D83D
  // DE00.
  const DWORD offset = codePoint - kSupplementaryPlanes;
  out += static_cast<char16_t>(kHighSurrogates + offset / kSurrogateCount);
  out += static_cast<char16_t>(kLowSurrogates + offset % kSurrogateCount);
}

}  // namespace ZazeDovo::Engine::Common::Util
