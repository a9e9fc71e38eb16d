/*
 * Inflates gzip data in two passes over the same input: the first only adds up the output size
 * against the limit, the second fills a string reserved to that size.
 */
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

// Hands the output to `take`, piece by piece.
template <class Take>
void Inflate(std::string_view packed, Take take) {
  z_stream stream{};
  if (inflateInit2(&stream, MAX_WBITS + kGzipFraming) != Z_OK) throw std::bad_alloc();
  const SimpleAutoPtr<z_stream, inflateEnd> cleanUp(&stream);
  stream.next_in = const_cast<BYTE*>(AsBytes(packed));
  stream.avail_in = Narrow<uInt>(packed.size());

  std::array<char, 16384> chunk;
  while (true) {
    stream.next_out = reinterpret_cast<BYTE*>(chunk.data());
    stream.avail_out = chunk.size();
    const int status = inflate(&stream, Z_NO_FLUSH);
    // Input that is cut short ends in Z_BUF_ERROR once no progress is possible, so it fails here
    // instead of looping forever.
    if (status != Z_OK && status != Z_STREAM_END) throw std::ios_base::failure("gzip error");
    take(std::string_view(chunk.data(), chunk.size() - stream.avail_out));
    if (status == Z_STREAM_END) {
      if (stream.avail_in == 0) return;
      // Bytes that are left over are read as a further member; the reset keeps the input position,
      // so the next round starts at its header.
      inflateReset(&stream);
    }
  }
}

}  // namespace

// Measures first, so that damaged or oversized data costs no memory.
std::string Gunzip(std::string_view packed, std::size_t maxSize) {
  std::size_t size = 0;
  Inflate(packed, [&](std::string_view piece) {
    // Subtracting cannot wrap, as size never exceeds maxSize: with a limit of 100 and 90 counted,
    // a piece of 20 fails against the 10 left.
    if (piece.size() > maxSize - size) Raise(VORN_E_UNEXPECTED);
    size += piece.size();
  });
  std::string plain;
  plain.reserve(size);
  Inflate(packed, [&](std::string_view piece) { plain += piece; });
  return plain;
}

}  // namespace ZazeDovo::Engine::Updater
