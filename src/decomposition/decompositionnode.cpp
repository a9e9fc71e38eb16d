#include "decomposition/decompositionnode.h"

#include <algorithm>

#include "common/preferenceset.h"
#include "lua/luadatatype.h"

namespace ZazeDovo::Engine::DecompositionTree {
namespace {

int LuaGetChildren(Lua::LuaState& state) {
  const auto self = state.GetSelf<DecompositionNode>();
  const auto kind = VerifyPointer(state.Get<std::shared_ptr<NodeType>>(2));
  state.PushArray(self->GetChildren(kind->Get()),
                  [&](const std::shared_ptr<DecompositionNode>& child) { state.Push(child); });
  return 1;
}

}  // namespace

struct DecompositionNode::TreeMutex final : Kept {
  TreeMutex() : Kept(nullptr) {}

  mutable std::recursive_mutex mutex;
};

DecompositionNode::DecompositionNode() : m_kept(new TreeMutex) {}

DecompositionNode::DecompositionNode(const Parent& parent)
    : DecompositionNode(VerifyPointer(parent.lock())) {}

DecompositionNode::DecompositionNode(const std::shared_ptr<DecompositionNode>& parent)
    : m_parent(parent.get()), m_kept(parent->m_kept.Get()) {}

DecompositionNode::~DecompositionNode() {
  if (!m_firstChild) return;
  const auto lock = LockTree();
  ForEachChild([](const auto& child) { child->m_parent = nullptr; });
}

// A node has few kept objects, so the walk is short.
std::unique_lock<std::recursive_mutex> DecompositionNode::LockTree() const {
  const Kept* last = &m_kept.GetNewest();
  while (last->earlier) last = last->earlier.get();
  return std::unique_lock(static_cast<const TreeMutex*>(last)->mutex);
}

template <class Visit>
void DecompositionNode::ForEachChild(Visit visit) const {
  if (m_firstChild) visit(m_firstChild);
  if (m_laterChildren) std::ranges::for_each(*m_laterChildren, visit);
}

DecompositionNode::Children DecompositionNode::GetChildren(NodeType::NODE_TYPE kind) {
  const auto lock = LockTree();
  Children children = GetChildrenMade(kind);
  // A kind that has children is built, also when the decomposition of another kind made them.
  if (!children.empty() || m_builtKinds[kind]) return children;
  try {
    DecomposeTo(kind);
  } catch (...) {
    RemoveChildren([kind](const auto& child) { return child->GetType() == kind; });
    throw;
  }
  m_builtKinds.set(kind);
  return GetChildrenMade(kind);
}

DecompositionNode::Children DecompositionNode::GetChildrenMade(NodeType::NODE_TYPE kind) const {
  const auto ofKind = [kind](const auto& child) { return child->GetType() == kind; };
  std::size_t count = 0;
  ForEachChild([&](const auto& child) { count += ofKind(child) ? 1 : 0; });
  Children children;
  children.reserve(count);
  ForEachChild([&](const auto& child) {
    if (ofKind(child)) children.push_back(child);
  });
  return children;
}

template <class Remove>
void DecompositionNode::RemoveChildren(Remove remove) noexcept {
  ForEachChild([&](const auto& child) {
    if (remove(child)) child->m_parent = nullptr;
  });
  if (m_laterChildren) std::erase_if(*m_laterChildren, remove);
  if (!m_firstChild || !remove(m_firstChild)) return;
  m_firstChild.reset();
  if (!m_laterChildren || m_laterChildren->empty()) return;
  m_firstChild = std::move(m_laterChildren->front());
  m_laterChildren->erase(m_laterChildren->begin());
}

std::shared_ptr<DecompositionNode> DecompositionNode::GetParent() const {
  const auto lock = LockTree();
  return m_parent ? m_parent->weak_from_this().lock() : nullptr;
}

const Mime::Message& DecompositionNode::GetMessage() const {
  return VerifyPointer(GetParent())->GetMessage();
}

const RuleSet::LoadedRuleSet& DecompositionNode::GetRuleSet() const {
  return VerifyPointer(GetParent())->GetRuleSet();
}

std::shared_ptr<NodeData> DecompositionNode::GetConnectionData() const {
  return VerifyPointer(GetParent())->GetConnectionData();
}

void DecompositionNode::TraceContents() const {
  const auto setting = Common::Config::GetConfigValue("nodetrace");
  if (!setting || !setting->Is<VariantList>()) return;
  bool raw = false;
  for (const Variant& element : setting->Get<VariantList>()) {
    if (const auto* options = element.GetIf<VariantMap>()) {
      const Variant* value = FindValue(*options, "raw");
      raw = value && value->Get<bool>();
    } else if (VerifyPointer(element.Get<std::shared_ptr<NodeType>>())->Get() == GetType()) {
      if (raw) {
        VORN_TRACE("Node ", GetName(), " raw data: ", m_data);
      } else {
        VORN_TRACE("Node ", GetName(), " data: ", VEWS{m_data});
      }
      return;
    }
  }
}

void DecompositionNode::Adopt(std::shared_ptr<DecompositionNode> child) {
  if (!m_firstChild) {
    m_firstChild = std::move(child);
    return;
  }
  if (!m_laterChildren) m_laterChildren = std::make_unique<Children>();
  m_laterChildren->push_back(std::move(child));
}

Lua::ClassDescription DecompositionNode::GetMethods() {
  using Bind = Lua::DataType<DecompositionNode>;
  Lua::ClassDescription description = NodeData::GetMethods();
  description.name = "DecompositionNode";
  description.methods.insert(description.methods.end(),
                             {{"GetChildren", Lua::HostFunction<LuaGetChildren>},
                              {"GetParent", Bind::LuaMethod<&DecompositionNode::GetParent>},
                              {"GetNode", Bind::LuaMethod<&DecompositionNode::GetNode>}});
  return description;
}

}  // namespace ZazeDovo::Engine::DecompositionTree
