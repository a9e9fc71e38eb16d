#include "support/scopedconfig.h"

#include <cstdlib>
#include <ctime>

#include "common/error.h"
#include "common/preferenceset.h"

namespace ZazeDovo::Engine {

ScopedConfig::ScopedConfig(std::string_view fields) {
  m_folder.Write("zazedovo.cfg", "config = {" + std::string(fields) + "}");
  if (!Common::Config::LoadConfigFile(m_folder.Path().c_str())) Raise(VORN_E_INVALID_ARGUMENT);
}

ScopedConfig::~ScopedConfig() { Common::Config::LoadConfigFile(m_folder.Path("none").c_str()); }

ScopedTrace::ScopedTrace(Common::Debug::TraceSettings settings) {
  settings.enabled = true;
  settings.folder = m_folder.Path();
  Trace::Reset();
  Trace::Configure(settings);
}

ScopedTrace::~ScopedTrace() {
  Trace::Reset();
  Trace::Configure({});  // A reset alone leaves the switches on.
  Trace::Reset();
}

std::string ScopedTrace::Read() const {
  std::string text;
  for (const std::string& name : m_folder.List()) text += m_folder.Read(name);
  return text;
}

ScopedZone::ScopedZone(const char* zone) {
  if (const char* saved = std::getenv("TZ")) m_saved = saved;
  Set(zone);
}

ScopedZone::~ScopedZone() {
  if (m_saved) {
    setenv("TZ", m_saved->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

void ScopedZone::Set(const char* zone) { setenv("TZ", zone, 1); }

}  // namespace ZazeDovo::Engine
