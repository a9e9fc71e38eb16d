#pragma once

#include <string_view>

#include "html/parseresult.h"

namespace ZazeDovo::Engine::Html {

class Parser final {
 public:
  Parser() = delete;

  // Takes any bytes, but needs a buffer even for none (VORN_E_POINTER). What a failed parse left
  // in `result` is dropped first. Running out of memory on the way raises VORN_E_HTML_PARSE.
  static void Parse(ParseResult& result, std::string_view document);
};

}  // namespace ZazeDovo::Engine::Html
