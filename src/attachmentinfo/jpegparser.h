#pragma once

#include "attachmentinfo/imageparser.h"

namespace ZazeDovo::Engine::AttachmentInfo {

// Walks the marker segments of a JPEG image, and decodes no further than to its first scan. Fewer
// than two bytes raise VORN_E_INVALID_ARGUMENT in IsValid too.
class JPEGParser final : public ImageParser {
 public:
  void Parse(AttachmentData& data, VariantMap& info) const override;
  bool IsValid(AttachmentData& data) const override;

 private:
  struct JPEGSegmentChunk;

  static std::string_view GetPayload(AttachmentData& data, const JPEGSegmentChunk& segment,
                                     std::size_t minimumSize);
  static void ProcessSegment(AttachmentData& data, const JPEGSegmentChunk& segment,
                             VariantMap& info);
  static void ProcessSOFSegment(const char* format, std::string_view payload, VariantMap& info);
  static void ProcessCommentSegment(std::string_view payload, VariantMap& info);
  static void ProcessAPPSegment(int number, std::string_view payload, VariantMap& info);
};

}  // namespace ZazeDovo::Engine::AttachmentInfo
