#pragma once

#include "decomposition/headers.h"

namespace ZazeDovo::Engine::DecompositionTree {

// The header map with subjects in UTF-8, and each address list as "name <local@domain>".
class Utf8Headers final : public Headers {
 public:
  static std::shared_ptr<Utf8Headers> Create(const Parent& parent);

  using Headers::Headers;

  const char* GetName() const override { return "Utf8Headers"; }
  NodeType::NODE_TYPE GetType() const override { return NodeType::UTF8Headers; }

 private:
  std::optional<std::string> FormatText(std::string_view text) const override;
  std::optional<std::string> FormatAddresses(const Mime::AddressList& list) const override;
};

}  // namespace ZazeDovo::Engine::DecompositionTree
