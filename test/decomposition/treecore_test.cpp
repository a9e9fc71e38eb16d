/*
 * Checks how a decomposition node makes its children on request, files them by kind, recovers from
 * failures and looks to Lua scripts. Root is the tree under test: GetChildren leads to
 * DecomposeTo, which cuts one kept text into Word and Address children, counts its calls and
 * raises where a test has set a flag. The tests then compare the lists, the count and the trace.
 * The Lua cases run in order and share globals, so a later script can use what an earlier one
 * assigned.
 */
#include <boost/variant/get.hpp>

#include "decomposition/decompositionnode.h"
#include "support/luascript.h"
#include "support/scopedconfig.h"
#include "support/testing.h"
#include "support/threads.h"

namespace ZazeDovo::Engine::DecompositionTree {
namespace {

// Refers to a text that its parent keeps.
class Word final : public DecompositionNode {
 public:
  Word(const Parent& parent, std::string_view text) : DecompositionNode(parent) {
    m_data = QzString::Refer(text);
    // Must follow the assignment to m_data, because the trace prints the node's data.
    TraceContents();
  }
  const char* GetName() const override { return "Word"; }
  NodeType::NODE_TYPE GetType() const override { return NodeType::Body; }
};

class Address final : public DecompositionNode {
 public:
  Address(const Parent& parent, std::string_view text) : DecompositionNode(parent) {
    m_data = QzString::Refer(text);
  }
  const char* GetName() const override { return "Address"; }
  NodeType::NODE_TYPE GetType() const override { return NodeType::IpAddresses; }
};

// Stands for a kept object whose making fails.
struct Unmakeable {
  Unmakeable() { Raise(VORN_E_FAIL); }
};

class Root final : public DecompositionNode {
 public:
  const char* GetName() const override { return "Root"; }
  // Makes Keep fail inside the kept object's constructor, before there is an object to store.
  void KeepUnmakeable() { Keep<Unmakeable>(); }
  NodeType::NODE_TYPE GetType() const override { return NodeType::Root; }
  std::shared_ptr<NodeData> GetConnectionData() const override { return nullptr; }

  // Counts requests that really reached DecomposeTo; a request answered from children already
  // filed leaves it unchanged.
  int decompositions = 0;
  bool failHalfway = false;
  bool failAfterAddresses = false;

 private:
  // The kind asked for and the kind made can differ: Domains makes only a Word, whose kind is
  // Body, and IpAddresses makes both addresses and words. Kinds not handled here, such as Uris,
  // make nothing but are still counted.
  void DecomposeTo(NodeType::NODE_TYPE kind) override {
    ++decompositions;
    if (kind == NodeType::Domains) CreateImpl<Word>(weak_from_this(), m_text.substr(0, 3));
    if (kind == NodeType::IpAddresses) {
      for (int i = 0; i < 3; ++i) {
        // With the text "one\tand...", the addresses are "o", "n", "e" and the words at i + 4 are
        // "a", "n", "d", made in turn so that the two lists grow interleaved.
        CreateImpl<Address>(weak_from_this(), m_text.substr(i, 1));
        CreateImpl<Word>(weak_from_this(), m_text.substr(i + 4, 1));
      }
      if (failAfterAddresses) Raise(VORN_E_FAIL);
    }
    if (kind != NodeType::Body) return;
    CreateImpl<Word>(weak_from_this(), m_text.substr(0, 4));
    // Raises when one word exists already, so a retry that kept it would list three words instead
    // of two.
    if (failHalfway) Raise(VORN_E_FAIL);
    CreateImpl<Word>(weak_from_this(), m_text.substr(4));
  }

