#include "obfusign/obfuscatorkey.h"

#include "common/viewstream.h"
#include "obfusign/streamdigest.h"

namespace ZazeDovo::Engine::Obfusign {
namespace {

// Constants of the file format: files hidden under other values cannot be shown.
constexpr unsigned kScrambleStart = 0x3B;
constexpr unsigned kScrambleAddend = 0x65;

std::string Scramble(std::string_view bytes) {
  std::string result(bytes.substr(0, ObfuscatorKey::kSize));
  for (unsigned position = 0; position < result.size(); ++position) {
    const unsigned k = kScrambleStart + position;
    result[position] ^= static_cast<char>((k + kScrambleAddend) ^ (k << position));
  }
  return result;
}

}  // namespace

ObfuscatorKey::ObfuscatorKey(std::string_view bytes, bool scramble)
    : Key(scramble ? Scramble(bytes) : bytes) {}

ObfuscatorKey::ObfuscatorKey(std::istream& source, bool scramble)
    : ObfuscatorKey(DigestStream(source), scramble) {}

std::shared_ptr<const ObfuscatorKey> ObfuscatorKey::GetDefault() {
  const std::string bytes = ReadConfiguredKeyFile("obfuscationKeyFile");
  ViewStream source(bytes);
  return std::make_shared<const ObfuscatorKey>(source, true);
}

}  // namespace ZazeDovo::Engine::Obfusign
