#include "decomposition/usedcharset.h"

#include "common/ascii.h"
#include "decomposition/charsetdeclarations.h"

namespace ZazeDovo::Engine::DecompositionTree {
namespace {

std::string NormaliseCharset(std::string_view name) {
  std::string bare(name);
  std::erase_if(bare, [](char c) { return c == '-' || c == '_' || c == '.'; });
  return Ascii::ToUpper(Ascii::TrimRight(bare, [](char c) { return c == '\r' || c == '\n'; }));
}

}  // namespace

std::shared_ptr<UsedCharset> UsedCharset::Create(const Parent& parent,
                                                 std::string_view fieldCharset) {
  auto node = CreateImpl<UsedCharset>(parent, fieldCharset);
  node->TraceContents();
  return node;
}

UsedCharset::UsedCharset(const Parent& parent, std::string_view fieldCharset)
    : DecompositionNode(parent) {
  StringSet names;
  for (const std::string_view name : FindCharsetDeclarations(GetParent()->GetText())) {
    names.insert(NormaliseCharset(name));
  }
  if (!fieldCharset.empty()) names.insert(NormaliseCharset(fieldCharset));
  m_data = std::move(names);
}

}  // namespace ZazeDovo::Engine::DecompositionTree
