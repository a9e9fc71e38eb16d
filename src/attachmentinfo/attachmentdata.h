#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "attachmentinfo/attachmentdecoder.h"

namespace ZazeDovo::Engine::AttachmentInfo {

// The body of an attachment, decoded from the front and only as far as someone has asked.
class AttachmentData final {
 public:
  // Borrows `raw`. 2^31 bytes or more throw boost::numeric::positive_overflow.
  AttachmentData(std::string_view raw, std::unique_ptr<AttachmentDecoder> decoder);

  std::string_view GetRaw() const {
    return {m_input.data, static_cast<std::size_t>(m_input.length)};
  }

  // All that has been decoded so far, valid until the next request: at least `count` bytes unless
  // the attachment ends first. The request that meets a defect raises VORN_E_DECODING_FAILED, and
  // so does every later one for more than was decoded by then.
  std::string_view EnsureDecoded(std::size_t count);
  std::string_view EnsureAll() { return EnsureDecoded(std::string_view::npos); }

 private:
  void DecodeMore(std::size_t count);

  Mime::CharBuffer m_input;
  std::unique_ptr<AttachmentDecoder> m_decoder;
  std::string m_decoded;
  bool m_failed = false;
};

}  // namespace ZazeDovo::Engine::AttachmentInfo
