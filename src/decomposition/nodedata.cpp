/*
 * Gives scripts and rules typed access to one Variant and joins the texts of several nodes into a
 * new object. The accessors test for the kinds they can serve and otherwise let Get throw, while
 * Exists answers false for data that is no set. Join walks nested lists down to single nodes, and
 * GetNodeData unwraps what a script passed in. GetMethods publishes the operations to Lua.
 */
#include "decomposition/nodedata.h"

#include <algorithm>
#include <stdexcept>

#include "decomposition/decompositionnode.h"
#include "lua/luadatatype.h"
#include "ree/ree.h"

namespace ZazeDovo::Engine::DecompositionTree {
namespace {

// A value that is no string adds nothing and raises no error.
void AppendString(const Variant& value, std::string& target) {
  if (const auto* text = value.GetIf<QzString>()) target += *text;
}

// Elements run together without a separator: the lines "ab" and "cd" give "abcd". A node whose
// data is a map or a set contributes nothing.
void DoJoin(const NodeData& node, std::string& target) {
  if (const auto* list = node.GetData().GetIf<VariantList>()) {
    for (const Variant& element : *list) AppendString(element, target);
  } else if (const auto* lines = node.GetData().GetIf<Lines>()) {
    for (const std::string_view line : *lines) target += line;
  } else {
    AppendString(node.GetData(), target);
  }
}

// Goes depth first, so {a, {b, c}, d} joins in the order a, b, c, d. An item that is neither a
// container nor a node, such as a bare string, makes GetNodeData throw.
void DoJoin(const VariantList& items, std::string& target) {
  for (const Variant& item : items) {
    if (const auto* list = item.GetIf<VariantList>()) {
      DoJoin(*list, target);
    } else if (const auto* map = item.GetIf<VariantMap>()) {
      // An empty list comes from Lua as a map.
      if (!map->empty()) Raise(VORN_E_INVALID_ARGUMENT);
    } else {
      DoJoin(*VerifyPointer(GetNodeData(item)), target);
    }
  }
}

// Gives no value at all for a missing key.
int GetValue(Lua::LuaState& state) {
  const auto self = state.GetSelf<NodeData>();
  // Argument 1 is the object itself, so the key is argument 2.
  const auto key = state.Get<std::string_view>(2);
  const Variant* value = FindValue(self->GetData().Get<VariantMap>(), key);
  if (!value) return 0;
  state.Push(*value);
  return 1;
}

}  // namespace

std::size_t NodeData::Size() const {
  if (const auto* lines = m_data.GetIf<Lines>()) return lines->size();
  return m_data.Get<VariantList>().size();
}

Variant NodeData::GetAt(size_max_t index) const {
  if (const auto* lines = m_data.GetIf<Lines>()) {
    // Compared before the cast, so that an index too large for std::size_t cannot be narrowed into
    // a valid one.
    if (index >= lines->size()) throw std::out_of_range("NodeData::GetAt");
    return QzString::Refer((*lines)[static_cast<std::size_t>(index)]);
  }
  return m_data.Get<VariantList>().at(index);
}

void NodeData::SetValue(std::string_view key, Variant value) {
  // The key is copied because the map outlives the caller's view. A value already stored under it
  // is replaced.
  m_data.Get<VariantMap>().insert_or_assign(QzString::Copy(key), std::move(value));
}

bool NodeData::Exists(const Variant& key) const {
  const auto* set = m_data.GetIf<SortedStrings>();
  if (!set) return false;
  if (const auto* text = key.GetIf<QzString>()) return set->contains(*text);
  // A text key is looked up whole, whereas a pattern is tried on the elements until one matches. A
  // key of neither kind throws.
  const Regex& regex = *VerifyPointer(key.Get<std::shared_ptr<Regex>>());
  return std::any_of(set->begin(), set->end(),
                     [&](const QzString& element) { return Ree::Search(element, regex); });
}

std::shared_ptr<NodeData> NodeData::Join(const VariantList& items) {
  std::string text;
  DoJoin(items, text);
  return std::make_shared<NodeData>(std::move(text));
}

Lua::ClassDescription NodeData::GetMethods() {
  using Bind = Lua::DataType<NodeData>;
  return {"NodeData",
          {{"new", Bind::LuaConstructor<Variant>}, {"Join", Bind::LuaStaticMethod<Join>}},
          {{"GetValue", Lua::HostFunction<GetValue>},
           {"GetData", Bind::LuaMethod<&NodeData::GetData>},
           {"SetValue", Bind::LuaMethodVoid<&NodeData::SetValue>},
           {"GetAt", Bind::LuaMethod<&NodeData::GetAt>},
           {"Size", Bind::LuaMethod<&NodeData::Size>},
           {"Exists", Bind::LuaMethod<&NodeData::Exists>}}};
}

std::shared_ptr<NodeData> GetNodeData(const Variant& value) {
  // The two pointer types are separate alternatives of the Variant, so a node has to be asked for
  // by its own type before it can be returned as its base.
  if (const auto* node = value.GetIf<std::shared_ptr<DecompositionNode>>()) return *node;
  return value.Get<std::shared_ptr<NodeData>>();
}

}  // namespace ZazeDovo::Engine::DecompositionTree
