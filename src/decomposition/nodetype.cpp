/*
 * Publishes the node kinds to Lua as a class whose static functions hand out kind objects. Each
 * function is one instance of the Create template, which returns a pointer to a static object, so
 * repeated calls under one name give the same object. Scripts pass these objects around and read
 * the number with GetVal.
 */
#include "decomposition/nodetype.h"

#include "lua/luadatatype.h"

namespace ZazeDovo::Engine::DecompositionTree {

Lua::ClassDescription NodeType::GetMethods() {
  using Bind = Lua::DataType<NodeType>;
  // The number comes from the template argument, not from the position in this table: Sentence
  // gives an object whose GetVal is 18, and Epilogue may stand before Body. A new kind needs an
  // entry here besides its enumerator, or scripts cannot name it. Root has no entry.
  return {"NodeType",
          {{"RawHeaders", Bind::LuaStaticMethod<Create<RawHeaders>>},
           {"RawBody", Bind::LuaStaticMethod<Create<RawBody>>},
           {"Headers", Bind::LuaStaticMethod<Create<Headers>>},
           {"SubjectLine", Bind::LuaStaticMethod<Create<SubjectLine>>},
           {"NormalizedHeaders", Bind::LuaStaticMethod<Create<NormalizedHeaders>>},
           {"Preamble", Bind::LuaStaticMethod<Create<Preamble>>},
           {"Epilogue", Bind::LuaStaticMethod<Create<Epilogue>>},
           {"Body", Bind::LuaStaticMethod<Create<Body>>},
           {"MultilineNode", Bind::LuaStaticMethod<Create<MultilineNode>>},
           {"HtmlHistoryTags", Bind::LuaStaticMethod<Create<HtmlHistoryTags>>},
           {"HtmlHistoryTagsAttr", Bind::LuaStaticMethod<Create<HtmlHistoryTagsAttr>>},
           {"ParsedBody", Bind::LuaStaticMethod<Create<ParsedBody>>},
           {"Uris", Bind::LuaStaticMethod<Create<Uris>>},
           {"AttachmentInfo", Bind::LuaStaticMethod<Create<AttachmentInfo>>},
           {"AllAttachmentInfo", Bind::LuaStaticMethod<Create<AllAttachmentInfo>>},
           {"Domains", Bind::LuaStaticMethod<Create<Domains>>},
           {"IpAddresses", Bind::LuaStaticMethod<Create<IpAddresses>>},
           {"Sentence", Bind::LuaStaticMethod<Create<Sentence>>},
           {"DomainUris", Bind::LuaStaticMethod<Create<DomainUris>>},
           {"BinaryAttachment", Bind::LuaStaticMethod<Create<BinaryAttachment>>},
           {"UTF8Body", Bind::LuaStaticMethod<Create<UTF8Body>>},
           {"UsedCharset", Bind::LuaStaticMethod<Create<UsedCharset>>},
           {"UTF8Headers", Bind::LuaStaticMethod<Create<UTF8Headers>>},
           {"ConnectionPoint", Bind::LuaStaticMethod<Create<ConnectionPoint>>}},
          {{"GetVal", Bind::LuaMethod<&NodeType::Get>}}};
}

}  // namespace ZazeDovo::Engine::DecompositionTree
