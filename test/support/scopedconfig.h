#pragma once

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

}  // namespace ZazeDovo::Engine
