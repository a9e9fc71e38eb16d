#pragma once

#include "attachmentinfo/parser.h"

namespace ZazeDovo::Engine::AttachmentInfo {

// The base of the image parsers. To the generic facts it adds the area, and the pixels for every
// hundred encoded bytes, when the derived parser has written "x" and "y".
class ImageParser : public Parser {
 public:
  void Parse(AttachmentData& data, VariantMap& info) const override;
};

}  // namespace ZazeDovo::Engine::AttachmentInfo
