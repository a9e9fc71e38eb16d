#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "common/neverdestroyed.h"
#include "common/qzstring.h"
#include "common/trace.h"
#include "ree/regex.h"

namespace ZazeDovo::Engine {
namespace DecompositionTree {
class DecompositionNode;
class NodeData;
class NodeType;
}  // namespace DecompositionTree
namespace RuleSet {
class LoadedRuleSet;
}
namespace Scanner {
class ScanContext;
}
}  // namespace ZazeDovo::Engine

namespace ZazeDovo::Engine::Common::Type {

class Variant;
using VariantMap = std::map<QzString, Variant, SignedLess>;
using VariantList = std::vector<Variant>;
using StringSet = std::set<QzString, SignedLess>;

// A set of strings as a value holds it: in one array, in the order of a StringSet. A tree's node
// costs each string 40 bytes more, and sentence sets of millions of lines are made. It is built
// whole and read, never changed.
class SortedStrings final {
 public:
  using value_type = QzString;
  using const_iterator = std::vector<QzString>::const_iterator;

  // Collects the strings of a set. Until it finds that few of them repeat, it drops a string that
  // it already holds in order as the string comes, and it drops the other repeats whenever the
  // room is full: a text that says one thing a million times takes the room of one, and one that
  // says a thousand things in turn the room of a thousand. `most` is a quick bound on the number
  // of strings; `countAll` gives the exact one, and is called only when few of them repeat.
  class Builder final {
   public:
    Builder(std::size_t most, std::function<std::size_t()> countAll);
    void Add(QzString text);
    SortedStrings Build() &&;

   private:
    bool HoldsInOrder(std::string_view text);
    void SortRoom();

    // The first m_sorted strings are in order and differ; those after them are as they came.
    std::vector<QzString> m_strings;
    std::size_t m_sorted = 0;
    std::function<std::size_t()> m_countAll;
    bool m_dropsRepeats;
    bool m_roomHasGrown = false;
    std::size_t m_added = 0;  // With those dropped as they came.
    // For each hash of a text, where among the sorted strings one was last found: while
    // the room drops repeats, a place for each string that it holds, a power of two of them.
    std::vector<std::uint32_t> m_found;
  };

  SortedStrings() = default;
  explicit SortedStrings(StringSet set);
  // Sorts them and keeps one of each text.
  explicit SortedStrings(std::vector<QzString> strings);

  const_iterator begin() const { return m_strings.begin(); }
  const_iterator end() const { return m_strings.end(); }
  std::size_t size() const { return m_strings.size(); }
  bool empty() const { return m_strings.empty(); }
  bool contains(std::string_view text) const;

  bool operator==(const SortedStrings& other) const = default;

 private:
  std::vector<QzString> m_strings;
};

// Throws boost::bad_get. Scripts see its text, so the type stays Boost's.
[[noreturn]] void ThrowBadGet();

// A container that a value keeps behind a pointer: a map is twice the size of anything else that
// a value holds, and node data holds millions of values. A copy copies the container,
// and one that has been moved from reads as empty.
template <class T>
class Boxed final {
 public:
  // An empty container takes no box.
  explicit Boxed(T container) {
    if (!container.empty()) m_container = std::make_unique<T>(std::move(container));
  }
  Boxed(const Boxed& other) : Boxed(T(other.Get())) {}
  Boxed(Boxed&& other) noexcept = default;
  Boxed& operator=(const Boxed& other) { return *this = Boxed(other); }
  Boxed& operator=(Boxed&& other) noexcept = default;
  ~Boxed() = default;

  const T& Get() const { return m_container ? *m_container : Empty(); }
  T& Get() {
    if (!m_container) m_container = std::make_unique<T>();
    return *m_container;
  }

  bool operator==(const Boxed& other) const { return Get() == other.Get(); }

  // Made with the library for each T that a Variant boxes (see NeverDestroyed).
  static const T& Empty() {
    static const NeverDestroyed<T> empty;
    return *empty;
  }

 private:
  std::unique_ptr<T> m_container;
};

// Strings that refer to characters held elsewhere, as the lines of a node's text do: a view each,
// half of what a list of values takes for them, and texts of millions of lines are split. Most
// texts of a message have one line, which lies in place; more lie in an array of their exact
// size. Scripts and rules see a list of strings.
class Lines final {
 public:
  using value_type = std::string_view;
  using const_iterator = const std::string_view*;

  Lines() noexcept : m_many() {}
  explicit Lines(const std::vector<std::string_view>& lines);
  // `count` lines, each the next result of `next`, which must not throw.
  template <class Next>
  Lines(std::size_t count, Next next);
  Lines(const Lines& other);
  Lines(Lines&& other) noexcept;
  Lines& operator=(Lines other) noexcept;
  ~Lines();

  const_iterator begin() const { return m_size == 1 ? &m_one : m_many.get(); }
  const_iterator end() const { return begin() + m_size; }
  std::size_t size() const { return m_size; }
  bool empty() const { return m_size == 0; }
  std::string_view operator[](std::size_t index) const { return begin()[index]; }

  // Compares the characters.
  bool operator==(const Lines& other) const;

