/*
 * Makes throwaway keys for tests: the constructor fills a folder with key files, and the other
 * methods find those files again by name, so the names must agree throughout.
 */
#include "support/testkeys.h"

#include <random>
#include <sstream>

#include "obfusign/obfuscator.h"
#include "obfusign/signer.h"

namespace ZazeDovo::Engine {
namespace {

std::string RandomLetters(std::size_t count) {
  std::random_device random;
  std::string letters(count, '\0');
  for (char& letter : letters) letter = static_cast<char>('a' + random() % 26);
  return letters;
}

}  // namespace

TestKeys::TestKeys() : m_passPhrase(RandomLetters(9)) {
  m_folder.Write("obfuscation.key", RandomLetters(64));
  // The seed file is written while the arguments are evaluated, thus before Generate runs. Sign
  // needs the same pass phrase again for the private key.
  Obfusign::SignerKey::Generate(m_folder.Path("public.key").c_str(),
                                m_folder.Path("private.key").c_str(),
                                m_folder.Write("seed", RandomLetters(64)).c_str(), m_passPhrase);
}

std::string TestKeys::GetConfig() const {
  return "obfuscationKeyFile = '" + m_folder.Path("obfuscation.key") + "', updateKeyFile = '" +
         m_folder.Path("public.key") + "',";
}

std::string TestKeys::Hide(std::string_view plain, bool embedKeyCheck) const {
  std::istringstream source(m_folder.Read("obfuscation.key"));
  return Obfusign::Obfuscator::Hide(plain, embedKeyCheck, Obfusign::ObfuscatorKey(source, true));
}

std::string TestKeys::Sign(std::string_view payload) const {
  // Signs a copy in memory, on a stream open for both reading and writing, so the caller's payload
  // stays as it is.
  std::stringstream file{std::string(payload)};
  Obfusign::Signer::Sign(file, m_folder.Path("private.key").c_str(), m_passPhrase);
  return std::move(file).str();
}

}  // namespace ZazeDovo::Engine
