#include "decomposition/utf8body.h"

#include "mime/message.h"

namespace ZazeDovo::Engine::DecompositionTree {

template <class T>
std::shared_ptr<UTF8Body<T>> UTF8Body<T>::Create(const DecompositionNode::Parent& parent,
                                                 const Mime::Entity& entity) {
  auto node = DecompositionNode::CreateImpl<UTF8Body>(parent, entity);
  node->SetData();
  node->TraceContents();
  return node;
}

template <class T>
QzString UTF8Body<T>::DecodeBody() const {
  const std::string_view charset = T::GetCharset();
  QzString body = T::DecodeBody();
  if (charset.empty()) return body;
  return T::GetMessage().GetConverter().ToUtf8(body.View(), charset);
}

template class UTF8Body<PlainBody>;
template class UTF8Body<HtmlBody>;

}  // namespace ZazeDovo::Engine::DecompositionTree
