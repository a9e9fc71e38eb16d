#pragma once

#include <curl/curl.h>

#include <string>

#include "common/autoptr.h"

namespace ZazeDovo::Engine::Http {

// A list of header lines in the form that libcurl takes.
class CurlSList final {
 public:
  // A line for which there is no memory is traced and left out.
  void Append(const std::string& line);
  void Clear() { m_head.reset(); }

  // Null for the empty list.
  curl_slist* GetHead() const { return m_head.get(); }

 private:
  SimpleAutoPtr<curl_slist, curl_slist_free_all> m_head;
};

}  // namespace ZazeDovo::Engine::Http
