#pragma once

#include <string>
#include <string_view>

#include "support/testkeys.h"

namespace ZazeDovo::Engine {

inline const std::string kNotModified = "HTTP/1.1 304 Not Modified\r\n\r\n";

// Builds an answer of the update server: AnswerBuilder(keys).Package("core", package).Build().
// Header lines are given with their line ends.
class AnswerBuilder final {
 public:
  explicit AnswerBuilder(const TestKeys& keys, std::string_view headers = "X-ZO3-Status: 0\r\n")
      : m_keys(keys), m_headers(headers) {}

  // Hides and signs the package.
  AnswerBuilder& Package(std::string_view name, std::string_view package);

  // A package's part around any bytes.
  AnswerBuilder& Attachment(std::string_view name, std::string_view body,
                            std::string_view moreHeaders = "");

  AnswerBuilder& Part(std::string_view headers, std::string_view body);

  std::string Build(std::string_view statusLines = "HTTP/1.1 200 OK\r\n") const;

 private:
  const TestKeys& m_keys;
  std::string m_headers;
  std::string m_parts;
};

}  // namespace ZazeDovo::Engine
