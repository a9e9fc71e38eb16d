#pragma once

#include <atomic>
#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/debuginfo.h"

// Writes one trace line made of the given pieces: VORN_TRACE("Loaded ", count, " rules").
// While the trace is off, the pieces are not evaluated.
#define VORN_TRACE(...)                                                                         \
  do {                                                                                          \
    if (::ZazeDovo::Engine::Trace::IsEnabled()) {                                               \
      ::ZazeDovo::Engine::Trace::WriteText(::ZazeDovo::Engine::DebugInfo::Here(), __VA_ARGS__); \
    }                                                                                           \
  } while (false)

namespace ZazeDovo::Engine::Common::Debug {

struct TraceSettings {
  bool enabled = false;
  std::string folder = ".";
  std::string baseName = "zazedovo";
  std::int64_t sizeCap = 0;  // In bytes; 0 or less is no cap.
  bool functionNames = false;
  bool copyToStdErr = false;
};

// A trace piece that is written in hexadecimal, as result codes are.
struct Hex {
  std::uint64_t value;
};

// Gathers the text of one line. Other types become pieces by overloading operator<<.
class TraceLine final {
 public:
  TraceLine& operator<<(std::string_view text);
  TraceLine& operator<<(const char* text);
  TraceLine& operator<<(char character);
  TraceLine& operator<<(double number);
  TraceLine& operator<<(Hex number);
  template <std::integral T>
  TraceLine& operator<<(T number) {
    return *this << std::string_view(std::to_string(number));
  }

  std::string_view GetText() const { return m_text; }

 private:
  std::string m_text;
};

// The process-wide trace log, one file for each thread. Any thread may call anything at any time,
// and writing never fails: a line that cannot be written is lost.
class Trace final {
 public:
  using StandardPreamble = DebugInfo;

  Trace() = delete;

  // The first configuration since the last Reset wins; later ones change nothing. False when the
  // fork handlers cannot be registered.
  static bool Configure(const TraceSettings& settings);

  // Configure with the trace keys of the configuration file.
  static bool ConfigureFromConfig();

  // Closes the files. The switches stay, so lines are still copied to standard error.
  static void Reset();

  static bool IsEnabled() { return s_enabled.load(std::memory_order_relaxed); }

  // VORN_TRACE for a place other than the caller's.
  template <class... Pieces>
  static void WriteText(const StandardPreamble& preamble, const Pieces&... pieces) noexcept {
    if (!IsEnabled()) return;
    try {
      TraceLine line;
      (line << ... << pieces);
      WriteLine(preamble, line.GetText());
    } catch (...) {
      // Tracing never changes the outcome of what is traced.
    }
  }

  static void WriteAssert(const StandardPreamble& preamble, std::string_view message) noexcept {
    WriteText(preamble, "ASSERT: false", message);
  }

 private:
  static void WriteLine(const StandardPreamble& preamble, std::string_view text);

  static inline std::atomic<bool> s_enabled = false;
};

}  // namespace ZazeDovo::Engine::Common::Debug

namespace ZazeDovo::Engine {
using Common::Debug::Hex;
using Common::Debug::Trace;
using Common::Debug::TraceLine;
}  // namespace ZazeDovo::Engine
