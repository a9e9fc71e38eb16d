#include "decomposition/decompositionnode.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <new>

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

auto OfKind(NodeType::NODE_TYPE kind) {
  return
      [kind](const std::shared_ptr<DecompositionNode>& child) { return child->GetType() == kind; };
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
  std::for_each_n(m_laterChildren.get(), m_laterCount, visit);
}

static_assert(NodeType::ConnectionPoint < 32,
              "A node notes the kinds that it has built in 32 bits");

DecompositionNode::Children DecompositionNode::GetChildren(NodeType::NODE_TYPE kind) {
  const auto lock = LockTree();
  Children children = GetChildrenMade(kind);
  // A kind that has children is built, also when the decomposition of another kind made them.
  const std::uint32_t bit = std::uint32_t{1} << kind;
  if (!children.empty() || (m_builtKinds & bit) != 0) return children;
  try {
    DecomposeTo(kind);
  } catch (...) {
    RemoveChildren(OfKind(kind));
    throw;
  }
  m_builtKinds |= bit;
  return GetChildrenMade(kind);
}

DecompositionNode::Children DecompositionNode::GetChildrenMade(NodeType::NODE_TYPE kind) const {
  const auto ofKind = OfKind(kind);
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
  auto* const later = m_laterChildren.get();
  auto* const removed = std::remove_if(later, later + m_laterCount, remove);
  std::fill(removed, later + m_laterCount, nullptr);
  m_laterCount = static_cast<std::uint32_t>(removed - later);
  if (!m_firstChild || !remove(m_firstChild)) return;
  m_firstChild.reset();
  if (m_laterCount == 0) return;
  m_firstChild = std::move(later[0]);
  std::move(later + 1, later + m_laterCount, later);
  later[--m_laterCount].reset();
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
  // The array is full when the count is a power of two, or none has been made.
  if (m_laterCount == 0 || std::has_single_bit(m_laterCount)) {
    if (m_laterCount > std::numeric_limits<std::uint32_t>::max() / 2) throw std::bad_alloc();
    auto grown = std::make_unique<std::shared_ptr<DecompositionNode>[]>(
        std::max<std::size_t>(1, std::size_t{2} * m_laterCount));
    std::move(m_laterChildren.get(), m_laterChildren.get() + m_laterCount, grown.get());
    m_laterChildren = std::move(grown);
  }
  m_laterChildren[m_laterCount++] = std::move(child);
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
