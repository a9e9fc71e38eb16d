/*
 * Walks a response from its front, taking a status line and its header block in turn for as long
 * as another status line follows at once. The helpers shorten one shared view by what they take,
 * so the distance to its start gives each line's end.
 */
#include "http/response.h"

#include <charconv>
#include <optional>

#include "common/ascii.h"

namespace ZazeDovo::Engine::Http {
namespace {

using Ascii::RemovePrefix;

constexpr std::string_view kLineEnd = "\r\n";

bool SkipRun(std::string_view& text, bool (*inClass)(char)) {
  return !Ascii::TakeWhile(text, inClass).empty();
}

// The code of a line such as "HTTP/1.1 200 OK", given without its line end.
std::optional<int> ParseStatusCode(std::string_view line) {
  const bool hasVersion = RemovePrefix(line, "HTTP/") && SkipRun(line, Ascii::IsDigit) &&
                          RemovePrefix(line, ".") && SkipRun(line, Ascii::IsDigit) &&
                          SkipRun(line, Ascii::IsSpace);
  // Exactly three digits count, so "HTTP/1.1 2000" has no code.
  if (!hasVersion || Ascii::SkipWhile(line, 0, Ascii::IsDigit) != 3) return std::nullopt;
  if (line.size() > 3 && !Ascii::IsSpace(line[3])) return std::nullopt;
  int code = 0;
  std::from_chars(line.data(), line.data() + 3, code);
  return code;
}

std::optional<int> TakeStatusLine(std::string_view& text) {
  const std::string_view line = text.substr(0, text.find_first_of(kLineEnd));
  std::string_view rest = text.substr(line.size());
  const auto code = ParseStatusCode(line);
  // The view moves only on success. A line that ends in a bare line feed, or not at all, is
  // refused.
  if (!code || !RemovePrefix(rest, kLineEnd)) return std::nullopt;
  text = rest;
  return code;
}

bool TakeEmptyLines(std::string_view& text) {
  const std::size_t size = text.size();
  while (text.starts_with(kLineEnd)) text.remove_prefix(kLineEnd.size());
  return text.size() < size;
}

void SkipHeaderBlock(std::string_view& text) {
  while (!text.empty() && !RemovePrefix(text, kLineEnd) && !RemovePrefix(text, "\n")) {
    // Without a line feed, the minimum makes this take all that is left.
    text.remove_prefix(std::min(text.find('\n'), text.size() - 1) + 1);
  }
}

}  // namespace

std::vector<StatusLine> FindStatusLines(std::string_view response) {
  std::vector<StatusLine> lines;
  std::string_view rest = response;
  while (const auto code = TakeStatusLine(rest)) {
    const bool hasHeaders = !TakeEmptyLines(rest);
    lines.push_back({*code, response.size() - rest.size()});
    // Empty lines right behind the status line have already ended its block; skipping again would
    // eat into what follows.
    if (hasHeaders) SkipHeaderBlock(rest);
  }
  return lines;
}

}  // namespace ZazeDovo::Engine::Http
