#pragma once

#include <memory>
#include <string_view>

#include "common/variant.h"

namespace ZazeDovo::Engine::DecompositionTree {

// One value, as scripts and rule tests are handed it: the content of a node, the connection data,
// an address list. An operation that needs a value of another kind throws boost::bad_get.
class NodeData {
 public:
  explicit NodeData(Variant data = QzString()) : m_data(std::move(data)) {}
  virtual ~NodeData() = default;
  NodeData(const NodeData&) = delete;
  NodeData& operator=(const NodeData&) = delete;

  // Its strings are valid while this object lives, also in a copy of the value.
  const Variant& GetData() const { return m_data; }
  std::string_view GetText() const { return m_data.Get<QzString>(); }

  // For a list. The index counts from 0; one beyond the end throws std::out_of_range.
  std::size_t Size() const;
  Variant GetAt(size_max_t index) const;

  // For a map.
  void SetValue(std::string_view key, Variant value);

  // Whether a set has this text, or an element in which this pattern is found. False for data
  // that is no set.
  bool Exists(const Variant& key) const;

  // The texts of the nodes in `items` and in its nested lists, run together.
  static std::shared_ptr<NodeData> Join(const VariantList& items);

  static Lua::ClassDescription GetMethods();

 protected:
  Variant m_data;
};

// The object in a value that holds a node or node data; throws boost::bad_get for any other.
std::shared_ptr<NodeData> GetNodeData(const Variant& value);

}  // namespace ZazeDovo::Engine::DecompositionTree
