#pragma once

#include <string>
#include <string_view>

#include "support/tempfolder.h"

namespace ZazeDovo::Engine {

// A new obfuscation key file and a new signing key pair, in a folder of their own.
class TestKeys final {
 public:
  TestKeys();

  // The two settings that name the keys, ending in a comma: ScopedConfig config(keys.GetConfig()).
  std::string GetConfig() const;

  // These work whatever configuration is loaded. Sign gives the payload and its signature.
  std::string Hide(std::string_view plain, bool embedKeyCheck = true) const;
  std::string Sign(std::string_view payload) const;

  // Holds "obfuscation.key", "public.key" and "private.key".
  const TempFolder& GetFolder() const { return m_folder; }
  const std::string& GetPassPhrase() const { return m_passPhrase; }

 private:
  TempFolder m_folder;
  std::string m_passPhrase;
};

}  // namespace ZazeDovo::Engine
