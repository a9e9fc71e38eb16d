#pragma once

#include "decomposition/attachmentinfonode.h"

namespace ZazeDovo::Engine::DecompositionTree {

// The facts that any attachment has, and those of a PDF document.
class AllInfoNode final : public AttachmentInfoNode {
 public:
  // `data` may be null. A defective file gives the facts found before the defect.
  static std::shared_ptr<AllInfoNode> Create(const Parent& parent, const Mime::Entity& entity,
                                             AttachmentInfo::AttachmentData* data);
  using AttachmentInfoNode::AttachmentInfoNode;

  const char* GetName() const override { return "AllInfoNode"; }
  NodeType::NODE_TYPE GetType() const override { return NodeType::AllAttachmentInfo; }

 private:
  void Process(AttachmentInfo::AttachmentData* data);
};

}  // namespace ZazeDovo::Engine::DecompositionTree
