#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ZazeDovo::Engine::Http {

using Uri = std::string;

// The bytes of an answer: status line, header lines, empty line and body.
using Response = std::string;

struct StatusLine {
  int code;
  std::size_t end;  // Just behind its CR LF and any empty lines that follow at once.
};

// The status lines ahead of the first body: the first line of the text, and each line right after
// the empty line that ends an earlier one's header block (a proxy's answer, then the server's).
// Text that looks like a status line anywhere else is data.
std::vector<StatusLine> FindStatusLines(std::string_view response);

}  // namespace ZazeDovo::Engine::Http
