#include "decomposition/allinfonode.h"

#include "attachmentinfo/pdfparser.h"

namespace ZazeDovo::Engine::DecompositionTree {

std::shared_ptr<AllInfoNode> AllInfoNode::Create(const Parent& parent, const Mime::Entity& entity,
                                                 AttachmentInfo::AttachmentData* data) {
  auto node = CreateImpl<AllInfoNode>(parent, entity);
  node->Process(data);
  node->TraceContents();
  return node;
}

void AllInfoNode::Process(AttachmentInfo::AttachmentData* data) {
  if (!CanProcess(data)) {
    VORN_TRACE("Unable to Process attachment.");
    return;
  }
  try {
    if (const AttachmentInfo::PdfParser pdf; pdf.IsValid(*data)) {
      pdf.Parse(*data, GetInfo());
    } else {
      AttachmentInfo::Parser().Parse(*data, GetInfo());
    }
  } catch (const VornResultException& error) {
    VORN_TRACE("Corrupt attachment file:", Hex{error.GetResult()});
  }
}

}  // namespace ZazeDovo::Engine::DecompositionTree
