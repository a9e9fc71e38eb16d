#include "updater/zodecoder.h"

#include <charconv>
#include <optional>

#include "common/ascii.h"
#include "common/error.h"
#include "common/trace.h"
#include "http/response.h"
#include "mime/message.h"
#include "obfusign/obfuscator.h"
#include "obfusign/signer.h"

namespace ZazeDovo::Engine::Updater {
namespace {

constexpr int kNotModified = 304;
constexpr std::int32_t kLastServerStatus = 30;

// What follows the last status line; nothing when the server has nothing new.
std::optional<std::string_view> GetMimeString(std::string_view response) {
  bool modified = true;
  std::size_t start = 0;
  for (const Http::StatusLine& line : Http::FindStatusLines(response)) {
    VORN_TRACE("HTTP Status code from server:", line.code);
    if (line.code == kNotModified) {
      modified = false;
    } else if (line.code / 100 != 2) {
      Raise(VORN_E_SERVER_ANSWER);
    }
    start = line.end;
  }
  if (!modified) return std::nullopt;
  return response.substr(start);
}

// White space and a sign may come before the digits, but nothing after them.
std::optional<std::int32_t> ParseInteger(std::string_view text) {
  text = Ascii::TrimLeft(text, Ascii::IsSpaceOrVerticalTab);
  if (text.starts_with('+') && !text.starts_with("+-")) text.remove_prefix(1);
  std::int32_t value = 0;
  const char* const end = text.data() + text.size();
  const auto parsed = std::from_chars(text.data(), end, value);
  if (parsed.ec != std::errc() || parsed.ptr != end) return std::nullopt;
  return value;
}

void ValidateUpdateStatus(const Mime::Headers& headers) {
  const std::string_view text = headers.Get("X-ZO3-Status");
  const auto status = ParseInteger(text);
  if (!status) VORN_TRACE("Lexical cast failed while converting zo3 status code:", text);
  if (!status || *status < 0 || *status > kLastServerStatus) Raise(VORN_E_SERVER_ANSWER);
  if (*status != 0) Raise(VORN_E_SERVER_STATUS(*status));
}

bool IsPackage(const Mime::Headers& headers) {
  return headers.GetDisposition() == Mime::DispositionType::Attachment &&
         headers.GetTransferEncoding() == Mime::TransferEncodingType::Binary;
}

// Every package is enciphered. All that this mark says is that no key check follows.
bool IsEncrypted(const Mime::Headers& headers) {
  return Ascii::EqualsIgnoreCase(Ascii::Trim(headers.Get("X-Encrypted")), "yes");
}

std::string OpenPackage(const Mime::Entity& part) {
  using namespace Obfusign;
  std::string_view file = part.GetBody();
  if (!Signer::Verify(file, *SignerKey::GetDefault())) Raise(VORN_E_SIGNATURE_MISMATCH);
  file.remove_suffix(Signer::kSignatureSize);
  return Obfuscator::Show(file, !IsEncrypted(part.GetHeaders()), *ObfuscatorKey::GetDefault());
}

}  // namespace

ZoDecoder::ZoDecoder(std::string_view response, const ComponentErrorCallback& onError) {
  const auto text = GetMimeString(response);
  if (!text) return;
  const Mime::Message message(*text, Mime::BoundaryBreak::Drop);
  ValidateUpdateStatus(message.GetHeaders());
  // The packages past the bound would be left out without a word, and the others applied.
  if (!message.IsWhole()) {
    VORN_TRACE("The update answer has more than ", Mime::kMostParts, " parts: it is refused whole");
    Raise(VORN_E_UPDATE_APPLY);
  }
  m_updatePeriod = ParseInteger(message.GetHeaders().Get("X-ZO3-Update-Period")).value_or(-1);
  for (const Mime::Entity& part : message.GetParts()) {
    if (IsPackage(part.GetHeaders())) ExtractUpdate(part, onError);
  }
}

void ZoDecoder::ExtractUpdate(const Mime::Entity& part, const ComponentErrorCallback& onError) {
  const auto field = part.GetHeaders().Find("X-ZO3-Component-Name");
  if (!field) Raise(VORN_E_UNEXPECTED);
  const std::string name(Ascii::UpToNul(*field));
  try {
    if (!m_files.try_emplace(name, OpenPackage(part)).second) Raise(VORN_E_UNEXPECTED);
  } catch (const VornResultException& error) {
    if (onError) onError(error.GetResult(), error.what(), name);
  } catch (const std::exception& error) {
    if (!onError) return;
    VORN_TRACE(error.what());
    onError(VORN_E_STD_EXCEPTION, error.what(), name);
  }
}

}  // namespace ZazeDovo::Engine::Updater
