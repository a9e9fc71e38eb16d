/*
 * Copies the fields of a GIF's fixed header into facts and then calls the image base. "x", "y" and
 * "att-type" have to be written before that call: the base computes the area from the first two
 * and would sniff a type if none were there.
 */
#include "attachmentinfo/gifparser.h"

#include "common/bytes.h"

namespace ZazeDovo::Engine::AttachmentInfo {
namespace {

// One byte more than is read.
constexpr std::size_t kMinimumSize = 14;

}  // namespace

bool GIFParser::IsValid(AttachmentData& data) const { return StartsWith(data, "GIF"); }

void GIFParser::Parse(AttachmentData& data, VariantMap& info) const {
  if (!IsValid(data)) Raise(VORN_E_INVALID_ARGUMENT);
  const std::string_view header = GetBuffer(data, 0, kMinimumSize);
  // A packed byte of 0xF7 gives gct 1, color_res 7, bits 8, sort 0 and gct_size 7.
  const unsigned packed = ReadLittleEndian<BYTE>(header, 10);
  const unsigned colorResolution = packed >> 4 & 7;

  SetString(info, "id", header.substr(0, 6));
  SetNumber(info, "x", ReadLittleEndian<WORD>(header, 6));
  SetNumber(info, "y", ReadLittleEndian<WORD>(header, 8));
  SetNumber(info, "gct", packed >> 7);
  SetNumber(info, "color_res", colorResolution);
  SetNumber(info, "bits", colorResolution + 1);
  SetNumber(info, "sort", packed >> 3 & 1);
  SetNumber(info, "gct_size", packed & 7);
  SetNumber(info, "background", ReadLittleEndian<BYTE>(header, 11));
  SetNumber(info, "aspect", ReadLittleEndian<BYTE>(header, 12));
  SetString(info, "att-type", "image-gif");
  ImageParser::Parse(data, info);
}

}  // namespace ZazeDovo::Engine::AttachmentInfo
