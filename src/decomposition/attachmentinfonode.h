#pragma once

#include "attachmentinfo/attachmentdata.h"
#include "decomposition/decompositionnode.h"

namespace ZazeDovo::Engine::Mime {
class Entity;
}

namespace ZazeDovo::Engine::DecompositionTree {

// The base of the nodes whose data is a map of facts about an attachment, all of them texts. It
// writes those that the headers give: "ctype" and "att-name".
class AttachmentInfoNode : public DecompositionNode {
 public:
  AttachmentInfoNode(const Parent& parent, const Mime::Entity& entity);

 protected:
  // False for null, and for a body too short to have its facts reported.
  static bool CanProcess(const AttachmentInfo::AttachmentData* data);

  VariantMap& GetInfo() { return m_data.Get<VariantMap>(); }
};

}  // namespace ZazeDovo::Engine::DecompositionTree
