#pragma once

#include "attachmentinfo/imageparser.h"

namespace ZazeDovo::Engine::AttachmentInfo {

// Reads the signature and the first chunk of a PNG image, and decodes no further.
class PNGParser final : public ImageParser {
 public:
  void Parse(AttachmentData& data, VariantMap& info) const override;
  bool IsValid(AttachmentData& data) const override;
};

}  // namespace ZazeDovo::Engine::AttachmentInfo
