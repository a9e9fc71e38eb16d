#pragma once

#include <ios>
#include <string>

namespace ZazeDovo::Engine::Common::Util {

class IOUtils final {
 public:
  IOUtils() = delete;

  // The size of the whole stream, which stays where it is. A stream that is not good raises
  // VORN_E_UNEXPECTED, or gives -1 without `throwOnError`.
  static std::streamsize GetStreamSize(std::istream& stream, bool throwOnError);
  static std::streamsize GetStreamSize(std::ostream& stream, bool throwOnError);

  // Everything from the stream's position to its end. Raises VORN_E_UNEXPECTED when the stream
  // is or goes bad.
  static std::string ReadToEnd(std::istream& stream);
};

}  // namespace ZazeDovo::Engine::Common::Util

namespace ZazeDovo::Engine {
using Common::Util::IOUtils;
}
