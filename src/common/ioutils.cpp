#include "common/ioutils.h"

#include <algorithm>
#include <array>
#include <istream>
#include <ostream>

#include "common/error.h"
#include "common/numeric.h"

namespace ZazeDovo::Engine::Common::Util {
namespace {

std::streamsize MeasureStream(std::ios& stream, std::ios::openmode side, bool throwOnError) {
  try {
    if (!stream.good()) Raise(VORN_E_UNEXPECTED);
    std::streambuf& buffer = *stream.rdbuf();
    const std::streampos position = buffer.pubseekoff(0, std::ios::cur, side);
    const std::streamoff end = buffer.pubseekoff(0, std::ios::end, side);
    buffer.pubseekpos(position, side);
    return Narrow<std::streamsize>(std::max<std::streamoff>(end, 0));
  } catch (...) {
    TraceCurrentException();
    if (throwOnError) throw;
    return -1;
  }
}

}  // namespace

std::streamsize IOUtils::GetStreamSize(std::istream& stream, bool throwOnError) {
  return MeasureStream(stream, std::ios::in, throwOnError);
}

std::streamsize IOUtils::GetStreamSize(std::ostream& stream, bool throwOnError) {
  return MeasureStream(stream, std::ios::out, throwOnError);
}

std::string IOUtils::ReadToEnd(std::istream& stream) {
  std::string bytes;
  std::array<char, 16384> chunk;
  do {
    stream.read(chunk.data(), chunk.size());
    bytes.append(chunk.data(), stream.gcount());
  } while (stream);
  if (stream.bad()) Raise(VORN_E_UNEXPECTED);
  return bytes;
}

}  // namespace ZazeDovo::Engine::Common::Util
