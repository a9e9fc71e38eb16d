#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "mime/charset.h"
#include "mime/headers.h"

// The MIME layer reads any bytes as mail: parsing never fails, takes linear time and has no state
// outside its objects. Lines end in LF or CR LF. Every view that it hands out has a buffer, also
// an empty one, and is valid as long as the parsed text.
namespace ZazeDovo::Engine::Mime {

// The most parts that a message is parsed into, at every level together (see Entity::GetParts).
// Real mail has a few dozen parts at most. Bounding the whole message, not each multipart, keeps
// nested multiparts from multiplying the bound.
inline constexpr std::size_t kMostParts = 1'000;

// Who gets the line break ahead of a boundary line.
enum class BoundaryBreak {
  Keep,  // The part before it, whose published digests and line counts include it.
  Drop,  // The boundary, as in RFC 2046: binary bodies come out exactly.
};

// A message, or a part of a multipart.
class Entity {
 public:
  bool IsPart() const { return m_isPart; }

  // The line that introduced this part, from its hyphens through its line feed. Empty for a
  // message, and for the one part of a multipart in which no boundary line was found.
  std::string_view GetBoundaryLine() const { return m_boundaryLine; }

  const Headers& GetHeaders() const { return m_headers; }

  // What follows the header block and its empty line, not decoded.
  std::string_view GetBody() const { return m_body; }

  // All three are empty unless this is a multipart; an enclosed message is not looked into. Parts
  // six levels below the message have only their boundary line.
  //
  // A message has at most 1,000 parts, counted at every level together: each entity below the
  // message is one, a multipart, an enclosed message and a part six levels down alike. They are
  // the first 1,000 in the order of the text, a part before the parts inside it. A multipart
  // whose next part lies past them ends before that part's boundary line, and the rest of its
  // body, closing boundary and all, is its epilogue; the trace says so.
  std::span<const Entity> GetParts() const;
  std::string_view GetPreamble() const;
  std::string_view GetEpilogue() const;

 protected:
  struct Parsing;

  Entity() = default;

  void Parse(std::string_view text, int level, Parsing& parsing);

 private:
  struct Multipart {
    std::string_view preamble = "";
    std::vector<Entity> parts;
    std::string_view epilogue = "";
  };

  void SplitBody(std::string_view boundary, int level, Parsing& parsing);
  // Where a part lies past the bound: the rest of the body, from `start` on, is the epilogue.
  void EndAt(std::size_t start);
  void AddPart(std::string_view boundaryLine, std::string_view text, int level, Parsing& parsing);

  std::string_view m_boundaryLine = "";
  Headers m_headers;
  std::string_view m_body = "";
  std::unique_ptr<Multipart> m_multipart;
  bool m_isPart = false;
};

// A whole message. It refers to `text`, which must outlive it.
class Message final : public Entity {
 public:
  Message(std::string_view text, BoundaryBreak boundaryBreak);

  // All of it, as it was handed in: every view of its entities lies within.
  std::string_view GetText() const { return m_text; }

  // False when parts past the bound were left out: their text lies in an epilogue.
  bool IsWhole() const { return m_whole; }

  // For the texts of this message.
  CharsetConverter& GetConverter() const { return m_converter; }

 private:
  std::string_view m_text;
  bool m_whole = true;
  mutable CharsetConverter m_converter;
};

}  // namespace ZazeDovo::Engine::Mime
