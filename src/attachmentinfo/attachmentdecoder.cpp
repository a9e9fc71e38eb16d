/*
 * Passes each piece to the transfer decoder of its encoding. A quoted-printable defect is raised
 * only after Decode has returned, when both buffers have already advanced.
 */
#include "attachmentinfo/attachmentdecoder.h"

#include "common/error.h"
#include "common/trace.h"

namespace ZazeDovo::Engine::AttachmentInfo {

void AttachmentDecoderBase64::GetDecoded(Mime::CharBuffer& in, Mime::ByteBuffer& out) {
  m_decoder.Decode(in, out);
}

void AttachmentDecoderQP::GetDecoded(Mime::CharBuffer& in, Mime::ByteBuffer& out) {
  m_decoder.Decode(in, out);
  if (!m_decoder.HasError()) return;
  VORN_TRACE("Problem in QP decoding.");
  Raise(VORN_E_DECODING_FAILED);
}

}  // namespace ZazeDovo::Engine::AttachmentInfo
