/*
 * Derives size ratios from the dimensions that a derived parser has left in `info`, and adds
 * nothing of its own when either is missing.
 */
#include "attachmentinfo/imageparser.h"

#include "common/numeric.h"

namespace ZazeDovo::Engine::AttachmentInfo {

void ImageParser::Parse(AttachmentData& data, VariantMap& info) const {
  Parser::Parse(data, info);
  const auto width = GetNumber(info, "x");
  const auto height = GetNumber(info, "y");
  if (!width || !height) return;

  const std::uint64_t area = *width * *height;
  // 100 by 50 pixels in 2000 encoded bytes give 5000 * 100 / 2000 = 250.
  const double ratio = static_cast<double>(area) * 100 / static_cast<double>(data.GetRaw().size());
  SetNumber(info, "area", area);
  SetString(info, "fratio", FormatGeneral(ratio, 15));
  SetNumber(info, "iratio", Saturate<std::uint64_t>(ratio + 0.5));
}

}  // namespace ZazeDovo::Engine::AttachmentInfo
