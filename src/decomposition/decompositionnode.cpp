#include "decomposition/decompositionnode.h"

#include "common/neverdestroyed.h"
#include "common/preferenceset.h"
#include "lua/luadatatype.h"

namespace ZazeDovo::Engine::DecompositionTree {
namespace {

int LuaGetChildren(Lua::LuaState& state) {
  const auto self = state.GetSelf<DecompositionNode>();
  const auto kind = VerifyPointer(state.Get<std::shared_ptr<NodeType>>(2));
  state.Push(self->GetChildren(kind->Get()));
  return 1;
}

}  // namespace

// A list that a node shares with its ancestors, newest first.
struct DecompositionNode::Kept {
  std::shared_ptr<const void> object;
  std::shared_ptr<const Kept> earlier;
};

DecompositionNode::DecompositionNode() : m_treeMutex(std::make_shared<std::recursive_mutex>()) {}

DecompositionNode::DecompositionNode(const Parent& parent) : m_parent(parent) {
  const auto owner = VerifyPointer(parent.lock());
  m_kept = owner->m_kept;
  m_treeMutex = owner->m_treeMutex;
}

const VariantList& DecompositionNode::GetChildren(NodeType::NODE_TYPE kind) {
  const auto lock = LockTree();
  // A kind that has children is built, also when the decomposition of another kind made them.
  if (!m_builtKinds[kind] && !m_children.contains(kind)) {
    try {
      DecomposeTo(kind);
    } catch (...) {
      m_children.erase(kind);
      throw;
    }
    m_builtKinds.set(kind);
  }
  static const NeverDestroyed<VariantList> none;
  const auto entry = m_children.find(kind);
  return entry == m_children.end() ? *none : entry->second;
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

void DecompositionNode::Keep(std::shared_ptr<const void> object) {
  m_kept = std::make_shared<const Kept>(Kept{std::move(object), m_kept});
}

std::string_view DecompositionNode::Keep(std::string text) {
  const auto kept = std::make_shared<const std::string>(std::move(text));
  Keep(kept);
  return *kept;
}

void DecompositionNode::Adopt(std::shared_ptr<DecompositionNode> child) {
  VariantList& siblings = m_children[child->GetType()];
  siblings.emplace_back(std::move(child));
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
