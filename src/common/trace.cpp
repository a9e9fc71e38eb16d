#include "common/trace.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>

#include "common/ascii.h"
#include "common/clibrary.h"
#include "common/filedescriptor.h"
#include "common/forksafety.h"
#include "common/neverdestroyed.h"
#include "common/numeric.h"

namespace ZazeDovo::Engine::Common::Debug {
namespace {

// As strftime writes "%d/%m/%y %H:%M:%S" of the local time, but without the zone functions of the
// C library, which a line may not call (see GetCLibraryMutex).
std::string FormatLocalTime() {
  using namespace std::chrono;
  const std::time_t now = std::time(nullptr);
  const sys_seconds local(seconds(now + GetZoneOffset(now)));
  const sys_days day = floor<days>(local);
  const year_month_day date(day);
  const hh_mm_ss time(local - day);
  const std::array<unsigned, 6> fields = {
      static_cast<unsigned>(date.day()),
      static_cast<unsigned>(date.month()),
      static_cast<unsigned>(static_cast<int>(date.year()) % 100),
      static_cast<unsigned>(time.hours().count()),
      static_cast<unsigned>(time.minutes().count()),
      static_cast<unsigned>(time.seconds().count())};
  constexpr std::string_view kSeparators = "// ::";
  std::string text;
  for (std::size_t index = 0; index < fields.size(); ++index) {
    if (index > 0) text += kSeparators[index - 1];
    text += static_cast<char>('0' + fields[index] / 10);
    text += static_cast<char>('0' + fields[index] % 10);
  }
  return text;
}

std::string MakeFilePath(const TraceSettings& settings) {
  return settings.folder + '/' + settings.baseName + '_' + FormatHex(getpid()) + '_' +
         FormatHex(pthread_self()) + '_' + FormatHex(std::time(nullptr)) + ".log";
}

// The trace file of one thread, which alone writes it.
class TraceStream final {
 public:
  explicit TraceStream(const TraceSettings& settings)
      : m_file(MakeFilePath(settings), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW),
        m_sizeCap(settings.sizeCap),
        m_functionNames(settings.functionNames) {}

  bool IsOpen() const { return m_file.IsOpen(); }

  void WriteLine(const Trace::StandardPreamble& preamble, std::string_view text) {
    EnforceSizeCap();
    IO::WriteAll(m_file.Get(), FormatPreamble(preamble).append(text).append("\n"));
  }

 private:
  // A full file is overwritten from its start; what lies beyond stays until it is reached.
  void EnforceSizeCap() {
    if (m_sizeCap > 0 && lseek(m_file.Get(), 0, SEEK_CUR) > m_sizeCap) {
      lseek(m_file.Get(), 0, SEEK_SET);
    }
  }

  std::string FormatPreamble(const Trace::StandardPreamble& preamble) const {
    const std::string_view path = preamble.file ? preamble.file : "Unknown file";
    std::string text = FormatLocalTime() + ' ';
    text += path.substr(path.rfind('/') + 1);
    text += " (" + std::to_string(preamble.line) + ')';
    if (m_functionNames) {
      const char* function = preamble.function ? preamble.function : "[Unknown function]";
      text += ", " + Ascii::ReplaceAll(function, "ZazeDovo::Engine::", "");
    }
    return text + ": ";
  }

  IO::FileDescriptor m_file;
  std::int64_t m_sizeCap;
  bool m_functionNames;
};

// The mutex is of the inner kind, so that a thread that holds an outer one may still trace while a
// fork waits for it. A child writes files of its own: it forgets those of the parent's threads.
struct State {
  Threads::ForkSafeMutex mutex;
  bool configured = false;
  TraceSettings settings;
  std::map<pthread_t, std::shared_ptr<TraceStream>> streams;
  std::atomic<bool> copyToStdErr = false;
  const Threads::AfterForkInChild forgetStreams{[this] {
    const std::scoped_lock lock(mutex);
    streams.clear();
  }};
};

State& GetState() {
  static const NeverDestroyed<State> state;
  return *state;
}

// Made with the library: its mutex may not be made where a thread holds one that a fork waits for,
// and any thread may trace.
[[maybe_unused]] const State& stateAtLoad = GetState();

// Shared, so that a Reset cannot close the file under a line. Null when there is no file; the
// next line tries again.
std::shared_ptr<TraceStream> GetStream() {
  State& state = GetState();
  const std::scoped_lock lock(state.mutex);
  if (!state.configured) return nullptr;
  if (const auto found = state.streams.find(pthread_self()); found != state.streams.end()) {
    return found->second;
  }
  auto stream = std::make_shared<TraceStream>(state.settings);
  if (!stream->IsOpen()) return nullptr;
  return state.streams[pthread_self()] = std::move(stream);
}

}  // namespace

TraceLine& TraceLine::operator<<(std::string_view text) {
  m_text += text;
  return *this;
}

TraceLine& TraceLine::operator<<(const char* text) {
  return text ? *this << std::string_view(text) : *this;
}

TraceLine& TraceLine::operator<<(char character) {
  return *this << std::string_view(&character, 1);
}

TraceLine& TraceLine::operator<<(double number) { return *this << FormatGeneral(number, 6); }

TraceLine& TraceLine::operator<<(Hex number) { return *this << FormatHex(number.value); }

bool Trace::Configure(const TraceSettings& settings) {
  if (!Threads::ForkHandlersInstalled()) return false;
  State& state = GetState();
  const std::scoped_lock lock(state.mutex);
  if (!state.configured) {
    state.settings = settings;
    state.configured = true;
    state.copyToStdErr = settings.copyToStdErr;
    s_enabled = settings.enabled;
  }
  return true;
}

void Trace::Reset() {
  State& state = GetState();
  const std::scoped_lock lock(state.mutex);
  state.streams.clear();
  state.configured = false;
}

void Trace::WriteLine(const StandardPreamble& preamble, std::string_view text) {
  if (const auto stream = GetStream()) stream->WriteLine(preamble, text);
  if (GetState().copyToStdErr) IO::WriteAll(STDERR_FILENO, std::string(text) + '\n');
}

}  // namespace ZazeDovo::Engine::Common::Debug
