#include "updater/gunzip.h"

#include <zlib.h>

#include <array>
#include <ios>
#include <new>

#include "common/autoptr.h"
#include "common/bytes.h"
#include "common/numeric.h"

namespace ZazeDovo::Engine::Updater {
namespace {

constexpr int kGzipFraming = 16;

}  // namespace

std::string Gunzip(std::string_view packed, std::size_t maxSize) {
  z_stream stream{};
  if (inflateInit2(&stream, MAX_WBITS + kGzipFraming) != Z_OK) throw std::bad_alloc();
  const SimpleAutoPtr<z_stream, inflateEnd> cleanUp(&stream);
  stream.next_in = const_cast<BYTE*>(AsBytes(packed));
  stream.avail_in = Narrow<uInt>(packed.size());

  std::string plain;
  std::array<char, 16384> chunk;
  while (true) {
    stream.next_out = reinterpret_cast<BYTE*>(chunk.data());
    stream.avail_out = chunk.size();
    const int status = inflate(&stream, Z_NO_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END) throw std::ios_base::failure("gzip error");

    const std::size_t count = chunk.size() - stream.avail_out;
    if (count > maxSize - plain.size()) Raise(VORN_E_UNEXPECTED);
    plain.append(chunk.data(), count);
    if (status == Z_STREAM_END) {
      if (stream.avail_in == 0) return plain;
      inflateReset(&stream);
    }
  }
}

}  // namespace ZazeDovo::Engine::Updater
