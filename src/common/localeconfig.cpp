#include "common/localeconfig.h"

#include <algorithm>
#include <string>

#include "common/langutils.h"
#include "common/trace.h"

namespace ZazeDovo::Engine::Common::Config {

void LocaleConfig::Init() {
  std::string language(CurrentLanguage());
  Util::LangUtils::GetSystemLanguage(language);
  VerifyAndSetDefault(language);
}

void LocaleConfig::VerifyAndSetDefault(std::string_view language) {
  const auto* found = std::find(SupportedLanguages.begin(), SupportedLanguages.end(), language);
  const bool supported = found != SupportedLanguages.end();
  if (!supported) VORN_TRACE("Unsupported Language setting it to default.");
  s_currentLanguage = supported ? *found : kDefaultLanguage;
}

}  // namespace ZazeDovo::Engine::Common::Config
