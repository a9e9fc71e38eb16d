/*
 * Reads, writes and seeks a text in memory through one shared position. Each operation keeps that
 * position between 0 and the text's size, which copy and replace need, as they throw when it lies
 * beyond the end.
 */
#include "common/mutablestringstrmdvc.h"

#include "common/error.h"
#include "common/numeric.h"

namespace ZazeDovo::Engine::Common::IO {

using boost::iostreams::stream_offset;

std::streamsize MutableStringStrmDvc::read(char* target, std::streamsize count) {
  std::size_t copied = 0;
  if (!TraceAndGoOn(
          [&] { copied = m_text.copy(target, Narrow<std::size_t>(count), m_position); })) {
    throw std::ios_base::failure("Unexpected error in RefMemStrmSrc");
  }
  m_position += copied;
  return copied == 0 ? -1 : static_cast<std::streamsize>(copied);
}

std::streamsize MutableStringStrmDvc::write(const char* source, std::streamsize count) {
  const bool written = TraceAndGoOn([&] {
    const auto size = Narrow<std::size_t>(count);
    // Replaces at most what is left and appends the rest: four characters written at position 3 of
    // five overwrite two and leave seven.
    m_text.replace(m_position, size, source, size);
    m_position += size;
  });
  if (!written) throw std::ios_base::failure("Unexpected error in MutableStringStrmDvc::write");
  return count;
}

stream_offset MutableStringStrmDvc::seek(stream_offset offset, std::ios_base::seekdir way) {
  return TraceAndRethrow([&] {
    const auto size = static_cast<stream_offset>(m_text.size());
    const auto position = static_cast<stream_offset>(m_position);
    const stream_offset base = way == std::ios::beg ? 0 : way == std::ios::cur ? position : size;
    // Compares without adding first, so that a huge offset cannot overflow. At position 4 of 10, a
    // relative offset may run from -4 to 6.
    if (offset < -base || offset > size - base) Raise(VORN_E_INVALID_ARGUMENT);
    m_position = static_cast<std::size_t>(base + offset);
    return base + offset;
  });
}

}  // namespace ZazeDovo::Engine::Common::IO
