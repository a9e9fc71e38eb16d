#pragma once

#include "attachmentinfo/imageparser.h"

namespace ZazeDovo::Engine::AttachmentInfo {

// Reads the signature and the logical screen descriptor of a GIF image, and decodes no further.
class GIFParser final : public ImageParser {
 public:
  void Parse(AttachmentData& data, VariantMap& info) const override;
  bool IsValid(AttachmentData& data) const override;
};

}  // namespace ZazeDovo::Engine::AttachmentInfo