 private:
  // Moves the lines of `other` into this, which holds none yet, and leaves `other` empty.
  void Take(Lines& other) noexcept;

  std::size_t m_size = 0;
  union {
    std::string_view m_one;                      // When m_size is 1.
    std::unique_ptr<std::string_view[]> m_many;  // Otherwise; null when there are none.
  };
};

template <class Next>
Lines::Lines(std::size_t count, Next next) : m_size(count) {
  if (count == 1) {
    std::construct_at(&m_one, next());
    return;
  }
  std::construct_at(&m_many, count > 0 ? std::make_unique<std::string_view[]>(count) : nullptr);
  for (std::size_t index = 0; index < count; ++index) m_many[index] = next();
}

template <class T>
struct Stored {
  using Type = T;
};
template <>
struct Stored<VariantMap> {
  using Type = Boxed<VariantMap>;
};

// The engine's dynamically typed value: node data, rule parameters, settings and whatever crosses
// into or out of Lua. Copying copies containers and shares the objects behind pointers. Values of
// different kinds are never equal, not even 1 and 1.0.
class Variant final {
 public:
  // Maps stand here in their boxes.
  using Value = std::variant<
      bool, int, double, QzString, WideQzString, RegexEngine::Regex, Boxed<VariantMap>, VariantList,
      SortedStrings, Lines, std::shared_ptr<RegexEngine::Regex>,
      std::shared_ptr<RegexEngine::RegexOptions>, std::shared_ptr<Scanner::ScanContext>,
      std::shared_ptr<DecompositionTree::NodeType>, std::shared_ptr<DecompositionTree::NodeData>,
      std::shared_ptr<DecompositionTree::DecompositionNode>,
      std::shared_ptr<RuleSet::LoadedRuleSet>, std::shared_ptr<StringSet>>;

  // The default is false.
  Variant() noexcept;
  template <std::same_as<bool> Bool>  // A template, or every pointer would turn into a Boolean.
  Variant(Bool value) : m_value(value) {}
  Variant(int value);
  Variant(double value);
  Variant(const char* literal);  // Refers to the text.
  Variant(std::string text);     // Owns the text.
  Variant(QzString text);
  Variant(WideQzString text);
  Variant(RegexEngine::Regex regex);
  Variant(VariantMap map);
  Variant(VariantList list);
  Variant(StringSet set);
  Variant(SortedStrings set);
  Variant(Lines lines);
  template <class T>
  Variant(std::shared_ptr<T> object)
      : m_value(std::in_place_type<std::shared_ptr<T>>, std::move(object)) {}

  // Out of line: they are large, and nearly every file would compile them.
  Variant(const Variant& other);
  Variant(Variant&& other) noexcept;
  Variant& operator=(const Variant& other);
  Variant& operator=(Variant&& other) noexcept;
  ~Variant();

  bool operator==(const Variant& other) const;

  const Value& GetValue() const { return m_value; }

  template <class T>
  bool Is() const {
    return std::holds_alternative<typename Stored<T>::Type>(m_value);
  }

  // Null when the value is of another kind.
  template <class T>
  const T* GetIf() const {
    const auto* stored = std::get_if<typename Stored<T>::Type>(&m_value);
    if constexpr (std::is_same_v<T, typename Stored<T>::Type>) {
      return stored;
    } else {
      return stored ? &stored->Get() : nullptr;
    }
  }
  template <class T>
  T* GetIf() {
    auto* stored = std::get_if<typename Stored<T>::Type>(&m_value);
    if constexpr (std::is_same_v<T, typename Stored<T>::Type>) {
      return stored;
    } else {
      return stored ? &stored->Get() : nullptr;
    }
  }

  // Throws boost::bad_get when the value is of another kind.
  template <class T>
  const T& Get() const {
    if (!Is<T>()) ThrowBadGet();
    return *GetIf<T>();
  }
  template <class T>
  T& Get() {
    if (!Is<T>()) ThrowBadGet();
    return *GetIf<T>();
  }

 private:
  Value m_value;
};

// The value under `key`, or null.
const Variant* FindValue(const VariantMap& map, std::string_view key);

// The value under `key`; null when there is none or it is of another kind.
template <class T>
const T* FindAs(const VariantMap& map, std::string_view key) {
  const Variant* value = FindValue(map, key);
  return value ? value->GetIf<T>() : nullptr;
}

// A trace piece: the value with its tabs and line ends written as \t, \n and \r.
struct VEWS {
  const Variant& value;
};

TraceLine& operator<<(TraceLine& line, const VEWS& escaped);
TraceLine& WriteVariant(TraceLine& line, const Variant& value, bool escape);

// A template, or it would compete for everything that converts to a Variant.
TraceLine& operator<<(TraceLine& line, const std::same_as<Variant> auto& value) {
  return WriteVariant(line, value, false);
}

}  // namespace ZazeDovo::Engine::Common::Type

namespace ZazeDovo::Engine {
using Common::Type::FindAs;
using Common::Type::FindValue;
using Common::Type::Lines;
using Common::Type::SortedStrings;
using Common::Type::StringSet;
using Common::Type::Variant;
using Common::Type::VariantList;
using Common::Type::VariantMap;
using Common::Type::VEWS;
}  // namespace ZazeDovo::Engine
