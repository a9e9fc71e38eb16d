#pragma once

#include <boost/iostreams/categories.hpp>
#include <boost/iostreams/stream.hpp>
#include <string>
#include <string_view>

namespace ZazeDovo::Engine::Common::IO {

// A Boost.Iostreams device over a text that it owns. Reading and writing share one position;
// writing overwrites and extends, and a seek beyond the text raises VORN_E_INVALID_ARGUMENT.
class MutableStringStrmDvc final {
 public:
  using char_type = char;
  using category = boost::iostreams::seekable_device_tag;

  explicit MutableStringStrmDvc(std::string_view text) : m_text(text) {}

  std::streamsize read(char* target, std::streamsize count);
  std::streamsize write(const char* source, std::streamsize count);
  boost::iostreams::stream_offset seek(boost::iostreams::stream_offset offset,
                                       std::ios_base::seekdir way);

 private:
  std::string m_text;
  std::size_t m_position = 0;
};

class MutableStringStream final : public boost::iostreams::stream<MutableStringStrmDvc> {
 public:
  explicit MutableStringStream(std::string_view text = {}) { open(MutableStringStrmDvc(text)); }
};

}  // namespace ZazeDovo::Engine::Common::IO
