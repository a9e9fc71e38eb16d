#pragma once

#include "attachmentinfo/parser.h"

namespace ZazeDovo::Engine::AttachmentInfo {

// Counts the objects and images of a PDF document, and digests those of its first lines that stay
// the same across the variants of one mailing. It decodes the whole attachment.
class PdfParser final : public Parser {
 public:
  void Parse(AttachmentData& data, VariantMap& info) const override;
  bool IsValid(AttachmentData& data) const override;
};

}  // namespace ZazeDovo::Engine::AttachmentInfo
