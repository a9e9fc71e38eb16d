#pragma once

#include <array>
#include <atomic>
#include <string_view>

namespace ZazeDovo::Engine::Common::Config {

// The one language in which the process reports rule descriptions.
class LocaleConfig final {
 public:
  static constexpr std::array<const char*, 8> SupportedLanguages = {"zh_TW", "zh_CN", "de", "en",
                                                                    "es",    "fr",    "ja", "ko"};

  LocaleConfig() = delete;

  // Takes the language from the environment; one that is not supported gives English.
  static void Init();

  static std::string_view CurrentLanguage() { return s_currentLanguage.load(); }

 private:
  static constexpr const char* kDefaultLanguage = "en";

  static void VerifyAndSetDefault(std::string_view language);

  static inline std::atomic<const char*> s_currentLanguage = kDefaultLanguage;
};

}  // namespace ZazeDovo::Engine::Common::Config
