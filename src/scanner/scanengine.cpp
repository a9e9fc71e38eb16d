/*
 * Takes one message through up to three scripts and reports the outcome. The filter decides
 * whether the main script runs, and the phishing script has its say either way. Each step leases
 * its own Lua state from the rule set's pool and gives it back before the next, so what they hand
 * on to each other travels in the shared ScanContext. That context borrows the caller's arguments
 * and is closed before Scan returns or throws.
 */
#include "scanner/scanengine.h"

#include "common/autoptr.h"
#include "lua/luaapi.h"
#include "ruleset/loadedruleset.h"
#include "scanner/scancontext.h"

namespace ZazeDovo::Engine::Scanner {
namespace {

using Context = std::shared_ptr<ScanContext>;
using RuleSet::LuaStateRAII;

constexpr const char* kFilterFunction = "filtertest";

// A function of its own, so that it can be the template argument of the guard in Scan.
void Close(ScanContext* context) { context->Close(); }

// Only a Boolean is an answer; any other value throws boost::bad_get.
bool Ask(Lua::LuaState& state, const char* function, const Context& context) {
  Variant result;
  state.Call(function, {context}, result);
  return result.Get<bool>();
}

// Runs `body`, which raises no Lua error, and puts the global's value back, on failure too. It goes
// around any metatable that a script has put on the globals.
void PreservingGlobal(const Lua::LuaState& state, const char* name,
                      const std::function<void()>& body) {
  // After the lookup the stack holds the name and the old value, the very pair that lua_rawset
  // pops at the end, so `body` must leave the stack as it found it. A global that was unset comes
  // back as nil, and setting nil removes it again. The exception waits in `failure` so that the
  // restoring comes first.
  state.Protected([&] {
    state.PushString(name);
    state.PushString(name);
    lua_rawget(state.GetState(), LUA_GLOBALSINDEX);
    std::exception_ptr failure;
    try {
      body();
    } catch (const std::exception&) {
      failure = std::current_exception();
    }
    lua_rawset(state.GetState(), LUA_GLOBALSINDEX);
    if (failure) std::rethrow_exception(failure);
  });
}

bool IsFiltered(const Context& context) {
  if (context->GetFilter().empty()) return false;
  // Taken outside the try: if "filter.lua" cannot be leased, the whole scan fails, whereas a
  // result code from the filter itself is merely traced.
  const LuaStateRAII lease(context->GetRuleSet().GetScriptPool(), "filter.lua");
  Lua::LuaState& state = lease.GetState();
  bool filtered = false;
  try {
    // The state's next lease may be for another preference set.
    PreservingGlobal(state, kFilterFunction, [&] {
      // Has to come before Ask, which calls the function by its global name in this same state.
      state.Load(context->GetFilter(), nullptr);
      filtered = Ask(state, kFilterFunction, context);
    });
  } catch (const VornResultException& error) {
    // `filtered` is still false here, so after such a failure the message gets the full scan.
    VORN_TRACE("Failed to excute filter with error ", Hex{error.GetResult()});
  }
  return filtered;
}

void RunMain(const Context& context) {
  const LuaStateRAII lease(context->GetRuleSet().GetScriptPool(), "main.lua");
  lease.GetState().Call("main", {context});
}

bool IsPhish(const Context& context) {
  const LuaStateRAII lease(context->GetRuleSet().GetScriptPool(), "phish.lua");
  return Ask(lease.GetState(), "isphishex", context);
}

}  // namespace

void ScanEngine::Scan(std::string_view message, ScanId& scanId,
                      std::shared_ptr<const RuleSet::LoadedRuleSet> ruleSet,
                      CompletionCallback onCompletion, RuleFiredCallback onRuleFired,
                      const EngineInterface::PrefsSet& prefs,
                      const std::shared_ptr<DecompositionTree::NodeData>& connectionData) const {
  VORN_TRACE("Beginning scan");
  // Must precede the context, whose constructor dereferences the rule set. `ruleSet` is taken by
  // value, so this call keeps it alive while the context borrows it.
  VerifyPointer(ruleSet);
  try {
    // Shared, because a script may hold on to the context after the scan.
    const auto context = std::make_shared<ScanContext>(message, ruleSet, scanId, onCompletion,
                                                       onRuleFired, prefs, connectionData);
    // Declared after `context` and so destroyed first, on a throw as well. From then on, a script
    // that kept the context gets an error from its methods instead of reaching arguments that the
    // caller may have freed.
    const SimpleAutoPtr<ScanContext, Close> closer(context.get());
    if (!IsFiltered(context)) RunMain(context);
    // IsPhish runs before ReportResult is entered, so if it throws, the completion callback is not
    // called. The context is still open during that callback.
    context->ReportResult(IsPhish(context));
  } catch (const VornResultException& error) {
    VORN_TRACE("ScanEngine: Scanning failed",
               error.GetResult() == VORN_E_LUA_SCRIPT_NOT_FOUND
                   ? ". Script is not loaded in the scriptpool. vorn_result :"
                   : " (Unknown)- VornResultException: ",
               Hex{error.GetResult()});
    throw;
  } catch (const std::exception& error) {
    VORN_TRACE("ScanEngine: Scanning failed (Unknown)- std::exception: ", error.what());
    throw;
  }
  VORN_TRACE("Completed Scan");
}

}  // namespace ZazeDovo::Engine::Scanner
