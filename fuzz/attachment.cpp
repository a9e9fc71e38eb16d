// The image and PDF parsers, and the facts that every attachment has, over any bytes.

#include "attachmentinfo/gifparser.h"
#include "attachmentinfo/jpegparser.h"
#include "attachmentinfo/pdfparser.h"
#include "attachmentinfo/pngparser.h"
#include "common/ascii.h"
#include "fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ZazeDovo::Engine;
  using namespace ZazeDovo::Engine::AttachmentInfo;
  static const Parser generic;
  static const GIFParser gif;
  static const JPEGParser jpeg;
  static const PNGParser png;
  static const PdfParser pdf;
  static const Parser* const parsers[] = {&generic, &gif, &jpeg, &png, &pdf};

  // Quoted-printable with every byte escaped carries any bytes, and decodes them piece by piece.
  std::string raw;
  for (const char byte : Fuzzing::AsText(data, size)) raw.append("=") += Ascii::ToHex({&byte, 1});
  for (const Parser* parser : parsers) {
    AttachmentData attachment(raw, std::make_unique<AttachmentDecoderQP>());
    VariantMap info;
    // The engine parses only what IsValid takes, but Parse must refuse any other data itself.
    Fuzzing::Tolerate([&] { parser->IsValid(attachment); });
    Fuzzing::Tolerate([&] { parser->Parse(attachment, info); });
    Fuzzing::ReadAll(info);
  }
  return 0;
}
