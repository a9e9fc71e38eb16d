#pragma once

#include <algorithm>
#include <boost/iostreams/categories.hpp>
#include <cstdint>
#include <istream>

namespace ZazeDovo::Engine::Common::IO {

// A Boost.Iostreams source: a window on another stream, which must outlive it. Every read
// positions that stream first, so windows on one stream can be read in any order, by one thread.
template <class charT>
class BasicRefStreamSource final {
 public:
  using char_type = charT;
  using category = boost::iostreams::source_tag;

  BasicRefStreamSource(std::basic_istream<charT>& stream, std::int32_t offset, std::int32_t length)
      : m_stream(&stream), m_position(offset), m_left(length) {}

  // The number of characters read, or -1 at the end of the window or of the stream.
  std::streamsize read(charT* target, std::streamsize count) {
    CheckStream();
    if (count <= 0) return 0;
    if (m_left <= 0) return -1;

    m_stream->clear();  // Another window may have met the end of the stream.
    if (!m_stream->seekg(m_position) && !m_stream->bad()) {
      m_stream->setstate(std::ios::eofbit);
      return -1;
    }
    const std::streamsize got = m_stream->read(target, std::min(count, m_left)).gcount();
    CheckStream();
    m_position += got;
    m_left -= got;
    return got > 0 ? got : -1;
  }

 private:
  void CheckStream() const {
    if (m_stream->bad() || (m_stream->fail() && !m_stream->eof())) {
      throw std::ios_base::failure("Unexpected error in ReferenceStream");
    }
  }

  std::basic_istream<charT>* m_stream;
  std::streamoff m_position;
  std::streamsize m_left;
};

}  // namespace ZazeDovo::Engine::Common::IO
