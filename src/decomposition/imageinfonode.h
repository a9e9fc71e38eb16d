#pragma once

#include "decomposition/attachmentinfonode.h"

namespace ZazeDovo::Engine::DecompositionTree {

// The facts of a JPEG, GIF or PNG image. The data tells the format, not the Content-Type.
class ImageInfoNode final : public AttachmentInfoNode {
 public:
  // `data` may be null. A defective file gives the facts found before the defect.
  static std::shared_ptr<ImageInfoNode> Create(const Parent& parent, const Mime::Entity& entity,
                                               AttachmentInfo::AttachmentData* data);
  using AttachmentInfoNode::AttachmentInfoNode;

  const char* GetName() const override { return "ImageInfoNode"; }
  NodeType::NODE_TYPE GetType() const override { return NodeType::AttachmentInfo; }

 private:
  void Process(AttachmentInfo::AttachmentData* data);
};

}  // namespace ZazeDovo::Engine::DecompositionTree
