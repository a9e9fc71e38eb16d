#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mime/mediatype.h"

namespace ZazeDovo::Engine::Mime {

// How a field's text is structured, which follows from its name.
enum class FieldKind { Plain, Text, MailboxList, AddressList };

struct Field {
  // Before the first colon, without trailing blanks.
  std::string_view name;
  // After the colon less one space, with its folds, without its last line break.
  std::string_view text;

  FieldKind GetKind() const;
};

// The header block of an entity. It stores no fields: each request reads the block again.
class Headers final {
 public:
  Headers() = default;

  // Takes the header lines and continuation lines with which `text` begins.
  explicit Headers(std::string_view text);

  // The lines with their line ends, without the empty line after them.
  std::string_view GetText() const { return m_text; }

  // In message order.
  std::vector<Field> GetFields() const;

  // The text of the first field of that name, in any letter case.
  std::optional<std::string_view> Find(std::string_view name) const;

  // The same; an absent field reads as empty, here and below.
  std::string_view Get(std::string_view name) const { return Find(name).value_or(""); }

  MediaType GetContentType() const;
  TransferEncodingType GetTransferEncoding() const;
  DispositionType GetDisposition() const;

 private:
  std::string_view m_text = "";
};

}  // namespace ZazeDovo::Engine::Mime
