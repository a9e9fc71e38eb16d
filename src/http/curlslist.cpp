/*
 * Appends header lines to an owned libcurl list.
 */
#include "http/curlslist.h"

#include "common/trace.h"

namespace ZazeDovo::Engine::Http {

void CurlSList::Append(const std::string& line) {
  curl_slist* head = curl_slist_append(m_head.get(), line.c_str());
  if (!head) {
    VORN_TRACE("Failed to set HTTP header:", line);
  } else if (!m_head) {
    // Later appends return this same head, so it is taken just once.
    m_head.reset(head);
  }
}

}  // namespace ZazeDovo::Engine::Http
