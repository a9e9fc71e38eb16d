/*
 * Reads the fields that describe an entity's content, as views of their text. TokenReader holds
 * the unread rest and shortens it with each token. The MediaType constructor uses it to split type
 * and subtype from the parameters, which stay unparsed until GetParameter reads them, anew at each
 * call. Keyword tables turn names into enum values: an empty field matches the empty word, and an
 * unknown one gives Other.
 */
#include "mime/mediatype.h"

#include "common/ascii.h"
#include "mime/syntax.h"

namespace ZazeDovo::Engine::Mime {
namespace {

constexpr Keyword<MediaType::Type> kTypes[] = {
    {"", MediaType::Type::None},           {"text", MediaType::Type::Text},
    {"image", MediaType::Type::Image},     {"audio", MediaType::Type::Audio},
    {"video", MediaType::Type::Video},     {"application", MediaType::Type::Application},
    {"message", MediaType::Type::Message}, {"multipart", MediaType::Type::Multipart},
    {"model", MediaType::Type::Model},
};

constexpr Keyword<TransferEncodingType> kTransferEncodings[] = {
    {"", TransferEncodingType::None},
    {"7bit", TransferEncodingType::SevenBit},
    {"8bit", TransferEncodingType::EightBit},
    {"quoted-printable", TransferEncodingType::QuotedPrintable},
    {"base64", TransferEncodingType::Base64},
    {"binary", TransferEncodingType::Binary},
};

constexpr Keyword<DispositionType> kDispositions[] = {
    {"", DispositionType::None},
    {"inline", DispositionType::Inline},
    {"attachment", DispositionType::Attachment},
};

// Takes tokens off a field's text, passing over the white space and comments ahead of each.
class TokenReader final {
 public:
  explicit TokenReader(std::string_view text) : m_rest(text) {}

  std::string_view GetRest() const { return m_rest; }

  // Also a failed call moves past white space and comments, but not past any part of a token.
  bool Take(char separator) {
    if (!IsAt(separator)) return false;
    m_rest.remove_prefix(1);
    return true;
  }

  // Ends at white space, at a semicolon or at one of `stops`.
  std::string_view TakeToken(std::string_view stops) {
    // If a semicolon or a stop comes next, the token is empty and that byte stays in the rest.
    SkipToToken();
    return Ascii::TakeWhile(m_rest, [stops](char c) {
      return !Ascii::IsSpace(c) && c != ';' && stops.find(c) == std::string_view::npos;
    });
  }

  // A quoted string without its quotes, or else a token.
  std::string_view TakeWord(std::string_view stops) {
    if (!IsAt('"')) return TakeToken(stops);
    // IsAt has already moved the rest to the quote, so the enclosure starts at 0.
    const Enclosure quoted = ReadEnclosure(m_rest, 0);
    m_rest.remove_prefix(quoted.end);
    return quoted.content;
  }

 private:
  void SkipToToken() { m_rest.remove_prefix(SkipSpaceAndComments(m_rest, 0)); }

  bool IsAt(char c) {
    SkipToToken();
    return m_rest.starts_with(c);
  }

  std::string_view m_rest;
};

}  // namespace

MediaType::MediaType(std::string_view text) : m_text(text) {
  TokenReader reader(text);
  // "text/plain(note); charset=x" gives "text", "plain" and the rest "(note); charset=x". Without
  // "(" among the stops, the comment would join the subtype.
  m_typeName = reader.TakeToken("(/");
  if (reader.Take('/')) m_subtype = reader.TakeToken("(");
  m_parameters = reader.GetRest();
}

MediaType::Type MediaType::GetType() const { return LookUp(kTypes, m_typeName, Type::Other); }

std::string_view MediaType::GetParameter(std::string_view name) const {
  // Senders forget semicolons, so none is required.
  for (TokenReader reader(m_parameters); !reader.GetRest().empty();) {
    if (reader.Take(';')) continue;
    // An "=" with no attribute before it gives an empty word here and is taken below. So each
    // round uses up at least one byte, and the loop ends.
    const std::string_view attribute = reader.TakeWord("(=");
    // A word without "=" is dropped: in "foo charset=x", the search goes on at "charset".
    if (!reader.Take('=')) continue;
    // With no stops, an unquoted value runs to white space or a semicolon: "a=b=c(d)" yields
    // "b=c(d)".
    const std::string_view value = reader.TakeWord("");
    if (Ascii::EqualsIgnoreCase(attribute, name)) return value;
  }
  return "";
}

TransferEncodingType ParseTransferEncoding(std::string_view text) {
  // The whole trimmed field has to be the keyword, as no token is cut out here.
  return LookUp(kTransferEncodings, Ascii::Trim(text), TransferEncodingType::Other);
}

DispositionType ParseDisposition(std::string_view text) {
  // Parameters are ignored: "attachment; filename=a" gives Attachment.
  return LookUp(kDispositions, TokenReader(text).TakeToken("("), DispositionType::Other);
}

}  // namespace ZazeDovo::Engine::Mime
