#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <boost/smart_ptr/intrusive_ptr.hpp>
#include <boost/smart_ptr/intrusive_ref_counter.hpp>

#include "decomposition/nodedata.h"
#include "decomposition/nodetype.h"

namespace ZazeDovo::Engine::Mime {
class Message;
}

namespace ZazeDovo::Engine::DecompositionTree {

// A node of the tree over one message. Its children are built kind by kind, on first request, and
// kept. A node that a script keeps can reach another thread, so a tree grows under one lock.
//
// A parent owns its children, but a script can keep any node after its parent has gone. So a
// node's data either owns its strings or refers to bytes that were handed to Keep, by the node
// itself or by an ancestor before the node was created. It never refers into another node's data.
class DecompositionNode : public NodeData, public std::enable_shared_from_this<DecompositionNode> {
 public:
  using Parent = std::weak_ptr<DecompositionNode>;
  using Children = std::vector<std::shared_ptr<DecompositionNode>>;

  // In the order made; none for a kind that this node does not have. After a failure the next
  // request starts afresh.
  Children GetChildren(NodeType::NODE_TYPE kind);

  // Null for the root, and once the parent has gone.
  std::shared_ptr<DecompositionNode> GetParent() const;

  // This node as plain node data.
  std::shared_ptr<NodeData> GetNode() { return weak_from_this().lock(); }

  // The root answers these; they raise VORN_E_POINTER once it is out of reach.
  virtual const Mime::Message& GetMessage() const;
  virtual const RuleSet::LoadedRuleSet& GetRuleSet() const;
  virtual std::shared_ptr<NodeData> GetConnectionData() const;  // May be null.

  virtual const char* GetName() const = 0;
  virtual NodeType::NODE_TYPE GetType() const = 0;

  // Makes a T from the parent and the arguments, and lists it there under its own kind.
  template <class T, class... Args>
  static std::shared_ptr<T> CreateImpl(const Parent& parent, Args&&... args) {
    auto node = std::make_shared<T>(parent, std::forward<Args>(args)...);
    VerifyPointer(parent.lock())->Adopt(node);
    return node;
  }

  // Traces the node's data when the setting "nodetrace" names its kind. A malformed setting throws
  // boost::bad_get, also while the trace is off.
  void TraceContents() const;

  static Lua::ClassDescription GetMethods();

 protected:
  DecompositionNode();                               // For the root.
  explicit DecompositionNode(const Parent& parent);  // Raises VORN_E_POINTER without a parent.
  ~DecompositionNode() override;

  // Creates the children of that kind, if this class has any.
  virtual void DecomposeTo(NodeType::NODE_TYPE /*kind*/) {}

  // Makes a T from `args` that lives as long as this node, or any node created below it from now
  // on. It must not own a node or the rule set: both would be cycles.
  template <class T, class... Args>
  T& Keep(Args&&... args);
  std::string_view Keep(std::string text) { return Keep<QzString>(std::move(text)); }

  // From now on this node, and every node created below it, also keeps what `other` keeps now:
  // for data that refers to what another node of the tree made.
  void KeepWhatIsKeptBy(const DecompositionNode& other) {
    Keep<boost::intrusive_ptr<const Kept>>(other.m_kept.Get());
  }

  // The children of that kind made so far; none is built. The caller holds the tree's lock.
  Children GetChildrenMade(NodeType::NODE_TYPE kind) const;

  // For a change, outside DecomposeTo, to something from which children are built.
  std::unique_lock<std::recursive_mutex> LockTree() const;

 private:
  // A list that a node shares with its ancestors, newest first. Millions of nodes hold a share, so
  // each entry counts its shares itself.
  struct Kept : boost::intrusive_ref_counter<Kept, boost::thread_safe_counter> {
    explicit Kept(boost::intrusive_ptr<const Kept> earlierEntries)
        : earlier(std::move(earlierEntries)) {}
    Kept(const Kept&) = delete;
    Kept& operator=(const Kept&) = delete;
    virtual ~Kept() = default;

    const boost::intrusive_ptr<const Kept> earlier;
  };

  // A kept object lies in its entry of the list: one allocation.
  template <class T>
  struct KeptValue final : Kept {
    template <class... Args>
    explicit KeptValue(boost::intrusive_ptr<const Kept> earlierEntries, Args&&... args)
        : Kept(std::move(earlierEntries)), value(std::forward<Args>(args)...) {}

    T value;
  };

  struct TreeMutex;

  // The newest entry, of which it holds a share. A thread reads it to find the tree's lock before
  // it takes that lock, while a thread that holds it may put a newer entry in place. Both lead to
  // the same lock, and the newer one holds the older.
  class KeptList final {
   public:
    explicit KeptList(boost::intrusive_ptr<const Kept> newest) : m_newest(newest.detach()) {}
    KeptList(const KeptList&) = delete;
    KeptList& operator=(const KeptList&) = delete;
    ~KeptList() { intrusive_ptr_release(m_newest.load(std::memory_order_relaxed)); }

    boost::intrusive_ptr<const Kept> Get() const {
      return boost::intrusive_ptr<const Kept>(m_newest.load(std::memory_order_acquire));
    }
    const Kept& GetNewest() const { return *m_newest.load(std::memory_order_acquire); }
    void Put(boost::intrusive_ptr<const Kept> newest) {
      intrusive_ptr_release(m_newest.exchange(newest.detach(), std::memory_order_release));
    }

   private:
    std::atomic<const Kept*> m_newest;
  };

  explicit DecompositionNode(const std::shared_ptr<DecompositionNode>& parent);

  void Adopt(std::shared_ptr<DecompositionNode> child);
  template <class Visit>
  void ForEachChild(Visit visit) const;
  template <class Remove>
  void RemoveChildren(Remove remove) noexcept;

  // A tree has many small nodes, so each holds only what it must. The tree's mutex is the first
  // object that the root keeps, and so the last of every node's kept objects.
  //
  // A parent that goes before its children clears their links to it; both sides take the tree's
  // lock for that link.
  DecompositionNode* m_parent = nullptr;
  KeptList m_kept;
  // The children of all kinds, in the order made. Most nodes have none or one, so the first lies
  // in place, and any others in an array of at least the power of two at or above their count.
  std::shared_ptr<DecompositionNode> m_firstChild;
  std::unique_ptr<std::shared_ptr<DecompositionNode>[]> m_laterChildren;
  std::uint32_t m_laterCount = 0;
  std::uint32_t m_builtKinds = 0;  // A bit for each kind.
};

template <class T, class... Args>
T& DecompositionNode::Keep(Args&&... args) {
  // The list is copied, not moved: a T that fails to be made leaves it as it was.
  auto* const kept = new KeptValue<T>(m_kept.Get(), std::forward<Args>(args)...);
  m_kept.Put(kept);
  return kept->value;
}

}  // namespace ZazeDovo::Engine::DecompositionTree
