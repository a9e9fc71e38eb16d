#pragma once

#include <string>
#include <string_view>
#include <variant>

#include "common/basestring.h"

namespace ZazeDovo::Engine::Common::Type {

// A string that either refers to characters held elsewhere or owns them. A copy of a referring
// string refers to the same characters.
template <class charT>
class BasicQzString final : public BasicBaseString<charT, BasicQzString<charT>> {
 public:
  BasicQzString() = default;
  BasicQzString(const charT* literal) : m_text(Referring(literal)) {}
  BasicQzString(BasicRefString<charT> text) : m_text(text) {}
  BasicQzString(std::basic_string<charT> text) : m_text(Owning(std::move(text))) {}

  // A view does not say who keeps its characters, so the caller does.
  static BasicQzString Refer(std::basic_string_view<charT> text) { return Referring(text); }
  static BasicQzString Copy(std::basic_string_view<charT> text) {
    return std::basic_string<charT>(text);
  }

  std::basic_string_view<charT> View() const {
    if (const auto* referring = std::get_if<Referring>(&m_text)) return referring->View();
    return std::get<Owning>(m_text).View();
  }

  // These two change the string: never call them on one that other threads read.
  void MakeOwned() {
    if (std::holds_alternative<Referring>(m_text)) m_text = Owning(View());
  }
  std::basic_string<charT>& GetString() {
    try {
      MakeOwned();
    } catch (...) {
      Raise(VORN_E_FAIL);
    }
    return std::get<Owning>(m_text).GetString();
  }

 private:
  using Referring = BasicRefString<charT>;
  using Owning = BasicMutableString<charT>;

  std::variant<Referring, Owning> m_text;
};

using QzString = BasicQzString<char>;
using WideQzString = BasicQzString<wchar_t>;

}  // namespace ZazeDovo::Engine::Common::Type

namespace ZazeDovo::Engine {
using Common::Type::QzString;
using Common::Type::WideQzString;
}  // namespace ZazeDovo::Engine
