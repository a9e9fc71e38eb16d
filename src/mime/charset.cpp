#include "mime/charset.h"

#include <iconv.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>

#include "common/ascii.h"
#include "common/autoptr.h"
#include "common/bytes.h"
#include "common/numeric.h"
#include "common/unicodetransform.h"
#include "mime/syntax.h"

namespace ZazeDovo::Engine::Mime {
namespace {

constexpr char kUnconvertible = '?';

// Opening a converter is slow and takes a process-wide lock, so the common character sets are
// converted here wherever iconv would give the same.
enum class Family { Other, Ascii, ExtendedAscii, Latin1, Utf8, Utf16BigEndian, Utf16LittleEndian };

constexpr Keyword<Family> kFamilies[] = {
    {"us-ascii", Family::Ascii},
    {"iso-8859-1", Family::Latin1},
    {"utf-8", Family::Utf8},
    {"utf-16be", Family::Utf16BigEndian},
    {"utf-16le", Family::Utf16LittleEndian},
    {"windows-1250", Family::ExtendedAscii},
    {"windows-1251", Family::ExtendedAscii},
    {"windows-1252", Family::ExtendedAscii},
    {"iso-8859-2", Family::ExtendedAscii},
    {"iso-8859-15", Family::ExtendedAscii},
    {"koi8-r", Family::ExtendedAscii},
    {"big5", Family::ExtendedAscii},
    {"euc-kr", Family::ExtendedAscii},
    {"gb2312", Family::ExtendedAscii},
    {"gbk", Family::ExtendedAscii},
};

// Looks at eight bytes at a time: most mail is nearly all ASCII.
std::size_t SkipAscii(std::string_view text, std::size_t from) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  while (text.size() - from >= sizeof(kHighBits) &&
         (ReadLittleEndian<std::uint64_t>(text, from) & kHighBits) == 0) {
    from += sizeof(kHighBits);
  }
  return Ascii::SkipWhile(text, from, [](BYTE byte) { return byte < 0x80; });
}

// Copies ASCII, and has `append` convert each other byte.
template <class Append>
std::string ConvertHighBytes(std::string_view text, Append append) {
  std::string utf8;
  utf8.reserve(text.size());
  for (std::size_t from = 0; from < text.size();) {
    const std::size_t end = SkipAscii(text, from);
    utf8 += Between(text, from, end);
    if (end < text.size()) append(static_cast<BYTE>(text[end]), utf8);
    from = end + 1;
  }
  return utf8;
}

std::string FromAscii(std::string_view text) {
  return ConvertHighBytes(text, [](BYTE, std::string& utf8) { utf8 += kUnconvertible; });
}

bool IsSurrogate(DWORD unit) { return unit >= 0xD800 && unit <= 0xDFFF; }
bool IsLowSurrogate(DWORD unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

std::string FromUtf16(std::string_view text, WORD (*readUnit)(std::string_view, std::size_t)) {
  std::string utf8;
  while (!text.empty()) {
    if (text.size() >= 2 && !IsSurrogate(readUnit(text, 0))) {
      UnicodeTransform::CodepointToUTF8(readUnit(text, 0), utf8);
      text.remove_prefix(2);
    } else if (text.size() >= 4 && !IsLowSurrogate(readUnit(text, 0)) &&
               IsLowSurrogate(readUnit(text, 2))) {
      const DWORD offset = (readUnit(text, 0) & 0x3FF) << 10 | (readUnit(text, 2) & 0x3FF);
      UnicodeTransform::CodepointToUTF8(0x10000 + offset, utf8);
      text.remove_prefix(4);
    } else {
      utf8 += kUnconvertible;
      text.remove_prefix(1);
    }
  }
  return utf8;
}

// The length of the well-formed sequence of two to four bytes with which `text` begins, or 0.
std::size_t Utf8SequenceLength(std::string_view text) {
  constexpr DWORD kLeastCodePoint[] = {0, 0, 0x80, 0x800, 0x10000};
  const BYTE lead = text.front();
  const std::size_t length = std::countl_one(lead);
  if (length < 2 || length > 4 || length > text.size()) return 0;
  DWORD codePoint = lead & (0x7F >> length);
  for (const BYTE byte : Between(text, 1, length)) {
    if (std::countl_one(byte) != 1) return 0;
    codePoint = codePoint << 6 | (byte & 0x3F);
  }
  const bool isValid =
      codePoint >= kLeastCodePoint[length] && codePoint <= 0x10FFFF && !IsSurrogate(codePoint);
  return isValid ? length : 0;
}

bool IsUtf8(std::string_view text) {
  for (std::size_t at = SkipAscii(text, 0); at < text.size(); at = SkipAscii(text, at)) {
    const std::size_t length = Utf8SequenceLength(text.substr(at));
    if (length == 0) return false;
    at += length;
  }
  return true;
}

using Descriptor = SimpleAutoPtr<void, iconv_close>;

// iconv overlooks case and odd characters, so one name has countless spellings.
std::string LettersAndDigits(std::string_view charset) {
  std::string name = Ascii::ToLower(charset);
  std::erase_if(name, [](char c) { return !Ascii::IsAlnum(c); });
  return name;
}

// Null for an unknown name.
Descriptor Open(std::string_view charset) {
  // iconv reads what follows a slash as options, takes a name of which nothing is left for the
  // locale's character set, and may copy the name to the stack.
  constexpr std::size_t kLongestName = 255;
  if (charset.size() > kLongestName || charset.find('/') != std::string_view::npos ||
      LettersAndDigits(charset).empty()) {
    return nullptr;
  }
  iconv_t descriptor = iconv_open("UTF-8", std::string(charset).c_str());
  return Descriptor(reinterpret_cast<std::intptr_t>(descriptor) == -1 ? nullptr : descriptor);
}

// Converts a stretch off the front of `text`, and tells whether a bad byte ended it. The stretch
// is short because iconv converts far ahead of a bad byte, and does so again after each one.
bool ConvertStretch(iconv_t descriptor, std::string_view& text, std::string& utf8) {
  constexpr std::size_t kStretch = 256;
  char buffer[16 * kStretch];
  char* in = const_cast<char*>(text.data());
  char* out = buffer;
  std::size_t inLeft = std::min(text.size(), kStretch);
  std::size_t outLeft = sizeof(buffer);
  const bool failed =
      iconv(descriptor, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1);
  const bool isBad = (failed && errno == EILSEQ) || in == text.data();
  text.remove_prefix(in - text.data());
  utf8.append(buffer, out);
  return isBad;
}

// Some converters hold a letter back in case an accent follows.
void Flush(iconv_t descriptor, std::string& utf8) {
  char buffer[64];
  char* out = buffer;
  std::size_t outLeft = sizeof(buffer);
  iconv(descriptor, nullptr, nullptr, &out, &outLeft);
  utf8.append(buffer, out);
}

std::string ConvertWith(iconv_t descriptor, std::string_view text) {
  std::string utf8;
  utf8.reserve(text.size());
  while (!text.empty()) {
    if (!ConvertStretch(descriptor, text, utf8)) continue;
    utf8 += kUnconvertible;
    if (!text.empty()) text.remove_prefix(1);
  }
  Flush(descriptor, utf8);
  return utf8;
}

}  // namespace

std::string CharsetConverter::ToUtf8(std::string_view text, std::string_view charset) {
  if (Narrow<std::int32_t>(text.size()) == 0) return {};
  charset = Ascii::UpToNul(charset);
  const Family family = LookUp(kFamilies, charset, Family::Other);
  switch (family) {
    case Family::Ascii:
      return FromAscii(text);
    case Family::Latin1:
      return ConvertHighBytes(text, UnicodeTransform::CodepointToUTF8);
    case Family::Utf16BigEndian:
      return FromUtf16(text, ReadBigEndian<WORD>);
    case Family::Utf16LittleEndian:
      return FromUtf16(text, ReadLittleEndian<WORD>);
    case Family::ExtendedAscii:
      if (SkipAscii(text, 0) == text.size()) return std::string(text);
      break;
    case Family::Utf8:
      if (IsUtf8(text)) return std::string(text);
      break;
    case Family::Other:
      break;
  }
  Descriptor descriptor = Open(charset);
  if (!descriptor) return family == Family::Utf8 ? std::string(text) : FromAscii(text);
  std::string utf8 = ConvertWith(descriptor.get(), text);
  m_keptLoaded.try_emplace(LettersAndDigits(charset), std::move(descriptor));
  return utf8;
}

}  // namespace ZazeDovo::Engine::Mime
