/*
 * Decodes an attachment lazily: a request for a longer prefix decodes only the bytes still lacking
 * and appends them to a buffer that later requests reuse.
 */
#include "attachmentinfo/attachmentdata.h"

#include <algorithm>

#include "common/error.h"
#include "common/numeric.h"

namespace ZazeDovo::Engine::AttachmentInfo {

AttachmentData::AttachmentData(std::string_view raw, std::unique_ptr<AttachmentDecoder> decoder)
    : m_input{raw.data(), 0, Narrow<std::int32_t>(raw.size())}, m_decoder(std::move(decoder)) {}

std::string_view AttachmentData::EnsureDecoded(std::size_t count) {
  if (count <= m_decoded.size()) return m_decoded;
  // Bytes decoded before a failure stay readable; only a request beyond them raises again, without
  // rerunning the decoder.
  if (m_failed) Raise(VORN_E_DECODING_FAILED);
  // No decoder writes more than it reads, so the count never sizes the buffer by itself.
  const auto unread = static_cast<std::size_t>(m_input.length - m_input.position);
  // With 100 bytes held, 300 wanted and 50 unread, this asks for 50, so the returned view can be
  // shorter than the count.
  if (unread > 0) DecodeMore(std::min(count - m_decoded.size(), unread));
  return m_decoded;
}

void AttachmentData::DecodeMore(std::size_t count) {
  const std::size_t start = m_decoded.size();
  // Growing may move the buffer, which invalidates views returned earlier.
  m_decoded.resize(start + count);
  Mime::ByteBuffer output{m_decoded.data() + start, 0, static_cast<std::int32_t>(count)};
  // Cuts off the zero-filled tail that the decoder left unwritten, after a failure too.
  const auto keepOutput = [&] {
    m_decoded.resize(start + static_cast<std::size_t>(output.position));
  };
  try {
    m_decoder->GetDecoded(m_input, output);
  } catch (...) {
    m_failed = true;
    keepOutput();
    throw;
  }
  keepOutput();
}

}  // namespace ZazeDovo::Engine::AttachmentInfo
