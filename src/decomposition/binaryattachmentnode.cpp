#include "decomposition/binaryattachmentnode.h"

#include "decomposition/allinfonode.h"
#include "decomposition/imageinfonode.h"
#include "lua/luadatatype.h"
#include "mime/message.h"

namespace ZazeDovo::Engine::DecompositionTree {
namespace {

std::unique_ptr<AttachmentInfo::AttachmentDecoder> ChooseDecoder(const Mime::Headers& headers) {
  switch (headers.GetTransferEncoding()) {
    case Mime::TransferEncodingType::Base64:
      return std::make_unique<AttachmentInfo::AttachmentDecoderBase64>();
    case Mime::TransferEncodingType::QuotedPrintable:
      return std::make_unique<AttachmentInfo::AttachmentDecoderQP>();
    default:
      VORN_TRACE("Unable to work with encoding: ", headers.Get("Content-Transfer-Encoding"));
      return nullptr;
  }
}

}  // namespace

BinaryAttachmentNode::BinaryAttachmentNode(const Parent& parent, const Mime::Entity& entity)
    : DecompositionNode(parent), m_entity(entity) {
  TraceContents();
  if (auto decoder = ChooseDecoder(entity.GetHeaders())) {
    m_attachment =
        std::make_unique<AttachmentInfo::AttachmentData>(entity.GetBody(), std::move(decoder));
  }
}

bool BinaryAttachmentNode::Decode(const std::shared_ptr<DecompositionNode>& node, double count) {
  try {
    VerifyPointer(dynamic_cast<BinaryAttachmentNode*>(node.get()))->DecodeAttachmentData(count);
    return true;
  } catch (const VornResultException& error) {
    if (error.GetResult() != VORN_E_DECODING_FAILED) throw;
    return false;
  }
}

void BinaryAttachmentNode::DecodeAttachmentData(double count) {
  if (!m_attachment) Raise(VORN_E_DECODING_FAILED);
  const auto lock = LockTree();
  const std::string_view decoded = count < 0
                                       ? m_attachment->EnsureAll()
                                       : m_attachment->EnsureDecoded(Saturate<std::size_t>(count));
  QzString& shown = m_data.Get<QzString>();
  shown.Append(decoded.substr(shown.View().size()));
}

void BinaryAttachmentNode::DecomposeTo(NodeType::NODE_TYPE kind) {
  if (kind == NodeType::AttachmentInfo) {
    CreateAttachmentNodes();
  } else if (kind == NodeType::AllAttachmentInfo) {
    AllInfoNode::Create(weak_from_this(), m_entity, m_attachment.get());
  }
}

void BinaryAttachmentNode::CreateAttachmentNodes() {
  const Mime::MediaType type = m_entity.GetHeaders().GetContentType();
  if (type.GetType() == Mime::MediaType::Type::Image) {
    ImageInfoNode::Create(weak_from_this(), m_entity, m_attachment.get());
  } else {
    VORN_TRACE("AttachmentNode not created for node type ", type.GetText());
  }
}

Lua::ClassDescription BinaryAttachmentNode::GetMethods() {
  using Bind = Lua::DataType<BinaryAttachmentNode>;
  return {
      "BinaryAttachmentNode",
      {{"Decode", Bind::LuaStaticMethod<Decode>}, {"DecodeAll", Bind::LuaStaticMethod<DecodeAll>}},
      {}};
}

}  // namespace ZazeDovo::Engine::DecompositionTree
