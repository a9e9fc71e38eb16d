#include "decomposition/attachmentinfonode.h"

#include "mime/message.h"

namespace ZazeDovo::Engine::DecompositionTree {
namespace {

constexpr std::size_t kMinimumRawSize = 512;

// Rules match the field with its later line breaks in place.
std::string JoinFirstFold(std::string_view field) {
  std::string text(field);
  const std::size_t lineBreak = text.find_first_of("\r\n");
  if (lineBreak != std::string::npos) text[lineBreak] = ' ';
  return text;
}

}  // namespace

AttachmentInfoNode::AttachmentInfoNode(const Parent& parent, const Mime::Entity& entity)
    : DecompositionNode(parent) {
  const Mime::MediaType type = entity.GetHeaders().GetContentType();
  m_data = VariantMap{{"ctype", JoinFirstFold(type.GetText())},
                      {"att-name", QzString::Copy(type.GetParameter("name"))}};
}

bool AttachmentInfoNode::CanProcess(const AttachmentInfo::AttachmentData* data) {
  return data && data->GetRaw().size() >= kMinimumRawSize;
}

}  // namespace ZazeDovo::Engine::DecompositionTree
