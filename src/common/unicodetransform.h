#pragma once

#include <string>

#include "common/types.h"

namespace ZazeDovo::Engine::Common::Util {

enum class QzUnicodeEncodingType { UTF8, UTF16, UTF32 };

// Converts a zero-terminated text, which it borrows, between the Unicode encodings. It is lenient:
// overlong forms, surrogates and values up to 0x1FFFFF pass. Malformed input raises
// VORN_E_MALFORMED_UTF8 or _UTF16, and a value too large for the target VORN_E_CODE_POINT_RANGE.
class UnicodeTransform final {
 public:
  UnicodeTransform(const void* text, QzUnicodeEncodingType encoding);

  // Sets `size` to the number of code units. Unless `output` is null, writes them and a zero.
  void Encode(QzUnicodeEncodingType target, void* output, size_max_t& size) const;

  // A decoded zero ends the result.
  static std::string Utf32ToUtf8(const wchar_t* text);
  static std::wstring Utf8ToUtf32(const char* text);

  // Like Utf8ToUtf32, but a malformed sequence ends the result too.
  static std::wstring Utf8PrefixToUtf32(const char* text);

  // Both append to `out`.
  static void CodepointToUTF8(DWORD codePoint, std::string& out);
  static void CodepointToUTF16(DWORD codePoint, std::u16string& out);

 private:
  void Decode(std::wstring& codePoints) const;

  const void* m_text;
  QzUnicodeEncodingType m_encoding;
};

}  // namespace ZazeDovo::Engine::Common::Util

namespace ZazeDovo::Engine {
using Common::Util::UnicodeTransform;
}
