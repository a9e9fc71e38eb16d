#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/trace.h"
#include "support/tempfolder.h"

namespace ZazeDovo::Engine {

// Loads a configuration until the end of the scope: ScopedConfig config("gcForce = true").
class ScopedConfig final {
 public:
  explicit ScopedConfig(std::string_view fields);
  ~ScopedConfig();

  // Holds "zazedovo.cfg".
  const TempFolder& GetFolder() const { return m_folder; }

 private:
  TempFolder m_folder;
};

// Switches the trace on until the end of the scope.
class ScopedTrace final {
 public:
  explicit ScopedTrace(Common::Debug::TraceSettings settings = {});
  ~ScopedTrace();

  // What all threads have written so far.
  std::string Read() const;

  const TempFolder& GetFolder() const { return m_folder; }

 private:
  TempFolder m_folder;
};

// Sets TZ until the end of the scope, which gives back what was there; the C library reads it again
// only when asked.
class ScopedZone final {
 public:
  explicit ScopedZone(const char* zone);
  ~ScopedZone();
  ScopedZone(const ScopedZone&) = delete;
  ScopedZone& operator=(const ScopedZone&) = delete;

  // Sets another zone; the one before this scope is given back all the same.
  void Set(const char* zone);

 private:
  std::optional<std::string> m_saved;
};

}  // namespace ZazeDovo::Engine