  // Children hold views into this text, so it has to live in storage that Keep provides and not in
  // a temporary string.
  std::string_view m_text = Keep("one\tand a longer second word"s);
};

TEST(DecompositionNode, BuildsEachKindOnceAndAgainAfterAFailure) {
  const auto root = std::make_shared<Root>();
  root->failHalfway = true;
  EXPECT_RAISES(VORN_E_FAIL, root->GetChildren(NodeType::Body));
  root->failHalfway = false;
  for (int request = 0; request < 2; ++request) {
    EXPECT_EQ(root->GetChildren(NodeType::Body).size(), 2u);
    EXPECT_THAT(root->GetChildren(NodeType::Uris), IsEmpty());
  }
  // One call failed, one made the two words and one found no Uris. The second round adds none, so
  // an empty result is remembered as well.
  EXPECT_EQ(root->decompositions, 3);
}

TEST(DecompositionNode, FilesAChildUnderItsOwnKind) {
  const auto root = std::make_shared<Root>();
  EXPECT_THAT(root->GetChildren(NodeType::Domains), IsEmpty());
  EXPECT_EQ(root->GetChildren(NodeType::Body).size(), 1u);
  // The request for Domains filed "one" under Body, and that is enough for Body to be answered
  // without a call of its own. The two words that DecomposeTo makes for Body therefore never
  // appear.
  EXPECT_EQ(root->decompositions, 1);
}

TEST(DecompositionNode, ListsTheChildrenOfEachKindInTheOrderMade) {
  const auto root = std::make_shared<Root>();
  const auto texts = [&](NodeType::NODE_TYPE kind) {
    std::string joined;
    for (const auto& child : root->GetChildren(kind)) joined += child->GetText();
    return joined;
  };
  EXPECT_EQ(texts(NodeType::IpAddresses), "one");
  EXPECT_EQ(texts(NodeType::Body), "and");
  EXPECT_EQ(texts(NodeType::IpAddresses), "one");
  // Compares pointers: a repeated request returns the same node, not an equal copy.
  EXPECT_EQ(root->GetChildren(NodeType::Body)[2], root->GetChildren(NodeType::Body)[2]);
  EXPECT_EQ(root->decompositions, 1);
}

// The first child made is the first to go; the words made beside the addresses stay, and a word
// made later comes after them.
TEST(DecompositionNode, AFailureTakesBackOnlyTheChildrenOfItsKind) {
  const auto root = std::make_shared<Root>();
  const auto texts = [&](NodeType::NODE_TYPE kind) {
    std::string joined;
    for (const auto& child : root->GetChildren(kind)) joined += child->GetText();
    return joined;
  };
  root->failAfterAddresses = true;
  EXPECT_RAISES(VORN_E_FAIL, root->GetChildren(NodeType::IpAddresses));
  // This request makes the word "one" and files it under Body, which gives "andone" next: "and"
  // survived the failed request and "one" was appended.
  EXPECT_EQ(texts(NodeType::Domains), "");
  EXPECT_EQ(texts(NodeType::Body), "andone");
  root->failAfterAddresses = false;
  EXPECT_EQ(texts(NodeType::IpAddresses), "one");
  // The calls are the failed IpAddresses, Domains, and IpAddresses again. Body needed none, since
  // it already held words.
  EXPECT_EQ(root->decompositions, 3);
}

TEST(DecompositionNode, KeepsItsBytesButNotItsParent) {
  auto root = std::make_shared<Root>();
  const auto word = root->GetChildren(NodeType::Body)[1];
  EXPECT_EQ(word->GetConnectionData(), nullptr);
  // Drops the last strong reference to the root. The word has only a weak link upwards, yet its
  // text must stay readable although the root kept it.
  root.reset();
  EXPECT_EQ(word->GetText(), "and a longer second word");
  EXPECT_EQ(word->GetParent(), nullptr);
  // The same call returned null while the root lived, since Root answers null; without a parent
  // there is nobody to ask and it raises.
  EXPECT_RAISES(VORN_E_POINTER, word->GetConnectionData());
  EXPECT_RAISES(VORN_E_POINTER, word->GetMessage());
  EXPECT_RAISES(VORN_E_POINTER, word->GetRuleSet());
}

TEST(DecompositionNode, KeepsWhatItHadWhenAnObjectFailsToBeMade) {
  const auto root = std::make_shared<Root>();
  EXPECT_RAISES(VORN_E_FAIL, root->KeepUnmakeable());
  EXPECT_EQ(root->GetChildren(NodeType::Body)[1]->GetText(), "and a longer second word");
}

// A script can hand a node to another thread, which may ask for its parent while the scan's thread
// lets the tree go.
TEST(DecompositionNode, FindsItsParentOrNoneWhileTheTreeGoes) {
  for (int round = 0; round < 100; ++round) {
    auto root = std::make_shared<Root>();
    const auto word = root->GetChildren(NodeType::Body)[1];
    RunOnThreads(2, [&](int thread) {
      if (thread == 0) {
        root.reset();
        return;
      }
      for (int ask = 0; ask < 100; ++ask) {
        // The returned pointer holds the root alive for the check below, even if the other thread
        // resets its own reference in between.
        if (const auto parent = word->GetParent()) {
          EXPECT_EQ(parent->GetType(), NodeType::Root);
        }
      }
    });
    EXPECT_EQ(word->GetParent(), nullptr);
  }
}

TEST(DecompositionNode, IsTracedWhenTheConfigurationNamesItsKind) {
  // Returns what is traced while a Root makes its two words under the given nodetrace list. The
  // configuration must be in place before the nodes are built, as a Word traces itself in its
  // constructor.
  const auto traceWith = [](const std::string& list) {
    const ScopedConfig config("nodetrace = {" + list + "}");
    const ScopedTrace trace;
    std::make_shared<Root>()->GetChildren(NodeType::Body);
    return trace.Read();
  };
  EXPECT_THAT(traceWith("{raw = true}, NodeType.Body()"), HasSubstr("Node Word raw data: one\t\n"));
  // The empty table after {raw = true} cancels the raw form, so the tab is printed as a backslash
  // and "t". The string behind the matching kind would throw as 'Body' does below, were it read.
  EXPECT_THAT(traceWith("{raw = true}, {}, NodeType.Body(), 'never read'"),
              HasSubstr("Node Word data: one\\t\n"));
  EXPECT_EQ(traceWith("NodeType.Uris()"), "");
  EXPECT_THROW(traceWith("'Body'"), boost::bad_get);
}

TEST(LuaTree, ScriptsWalkNodesAndReadThemThroughGetNode) {
  // A missing parent reaches the script as an object, not nil, and a call on it raises the pointer
  // error before its wrong argument is judged. Join takes the text of nodes and the strings of a
  // list and passes over the number and the inner table: "one\t", then "a" and "c".
  ExpectLua(
      {
          {"words = root:GetChildren(NodeType.Body()) return #words", "2"},
          {"return words[1]:GetNode():GetData(), words[1]:GetParent() == root", "\"one\t\", false"},
          {"return root:GetChildren(NodeType.Uris()), root:GetParent()", "{}, object"},
          {"root:GetParent():GetChildren('wrong too')", LuaError(VORN_E_POINTER)},
          {"root:GetChildren()", kLuaUnknownError},
          {"root:GetChildren(root)", kLuaBadGet},
          {"root:GetData()", kLuaBadGet},
          {"return NodeType.Body():GetVal(), NodeType.Epilogue():GetVal()", "7, 8"},
          {"return NodeType.IpAddresses():GetVal(), NodeType.ConnectionPoint():GetVal()", "16, 24"},
          {"return NodeData.Join({{words[1]}, {}, NodeData.new({'a', 1, {'b'}, 'c'})}):GetData()",
           "\"one\tac\""},
          {"NodeData.Join({'text'})", kLuaBadGet},
          {"NodeData.Join({{key = 1}})", LuaError(VORN_E_INVALID_ARGUMENT)},
          {"DecompositionNode.Join({root:GetParent()})", LuaError(VORN_E_POINTER)},
      },
      {{"root", std::shared_ptr<DecompositionNode>(std::make_shared<Root>())}});
}

TEST(LuaTree, NodeDataMethodsDependOnTheKindOfData) {
  // An index is cut to a whole number and wraps at 32 bits: 1.9 reads item 1, while 2^32 and NaN
  // read item 0. Negative indexes and those past the end fail. Keys are case-sensitive, and
  // GetValue on a missing key returns no value at all, not nil.
  ExpectLua(
      {
          {"list, map = NodeData.new({'a', 'b'}), NodeData.new({key = 1})", ""},
          {"return list:Size(), list:GetAt(1.9), list:GetAt(2^32), list:GetAt(0/0)",
           R"(2, "b", "a", "a")"},
          {"list:GetAt(-1)", kLuaUnknownError},
          {"map:Size()", kLuaBadGet},
          {"return map:SetValue('k' .. 'ey', {5}), map:GetValue('key')", "{5}, {5}"},
          {"return select('#', map:GetValue('Key'))", "0"},
          {"map:SetValue(1, nil)", LuaError(VORN_E_LUA_UNCONVERTIBLE)},
          {"list:GetValue(1)", LuaError(VORN_E_LUA_WRONG_TYPE)},
          {"list:SetValue('key', 1)", kLuaBadGet},
          {"return set:Exists('word'), set:Exists('Word'), set:Exists(Regex.new('or'))",
           "true, false, true"},
          {"return map:Exists('key'), map:Exists(1)", "false, false"},
          {"set:Exists(1)", kLuaBadGet},
          // A node's lines are held apart from other lists, and read as one.
          {"return lines:GetData(), lines:Size(), lines:GetAt(1.9), lines:GetAt(2^32)",
           R"({"a", "b"}, 2, "b", "a")"},
          {"lines:GetAt(2)", kLuaUnknownError},
          {"return NodeData.Join({lines, {list}}):GetData(), lines:Exists('a')",
           R"("abab", false)"},
      },
      {{"set", std::make_shared<NodeData>(StringSet{"word"})},
       {"lines", std::make_shared<NodeData>(Lines({"a", "b"}))}});
}

}  // namespace
}  // namespace ZazeDovo::Engine::DecompositionTree
