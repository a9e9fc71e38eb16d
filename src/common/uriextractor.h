#pragma once

#include <string_view>

#include "common/uridecoder.h"

namespace ZazeDovo::Engine::Common::Util {

class UriExtractor final {
 public:
  UriExtractor() = delete;

  // Hands the URIs in a text, which may be HTML, to the decoder, and adds the e-mail addresses to
  // its results as "mailto:" entries. A VornResultException is traced and ends the search; what
  // was found until then stays.
  static void Process(std::string_view text, UriDecoder& decoder, const UriDOpts& opts = {});
};

}  // namespace ZazeDovo::Engine::Common::Util

namespace ZazeDovo::Engine {
using Common::Util::UriExtractor;
}
