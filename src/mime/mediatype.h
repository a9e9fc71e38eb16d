#pragma once

#include <string_view>

// The fields that describe an entity's content. Their keywords match in any letter case.
namespace ZazeDovo::Engine::Mime {

// The text of a Content-Type field, to which it refers.
class MediaType final {
 public:
  // None is an absent or empty type: there is no default.
  enum class Type {
    None,
    Other,
    Text,
    Image,
    Audio,
    Video,
    Application,
    Message,
    Multipart,
    Model
  };

  explicit MediaType(std::string_view text);

  std::string_view GetText() const { return m_text; }
  Type GetType() const;

  // As written.
  std::string_view GetTypeName() const { return m_typeName; }
  std::string_view GetSubtype() const { return m_subtype; }

  // The first parameter of that name, without its quotes and not decoded; empty if there is none.
  std::string_view GetParameter(std::string_view name) const;

 private:
  std::string_view m_text;
  std::string_view m_typeName;
  std::string_view m_subtype = "";
  std::string_view m_parameters;
};

enum class TransferEncodingType {
  None,
  Other,
  SevenBit,
  EightBit,
  QuotedPrintable,
  Base64,
  Binary
};
enum class DispositionType { None, Other, Inline, Attachment };

TransferEncodingType ParseTransferEncoding(std::string_view text);
DispositionType ParseDisposition(std::string_view text);

}  // namespace ZazeDovo::Engine::Mime
