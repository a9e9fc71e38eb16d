/*
 * Lets an istream read and seek within bytes held elsewhere without copying them: the get area
 * spans them all, and relative seeks are reduced to absolute ones.
 */
#include "common/viewstream.h"

namespace ZazeDovo::Engine::Common::IO {

// The base is constructed before m_buffer, so it starts with none; attaching it through rdbuf also
// clears the badbit that the null buffer set.
ViewStream::ViewStream(std::string_view bytes) : std::istream(nullptr), m_buffer(bytes) {
  rdbuf(&m_buffer);
}

ViewStream::Buffer::Buffer(std::string_view bytes) {
  char* begin = const_cast<char*>(bytes.data());  // A get area is never written.
  setg(begin, begin, begin + bytes.size());
}

auto ViewStream::Buffer::seekoff(off_type offset, seekdir way, openmode which) -> pos_type {
  const char* base = way == beg ? eback() : way == cur ? gptr() : egptr();
  return seekpos(base - eback() + offset, which);
}

auto ViewStream::Buffer::seekpos(pos_type position, openmode /*which*/) -> pos_type {
  const off_type offset = position;
  if (offset < 0 || offset > egptr() - eback()) return -1;
  setg(eback(), eback() + offset, egptr());
  return position;
}

}  // namespace ZazeDovo::Engine::Common::IO
