#pragma once

#include <memory>

namespace ZazeDovo::Engine::Lua {
struct ClassDescription;
}

namespace ZazeDovo::Engine::DecompositionTree {

// A kind of node. Scripts hold kinds as objects; the engine uses the numbers.
class NodeType final {
 public:
  // Scripts see these numbers.
  enum NODE_TYPE {
    Root = 0,  // Nobody's child, and without an object.
    RawHeaders = 1,
    RawBody = 2,
    Headers = 3,
    SubjectLine = 4,
    NormalizedHeaders = 5,
    Preamble = 6,
    Body = 7,
    Epilogue = 8,
    MultilineNode = 9,
    HtmlHistoryTags = 10,
    HtmlHistoryTagsAttr = 11,
    ParsedBody = 12,
    Uris = 13,
    AttachmentInfo = 14,
    AllAttachmentInfo = 15,
    IpAddresses = 16,
    Domains = 17,
    Sentence = 18,
    DomainUris = 19,
    BinaryAttachment = 20,
    UTF8Body = 21,
    UsedCharset = 22,
    UTF8Headers = 23,
    ConnectionPoint = 24,
  };

  // The one object of a kind.
  template <NODE_TYPE Kind>
  static std::shared_ptr<NodeType> Create() {
    static constinit NodeType object(Kind);
    // It owns nothing, so that scans do not contend for a reference count.
    return {std::shared_ptr<void>(), &object};
  }

  NODE_TYPE Get() const { return m_kind; }

  static Lua::ClassDescription GetMethods();

 private:
  constexpr explicit NodeType(NODE_TYPE kind) : m_kind(kind) {}

  NODE_TYPE m_kind;
};

}  // namespace ZazeDovo::Engine::DecompositionTree
