#pragma once

#include "mime/transferdecoder.h"

namespace ZazeDovo::Engine::AttachmentInfo {

// Undoes the transfer encoding of one attachment, piece by piece.
class AttachmentDecoder {
 public:
  AttachmentDecoder() = default;
  virtual ~AttachmentDecoder() = default;
  AttachmentDecoder(const AttachmentDecoder&) = delete;
  AttachmentDecoder& operator=(const AttachmentDecoder&) = delete;

  // Advances both buffers until one is at its end. Raises VORN_E_DECODING_FAILED afterwards if it
  // has met a defect since the start or the last Finish.
  virtual void GetDecoded(Mime::CharBuffer& in, Mime::ByteBuffer& out) = 0;
  virtual void Finish() = 0;
};

// Knows no defects.
class AttachmentDecoderBase64 final : public AttachmentDecoder {
 public:
  void GetDecoded(Mime::CharBuffer& in, Mime::ByteBuffer& out) override;
  void Finish() override { m_decoder.Reset(); }

 private:
  Mime::Base64Decoder m_decoder;
};

class AttachmentDecoderQP final : public AttachmentDecoder {
 public:
  void GetDecoded(Mime::CharBuffer& in, Mime::ByteBuffer& out) override;
  void Finish() override { m_decoder.Reset(); }

 private:
  Mime::QuotedPrintableDecoder m_decoder;
};

}  // namespace ZazeDovo::Engine::AttachmentInfo
