#include "common/hostcallback.h"

#include <array>
#include <cstddef>
#include <utility>

#include "common/error.h"

namespace ZazeDovo::Engine::Common {
namespace {

constinit thread_local std::array<bool, 2> t_inside{};

bool& Inside(Caller caller) { return t_inside[static_cast<std::size_t>(caller)]; }

}  // namespace

bool IsInCallbackOf(Caller caller) { return Inside(caller); }

void RefuseInCallbackOf(Caller caller, const DebugInfo& site) {
  if (Inside(caller)) Raise(VORN_E_UNEXPECTED, site);
}

InHostCallback::InHostCallback(Caller caller)
    : m_caller(caller), m_outer(std::exchange(Inside(caller), true)) {}

InHostCallback::~InHostCallback() { Inside(m_caller) = m_outer; }

}  // namespace ZazeDovo::Engine::Common
