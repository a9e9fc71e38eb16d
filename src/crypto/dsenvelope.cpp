#include "crypto/dsenvelope.h"

#include <algorithm>

#include "common/bytes.h"
#include "common/fileutils.h"
#include "common/sha1.h"
#include "crypto/blowfish.h"

namespace ZazeDovo::Engine::Crypto {
namespace {

struct BlockFormat {
  std::string_view begin;  // What the first marker line is written as.
  std::string_view end;
  std::size_t beginCompared;  // How much of `begin` a reader requires.
  std::size_t size;
};

constexpr BlockFormat kKeyBlock = {
    "-----------------------BEGIN ZEL01 KEY--------------------------\n",
    "------------------------END ZEL01 KEY---------------------------", 64,
    kPrivateKeyRecordSize + Sha1::kSize};

// Unlike that of a key block, its first line must end in a bare line feed.
constexpr BlockFormat kSignatureBlock = {"----BEGIN ZEL01 SIGNATURE----\n",
                                         "----END ZEL01 SIGNATURE----", 30, kSignatureSize};

constexpr std::size_t kBytesPerLine = 48;
constexpr std::size_t kMaxTextSize = 1980;

std::string EncodeBase64Line(std::string_view bytes) {
  std::string line(EVP_ENCODE_LENGTH(bytes.size()), '\0');
  line.resize(
      EVP_EncodeBlock(AsWritableBytes(line), AsBytes(bytes), static_cast<int>(bytes.size())));
  return line + '\n';
}

std::optional<std::string> DecodeBase64(std::string_view text) {
  const SimpleAutoPtr<EVP_ENCODE_CTX, EVP_ENCODE_CTX_free> context(EVP_ENCODE_CTX_new());
  if (!context) return std::nullopt;
  EVP_DecodeInit(context.get());
  std::string bytes(text.size(), '\0');  // The decoder writes the padding too, uncounted.
  int size = 0;
  int rest = 0;
  if (EVP_DecodeUpdate(context.get(), AsWritableBytes(bytes), &size, AsBytes(text),
                       static_cast<int>(text.size())) < 0 ||
      EVP_DecodeFinal(context.get(), AsWritableBytes(bytes) + size, &rest) < 0) {
    return std::nullopt;
  }
  bytes.resize(size + rest);
  return bytes;
}

bool WriteBlock(const BlockFormat& format, std::string_view bytes, const std::string& path) {
  if (bytes.size() != format.size) return false;
  std::string text(format.begin);
  for (std::size_t offset = 0; offset < bytes.size(); offset += kBytesPerLine) {
    text += EncodeBase64Line(bytes.substr(offset, kBytesPerLine));
  }
  text += format.end;
  return FileUtils::WriteFile(path, text);
}

void SkipLine(std::string_view& text) {
  text.remove_prefix(std::min(text.find('\n'), text.size() - 1) + 1);
}

// Drops the lines before the first that begins with `marker`. False when there is none.
bool SkipToLine(std::string_view& text, std::string_view marker) {
  while (!text.empty() && !text.starts_with(marker)) SkipLine(text);
  return !text.empty();
}

std::optional<std::string> ReadBlock(const BlockFormat& format, std::string_view text) {
  if (!SkipToLine(text, format.begin.substr(0, format.beginCompared))) return std::nullopt;
  SkipLine(text);
  std::string_view body = text;
  if (!SkipToLine(text, format.end)) return std::nullopt;
  body.remove_suffix(text.size());
  if (body.size() > kMaxTextSize) return std::nullopt;

  auto bytes = DecodeBase64(body);
  if (bytes && bytes->size() != format.size) return std::nullopt;
  return bytes;
}

// The file format takes the pass phrase as the key as it stands, with mask 0, in ECB mode.
void ApplyCipher(std::string& bytes, std::string_view passPhrase,
                 void (*transform)(const BlowfishContext&, BlowfishBlock)) {
  const BlowfishContext context = BlowfishSetKey(passPhrase, 0);
  for (std::span<char> rest = bytes; !rest.empty(); rest = rest.subspan(BlowfishBlock::extent)) {
    transform(context, rest.first<BlowfishBlock::extent>());
  }
}

}  // namespace

bool CDSEnvelope::WriteKeyBlock(std::string_view passPhrase, const std::string& path) const {
  auto block = ExportPrivateKey();
  if (!block || passPhrase.empty()) return false;
  *block += Sha1(*block).GetBytes();
  ApplyCipher(*block, passPhrase, BlowfishEncryptBlock);
  return WriteBlock(kKeyBlock, *block, path);
}

bool CDSEnvelope::ReadKeyBlock(std::string_view passPhrase, std::string_view text) {
  auto block = ReadBlock(kKeyBlock, text);
  if (!block || passPhrase.empty()) return false;
  ApplyCipher(*block, passPhrase, BlowfishDecryptBlock);
  const auto record = std::string_view(*block).substr(0, kPrivateKeyRecordSize);
  return block->ends_with(Sha1(record).GetBytes()) && ImportKeyPair(record);
}

bool CDSEnvelope::ReadKeyBlockFile(std::string_view passPhrase, const std::string& path) {
  const auto text = FileUtils::ReadFile(path);
  return text && ReadKeyBlock(passPhrase, *text);
}

bool CDSEnvelope::WriteSignatureBlock(std::string_view signature, const std::string& path) {
  return WriteBlock(kSignatureBlock, signature, path);
}

std::optional<std::string> CDSEnvelope::ReadSignatureBlock(std::string_view text) {
  return ReadBlock(kSignatureBlock, text);
}

std::optional<std::string> CDSEnvelope::ReadSignatureBlockFile(const std::string& path) {
  const auto text = FileUtils::ReadFile(path);
  return text ? ReadSignatureBlock(*text) : std::nullopt;
}

}  // namespace ZazeDovo::Engine::Crypto
