#include "attachmentinfo/pngparser.h"

#include "common/bytes.h"

namespace ZazeDovo::Engine::AttachmentInfo {
namespace {

constexpr std::string_view kSignature = "\x89PNG\r\n\x1A\n";
constexpr std::string_view kPrintableSignature = "<89>PNG<0d><0a><1a><0a>";

// Three bytes more than the signature and the image header chunk.
constexpr std::size_t kMinimumSize = 36;

}  // namespace

bool PNGParser::IsValid(AttachmentData& data) const { return StartsWith(data, kSignature); }

void PNGParser::Parse(AttachmentData& data, VariantMap& info) const {
  if (!IsValid(data)) Raise(VORN_E_INVALID_ARGUMENT);
  // The first chunk is taken for the image header, whatever its type says.
  const std::string_view header = GetBuffer(data, 0, kMinimumSize);

  SetString(info, "id", kPrintableSignature);
  SetNumber(info, "x", ReadBigEndian<DWORD>(header, 16));
  SetNumber(info, "y", ReadBigEndian<DWORD>(header, 20));
  SetNumber(info, "bits", ReadBigEndian<BYTE>(header, 24));
  SetNumber(info, "comp", ReadBigEndian<BYTE>(header, 26));
  SetNumber(info, "filt", ReadBigEndian<BYTE>(header, 27));
  SetNumber(info, "interlace", ReadBigEndian<BYTE>(header, 28));
  SetString(info, "att-type", "image-png");
  ImageParser::Parse(data, info);
}

}  // namespace ZazeDovo::Engine::AttachmentInfo
