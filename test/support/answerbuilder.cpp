#include "support/answerbuilder.h"

namespace ZazeDovo::Engine {

AnswerBuilder& AnswerBuilder::Package(std::string_view name, std::string_view package) {
  return Attachment(name, m_keys.Sign(m_keys.Hide(package)));
}

AnswerBuilder& AnswerBuilder::Attachment(std::string_view name, std::string_view body,
                                         std::string_view moreHeaders) {
  std::string headers = "Content-Disposition: attachment\r\nContent-Transfer-Encoding: binary\r\n";
  headers.append("X-ZO3-Component-Name: ").append(name).append("\r\n").append(moreHeaders);
  return Part(headers, body);
}

AnswerBuilder& AnswerBuilder::Part(std::string_view headers, std::string_view body) {
  m_parts.append("--next part\r\n").append(headers).append("\r\n").append(body).append("\r\n");
  return *this;
}

std::string AnswerBuilder::Build(std::string_view statusLines) const {
  const std::string body = m_parts + "--next part--\r\n";
  return std::string(statusLines) + m_headers +
         "Content-Type: multipart/mixed; boundary=\"next part\"\r\n"
         "Content-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace ZazeDovo::Engine
