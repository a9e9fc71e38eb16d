#pragma once

#include <istream>
#include <streambuf>
#include <string_view>

namespace ZazeDovo::Engine::Common::IO {

// A seekable input stream over bytes that someone else keeps alive.
class ViewStream : public std::istream {
 public:
  explicit ViewStream(std::string_view bytes);

  // All the bytes, wherever the stream stands.
  std::string_view GetBytes() const { return m_buffer.GetBytes(); }

 private:
  class Buffer final : public std::streambuf {
   public:
    explicit Buffer(std::string_view bytes);
    std::string_view GetBytes() const { return {eback(), egptr()}; }

   private:
    pos_type seekoff(off_type offset, seekdir way, openmode which) override;
    pos_type seekpos(pos_type position, openmode which) override;
  };

  Buffer m_buffer;
};

}  // namespace ZazeDovo::Engine::Common::IO

namespace ZazeDovo::Engine {
using Common::IO::ViewStream;
}
