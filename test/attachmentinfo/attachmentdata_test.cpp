#include "attachmentinfo/attachmentdata.h"

#include "support/testing.h"

namespace ZazeDovo::Engine::AttachmentInfo {
namespace {

TEST(AttachmentData, DecodesOnlyAsFarAsAsked) {
  // Padding neither ends nor restarts a group, and the tail needs none.
  AttachmentData data("YWJj\nZG=Vm *\nZ2g", std::make_unique<AttachmentDecoderBase64>());
  EXPECT_EQ(data.EnsureDecoded(0), "");
  EXPECT_EQ(data.EnsureDecoded(2), "ab");
  EXPECT_EQ(data.EnsureDecoded(4), "abcd");
  EXPECT_EQ(data.EnsureDecoded(1), "abcd");
  EXPECT_EQ(data.EnsureDecoded(0xFFFFFFFF), "abcdefgh");
  EXPECT_EQ(data.EnsureAll(), "abcdefgh");

  EXPECT_EQ(AttachmentData("", std::make_unique<AttachmentDecoderQP>()).EnsureAll(), "");
}

TEST(AttachmentData, ADefectFailsOnlyTheRequestsThatReachIt) {
  AttachmentData data("a=62c=\nd\xE9xyz", std::make_unique<AttachmentDecoderQP>());
  EXPECT_EQ(data.EnsureDecoded(4), "abcd");
  EXPECT_RAISES(VORN_E_DECODING_FAILED, data.EnsureAll());
  // The input is used up by now, which must not pass for success.
  EXPECT_RAISES(VORN_E_DECODING_FAILED, data.EnsureAll());
  EXPECT_RAISES(VORN_E_DECODING_FAILED, data.EnsureDecoded(9));
  EXPECT_EQ(data.EnsureDecoded(8), "abcd\xE9xyz");
}

}  // namespace
}  // namespace ZazeDovo::Engine::AttachmentInfo
