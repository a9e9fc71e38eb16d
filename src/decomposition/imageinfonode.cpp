/*
 * Finds the facts of an image by offering its data to the JPEG, GIF and PNG parsers in turn.
 * Create makes the node, Process fills its info, and the trace comes last so that it shows the
 * result.
 */
#include "decomposition/imageinfonode.h"

#include "attachmentinfo/gifparser.h"
#include "attachmentinfo/jpegparser.h"
#include "attachmentinfo/pngparser.h"

namespace ZazeDovo::Engine::DecompositionTree {
namespace {

bool TryParser(const AttachmentInfo::Parser& parser, AttachmentInfo::AttachmentData& data,
               VariantMap& info) {
  // False lets the caller try the next parser; one that accepts the data ends the search.
  if (!parser.IsValid(data)) return false;
  parser.Parse(data, info);
  return true;
}

}  // namespace

std::shared_ptr<ImageInfoNode> ImageInfoNode::Create(const Parent& parent,
                                                     const Mime::Entity& entity,
                                                     AttachmentInfo::AttachmentData* data) {
  auto node = CreateImpl<ImageInfoNode>(parent, entity);
  node->Process(data);
  node->TraceContents();
  return node;
}

void ImageInfoNode::Process(AttachmentInfo::AttachmentData* data) {
  if (!CanProcess(data)) {
    VORN_TRACE("Unable to Process Image.");
    return;
  }
  try {
    const bool known = TryParser(AttachmentInfo::JPEGParser(), *data, GetInfo()) ||
                       TryParser(AttachmentInfo::GIFParser(), *data, GetInfo()) ||
                       TryParser(AttachmentInfo::PNGParser(), *data, GetInfo());
    if (!known) VORN_TRACE("Unable to parse attachment.");
  } catch (const VornResultException& error) {
    // The parser writes straight into the node's info, so what it stored before the throw stays.
    VORN_TRACE("Corrupt image file:", Hex{error.GetResult()});
  }
}

}  // namespace ZazeDovo::Engine::DecompositionTree
