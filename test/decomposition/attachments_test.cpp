#include "decomposition/binaryattachmentnode.h"
#include "support/luascript.h"
#include "support/messagetree.h"
#include "support/scopedconfig.h"
#include "support/testing.h"

namespace ZazeDovo::Engine::DecompositionTree {
namespace {

using testing::Key;
using testing::Pair;

const std::string kGifBase64 = "R0lGODlhQAHIAPcAAAAA";  // 320 by 200.

// The node outlives its tree, as when a script keeps it.
MessageTree::Node Attachment(const std::string& type, const std::string& encoding,
                             const std::string& body) {
  return MessageTree("Content-Type: " + type + "\nContent-Transfer-Encoding: " + encoding + "\n\n" +
                     body)
      .First({NodeType::RawBody, NodeType::BinaryAttachment});
}

VariantMap Facts(const MessageTree::Node& attachment, NodeType::NODE_TYPE kind) {
  return attachment->GetChildren(kind).at(0)->GetData().Get<VariantMap>();
}

std::string Padded(std::string body, std::size_t size = 512) {
  body.resize(size, 'A');
  return body;
}

TEST(BinaryAttachment, ScriptsDecodeItStepByStep) {
  ExpectLua(
      {
          {"function step(n, count) return BinaryAttachmentNode.Decode(n, count), "
           "n:GetNode():GetData() end",
           ""},
          {"return node:GetNode():GetData()", R"("")"},
          {"return step(node, 0/0)", R"(true, "")"},
          {"return step(node, 2.9)", R"(true, "ab")"},
          {"return step(node, 1)", R"(true, "ab")"},
          {"return step(node, 2^32)", R"(true, "abcde")"},
          {"return step(second, -0.5)", R"(true, "abcde")"},
          {"return BinaryAttachmentNode.DecodeAll(unencoded), unencoded:GetNode():GetData()",
           R"(false, "")"},

          {"return step(defective, 2)", R"(true, "ab")"},
          {"return step(defective, 1/0)", R"(false, "ab")"},
          {"return BinaryAttachmentNode.DecodeAll(defective)", "false"},
          {"return step(defective, 5)", R"(false, "ab")"},
          {"return step(defective, 4)", "true, \"abc\xE9\""},

          {"return step(node, '1')", LuaError(VORN_E_LUA_WRONG_TYPE)},
          {"return BinaryAttachmentNode.Decode()", LuaError(VORN_E_LUA_WRONG_TYPE)},
          {"return BinaryAttachmentNode.DecodeAll(nil)", kLuaUnknownError},
          {"return BinaryAttachmentNode.DecodeAll(root)", LuaError(VORN_E_POINTER)},
          {"return BinaryAttachmentNode.DecodeAll(root:GetParent())", LuaError(VORN_E_POINTER)},
      },
      {{"node", Attachment("application/x", " BASE64 ", "YWJj\nZGU=\n")},
       {"second", Attachment("application/x", "Quoted-Printable", "ab=\nc=64e")},
       {"unencoded", Attachment("application/x", "8bit", "abc")},
       {"defective", Attachment("application/x", "quoted-printable", "abc\xE9")},
       {"root", MessageTree("").GetRoot()}});
}

TEST(BinaryAttachment, DecodingInSmallStepsTakesLinearTime) {
  const auto node = Attachment("application/x", "base64", std::string(12'000'000, 'A'));
  for (int count = 0; count <= 9'000'000; count += 20) BinaryAttachmentNode::Decode(node, count);
  EXPECT_EQ(node->GetText().size(), 9'000'000u);
}

TEST(AttachmentInfo, TheDataDecidesTheImageFormatAndOnlyItsHeaderIsDecoded) {
  const auto node =
      Attachment("Image/JPEG;\n\tNAME=\"a b.jpg\";\n x=y", "base64", Padded(kGifBase64, 100'000));
  const VariantMap image = Facts(node, NodeType::AttachmentInfo);
  EXPECT_THAT(image, Contains(Pair("ctype", "Image/JPEG; \tNAME=\"a b.jpg\";\n x=y")));
  EXPECT_THAT(image, Contains(Pair("att-name", "a b.jpg")));
  EXPECT_THAT(image, Contains(Pair("att-type", "image-gif")));
  EXPECT_THAT(image, Contains(Pair("iratio", "64")));
  EXPECT_THAT(Facts(node, NodeType::AllAttachmentInfo), Contains(Pair("att-type", "unknown")));

  EXPECT_EQ(node->GetText(), "");
  EXPECT_TRUE(BinaryAttachmentNode::Decode(node, 0));
  EXPECT_EQ(node->GetText().size(), 14u);
}

TEST(AttachmentInfo, APdfHasFactsOfItsOwnButNoImageFacts) {
  const auto node = Attachment("application/x", "quoted-printable", Padded("%PDF-1.4\n1 0 obj\n"));
  const VariantMap facts = Facts(node, NodeType::AllAttachmentInfo);
  EXPECT_THAT(facts, Contains(Pair("obj-count", "1")));
  EXPECT_THAT(facts, Contains(Pair("sz", "512")));

  const ScopedTrace trace;
  EXPECT_THAT(node->GetChildren(NodeType::AttachmentInfo), IsEmpty());
  EXPECT_THAT(trace.Read(), HasSubstr("AttachmentNode not created for node type application/x"));
}

TEST(AttachmentInfo, WhatCannotBeParsedHasOnlyTheFactsOfItsHeaders) {
  const std::string failed = FormatHex(VORN_E_DECODING_FAILED);
  const struct {
    NodeType::NODE_TYPE kind;
    std::string encoding, body, traced;
  } cases[] = {
      {NodeType::AttachmentInfo, "base64", Padded(kGifBase64, 511), "Unable to Process Image."},
      {NodeType::AttachmentInfo, "7bit", Padded("GIF89a"), "Unable to work with encoding: 7bit"},
      {NodeType::AttachmentInfo, "base64", Padded(""), "Unable to parse attachment."},
      {NodeType::AttachmentInfo, "quoted-printable", Padded("\xFF"),
       "Corrupt image file:" + failed},
      {NodeType::AllAttachmentInfo, "base64", Padded("", 511), "Unable to Process attachment."},
      {NodeType::AllAttachmentInfo, "quoted-printable", Padded("%PDF-1.4\n=ZZ"),
       "Corrupt attachment file:" + failed},
  };
  for (const auto& [kind, encoding, body, traced] : cases) {
    const ScopedTrace trace;
    const auto node = Attachment("image/gif", encoding, body);
    EXPECT_THAT(Facts(node, kind), ElementsAre(Pair("att-name", ""), Key("ctype"))) << traced;
    EXPECT_THAT(trace.Read(), HasSubstr(traced));
    // A defect that a parser met fails the script's decoding too, also once the input is used up.
    EXPECT_EQ(BinaryAttachmentNode::DecodeAll(node), encoding == "base64") << traced;
  }
}

}  // namespace
}  // namespace ZazeDovo::Engine::DecompositionTree
