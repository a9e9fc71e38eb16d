/*
 * Cuts the header block off the front of an entity and reads fields from it on demand. The
 * constructor keeps a single view that ends before the first line that cannot start a field.
 * GetFields and Find walk it with TakeField, which shortens their local copy of the view by one
 * folded field at a time. TakeField relies on the constructor's check that each field's first line
 * has a colon.
 */
#include "mime/headers.h"

#include "common/ascii.h"
#include "mime/syntax.h"

namespace ZazeDovo::Engine::Mime {
namespace {

constexpr Keyword<FieldKind> kFieldKinds[] = {
    {"Subject", FieldKind::Text},
    {"From", FieldKind::MailboxList},
    {"Resent-From", FieldKind::MailboxList},
    {"To", FieldKind::AddressList},
    {"Cc", FieldKind::AddressList},
    {"Bcc", FieldKind::AddressList},
    {"Reply-To", FieldKind::AddressList},
    {"Resent-To", FieldKind::AddressList},
    {"Resent-Cc", FieldKind::AddressList},
    {"Resent-Bcc", FieldKind::AddressList},
    {"Resent-Reply-To", FieldKind::AddressList},
};

// Any name will do, so that a mailbox file's "From " line with its time hides no headers.
bool IsHeaderLine(std::string_view line) {
  // An empty line has no colon and so ends the block. A leading blank can be met only on the very
  // first line, because later ones are taken as continuations.
  const std::size_t colon = line.find(':');
  return colon != std::string_view::npos && colon > 0 && !Ascii::IsBlank(line.front());
}

// The line at `start` and its continuation lines.
std::string_view FoldedLineAt(std::string_view text, std::size_t start) {
  std::size_t end = start;
  // The first line is taken whatever it starts with. "A: 1\n b\nC: 2\n" gives 5 bytes, then 3 more
  // for the continuation, and stops at "C".
  do {
    end += LineAt(text, end).size();
  } while (end < text.size() && Ascii::IsBlank(text[end]));
  return Between(text, start, end);
}

// Takes the first field off a header block.
Field TakeField(std::string_view& block) {
  const std::string_view lines = FoldedLineAt(block, 0);
  block.remove_prefix(lines.size());
  const std::size_t colon = lines.find(':');
  // "Subject :  Hi\r\n" gives the name "Subject" and the text " Hi", as just one space goes.
  std::string_view text = WithoutLineBreak(lines.substr(colon + 1));
  if (text.starts_with(' ')) text.remove_prefix(1);
  return {Ascii::TrimRight(lines.substr(0, colon), Ascii::IsBlank), text};
}

}  // namespace

FieldKind Field::GetKind() const { return LookUp(kFieldKinds, name, FieldKind::Plain); }

Headers::Headers(std::string_view text) {
  std::size_t end = 0;
  while (IsHeaderLine(LineAt(text, end))) end += FoldedLineAt(text, end).size();
  // Without a header line the member keeps its default, which has a buffer even if `text` has
  // none.
  if (end > 0) m_text = text.substr(0, end);
}

std::vector<Field> Headers::GetFields() const {
  std::vector<Field> fields;
  for (std::string_view rest = m_text; !rest.empty();) fields.push_back(TakeField(rest));
  return fields;
}

std::optional<std::string_view> Headers::Find(std::string_view name) const {
  for (std::string_view rest = m_text; !rest.empty();) {
    const Field field = TakeField(rest);
    // A field that is present but empty gives an empty view, not nullopt.
    if (Ascii::EqualsIgnoreCase(field.name, name)) return field.text;
  }
  return std::nullopt;
}

MediaType Headers::GetContentType() const { return MediaType(Get("Content-Type")); }

TransferEncodingType Headers::GetTransferEncoding() const {
  return ParseTransferEncoding(Get("Content-Transfer-Encoding"));
}

DispositionType Headers::GetDisposition() const {
  return ParseDisposition(Get("Content-Disposition"));
}

}  // namespace ZazeDovo::Engine::Mime
