#pragma once

#include <string>

namespace ZazeDovo::Engine::Common::Util {

class LangUtils final {
 public:
  LangUtils() = delete;

  // The language code in $LANG: "de" for "de_DE.UTF-8". Without $LANG, `language` stays as it is.
  static void GetSystemLanguage(std::string& language);

  // Cuts the text at its first "@", ".", "+" or ",".
  static void StripLocaleSuffix(std::string& text);

  // Cuts the text at its first "_".
  static void StripSubLang(std::string& text);
};

}  // namespace ZazeDovo::Engine::Common::Util
