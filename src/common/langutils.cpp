#include "common/langutils.h"

#include <cstdlib>

namespace ZazeDovo::Engine::Common::Util {

void LangUtils::GetSystemLanguage(std::string& language) {
  const char* variable = std::getenv("LANG");
  if (!variable) return;
  language = variable;
  StripLocaleSuffix(language);
  // Chinese is the one language whose descriptions differ by country.
  for (const char* chinese : {"zh_CN", "zh_TW"}) {
    if (language.find(chinese) != std::string::npos) return;
  }
  StripSubLang(language);
  if (language == "C" || language == "POSIX") language = "en";
}

void LangUtils::StripLocaleSuffix(std::string& text) {
  text = text.substr(0, text.find_first_of("@.+,"));
}

void LangUtils::StripSubLang(std::string& text) { text = text.substr(0, text.find('_')); }

}  // namespace ZazeDovo::Engine::Common::Util
