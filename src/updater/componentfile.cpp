/*
 * Converts file content between its plain and hidden forms and compares plain content with an
 * expected SHA-1.
 */
#include "updater/componentfile.h"

#include "common/error.h"
#include "common/sha1.h"
#include "obfusign/obfuscator.h"

namespace ZazeDovo::Engine::Updater {

using Obfusign::Obfuscator;
using Obfusign::ObfuscatorKey;

std::string HideContent(std::string_view plain) {
  return Obfuscator::Hide(plain, true, *ObfuscatorKey::GetDefault());
}

std::string ShowContent(std::string_view hidden) {
  return Obfuscator::Show(hidden, true, *ObfuscatorKey::GetDefault());
}

void VerifyChecksum(std::string_view plain, std::string_view checksum) {
  // Compared as text, so an empty checksum raises too; a caller that accepts files without one
  // must test for that first.
  if (Sha1(plain).GetHex() != checksum) Raise(VORN_E_CHECKSUM_MISMATCH);
}

}  // namespace ZazeDovo::Engine::Updater
