/*
 * Steps from one marker segment to the next by their length fields, and turns frame headers,
 * comments and application segments into facts. The first value written for a key stays, so a
 * second frame header cannot replace the dimensions of the first, whereas the application segments
 * gather in one list under "id". The type and the derived image facts follow only when the walk
 * has ended without an error.
 */
#include "attachmentinfo/jpegparser.h"

#include <array>

#include "common/ascii.h"
#include "common/bytes.h"

namespace ZazeDovo::Engine::AttachmentInfo {
namespace {

constexpr std::string_view kStartOfImage = "\xFF\xD8";
constexpr BYTE kMarkerPrefix = 0xFF;
constexpr BYTE kFirstFrame = 0xC0;
constexpr BYTE kEndOfImage = 0xD9;
constexpr BYTE kFirstApplication = 0xE0;
constexpr BYTE kLastApplication = 0xEF;
constexpr BYTE kComment = 0xFE;

constexpr std::size_t kMarkerSize = 2;
constexpr std::size_t kLengthSize = 2;
// The six bytes that are read, and three for the description of one component.
constexpr std::size_t kMinimumFramePayload = 9;
// More than the identifier needs; a shorter application segment makes the whole parse fail.
constexpr std::size_t kMinimumApplicationPayload = 12;
constexpr std::size_t kIdentifierSize = 5;

// By marker, from kFirstFrame on; null where that starts no frame. Rules match these texts, with
// their capitals and their spelling.
constexpr std::array<const char*, 16> kFrameTypeNames = {
    "Baseline",
    "Extended Sequential",
    "Progressive",
    "Lossless",
    nullptr,
    "Differential Sequential",
    "Differential Progressive",
    "Differential Lossless",
    nullptr,
    "Extended sequential, Arithmetic coding",
    "Progressive, Artihmetic coding",
    "Lossless, Arithmetic coding",
    nullptr,
    "Differential sequential, Arithmetic coding",
    "Differential Progressive, Arithmetic coding",
    "Differential lossless, Arithmetic coding",
};

// Marker 0xC2 gives index 2, "Progressive". A marker below 0xC0 wraps around in the BYTE, as 0xBF
// does to 255, and so falls outside the table like one above 0xCF.
const char* GetFrameTypeName(BYTE marker) {
  const auto index = static_cast<BYTE>(marker - kFirstFrame);
  return index < kFrameTypeNames.size() ? kFrameTypeNames[index] : nullptr;
}

// A fill byte in the marker's place counts as a comment too.
bool IsCommentMarker(BYTE marker) { return marker == kComment || marker == kMarkerPrefix; }

bool IsAPPMarker(BYTE marker) { return marker >= kFirstApplication && marker <= kLastApplication; }

}  // namespace

// `offset` is the position of the marker's 0xFF, so the payload begins four bytes after it.
struct JPEGParser::JPEGSegmentChunk {
  std::size_t offset;
  BYTE marker;
  WORD length;  // Of the length field and the payload.
};

bool JPEGParser::IsValid(AttachmentData& data) const {
  return GetBuffer(data, 0, kStartOfImage.size()) == kStartOfImage;
}

void JPEGParser::Parse(AttachmentData& data, VariantMap& info) const {
  if (!IsValid(data)) Raise(VORN_E_INVALID_ARGUMENT);
  // What ends the walk in an ordinary file is the first byte of the scan data.
  for (std::size_t offset = kStartOfImage.size();;) {
    const std::string_view head = GetBuffer(data, offset, kMarkerSize + kLengthSize);
    const JPEGSegmentChunk segment{offset, ReadBigEndian<BYTE>(head, 1),
                                   ReadBigEndian<WORD>(head, kMarkerSize)};
    if (ReadBigEndian<BYTE>(head) != kMarkerPrefix || segment.marker == kEndOfImage) break;
    // The start of scan, 0xDA, is of no kind that is processed. It is stepped over by its length
    // like a table, which puts the next head at the scan data.
    ProcessSegment(data, segment, info);
    // At offset 2 a length of 16 leads to offset 20. The two marker bytes are added apart from the
    // length, so the walk advances even when an unprocessed segment gives a length of 0.
    offset += kMarkerSize + segment.length;
  }
  // Has to come before the base call, which would otherwise store a sniffed type under this key.
  SetString(info, "att-type", "image-jpeg");
  ImageParser::Parse(data, info);
}

// Checks the length before subtracting from it: a length of 0 or 1 would wrap around to a huge
// count. With a minimum of 9, the smallest length that passes is 11.
std::string_view JPEGParser::GetPayload(AttachmentData& data, const JPEGSegmentChunk& segment,
                                        std::size_t minimumSize) {
  if (segment.length < kLengthSize + minimumSize) Raise(VORN_E_INVALID_ARGUMENT);
  return GetBuffer(data, segment.offset + kMarkerSize + kLengthSize, segment.length - kLengthSize);
}

// Other markers, such as 0xC4 and 0xDB, are ignored, and their lengths are not checked.
void JPEGParser::ProcessSegment(AttachmentData& data, const JPEGSegmentChunk& segment,
                                VariantMap& info) {
  if (IsCommentMarker(segment.marker)) {
    ProcessCommentSegment(GetPayload(data, segment, 0), info);
  } else if (IsAPPMarker(segment.marker)) {
    ProcessAPPSegment(segment.marker - kFirstApplication,
                      GetPayload(data, segment, kMinimumApplicationPayload), info);
  } else if (const char* format = GetFrameTypeName(segment.marker)) {
    ProcessSOFSegment(format, GetPayload(data, segment, kMinimumFramePayload), info);
  }
}

// The frame header holds the height before the width. A component count other than 1, 3 or 4
// writes no "comp".
void JPEGParser::ProcessSOFSegment(const char* format, std::string_view payload, VariantMap& info) {
  SetString(info, "format", format);
  SetNumber(info, "precision", ReadBigEndian<BYTE>(payload, 0));
  SetNumber(info, "y", ReadBigEndian<WORD>(payload, 1));
  SetNumber(info, "x", ReadBigEndian<WORD>(payload, 3));
  const BYTE components = ReadBigEndian<BYTE>(payload, 5);
  if (components == 1) SetString(info, "comp", "grey");
  if (components == 3 || components == 4) SetString(info, "comp", "color");
}

void JPEGParser::ProcessCommentSegment(std::string_view payload, VariantMap& info) {
  // The last byte is taken for a terminator, whatever it is.
  if (!payload.empty()) payload.remove_suffix(1);
  // An empty payload writes an empty text, and that too keeps a later comment from being stored.
  SetString(info, "comment", payload);
}

// An APP0 segment that begins with "JFIF" and a zero byte gives "0-JFIF"; an APP1 segment with
// "Exif" after it makes the list "0-JFIF 1-Exif".
void JPEGParser::ProcessAPPSegment(int number, std::string_view payload, VariantMap& info) {
  std::string entry = std::to_string(number) + '-';
  for (const char c : payload.substr(0, kIdentifierSize)) {
    if (Ascii::IsWord(c)) entry += c;
  }
  // Finds the list or starts an empty one, and extends it in place, since SetString would keep
  // only the first entry.
  QzString& list = info.try_emplace("id", QzString()).first->second.Get<QzString>();
  if (!list.View().empty()) list.Append(" ");
  list.Append(entry);
}

}  // namespace ZazeDovo::Engine::AttachmentInfo
