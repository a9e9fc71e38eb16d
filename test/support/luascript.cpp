#include "support/luascript.h"

#include <gtest/gtest.h>

namespace ZazeDovo::Engine {
namespace {

constexpr std::string_view kRunner = R"lua(
  local function show(value)
    if type(value) == "string" then return '"' .. value .. '"' end
    if type(value) == "userdata" then return "object" end
    if type(value) ~= "table" then return tostring(value) end
    local items = {}
    for key, element in pairs(value) do
      if type(key) == "string" then items[#items + 1] = key .. "=" .. show(element) end
    end
    table.sort(items)
    for i, element in ipairs(value) do table.insert(items, i, show(element)) end
    return "{" .. table.concat(items, ", ") .. "}"
  end

  local function report(ok, ...)
    if not ok then return "error: " .. tostring(...):gsub("^test:%d+: ", "") end
    local results = {}
    for i = 1, select("#", ...) do results[i] = show((select(i, ...))) end
    return table.concat(results, ", ")
  end

  function run_statements(text) return report(pcall(assert(loadstring(text, "=test")))) end
)lua";

}  // namespace

std::string RunLua(Lua::LuaState& state, std::string_view statements) {
  state.Load(kRunner, "runner");
  Variant result;
  state.Call("run_statements", {QzString::Refer(statements)}, result);
  return std::string(result.Get<QzString>());
}

void ExpectLua(std::initializer_list<LuaCase> cases, const VariantMap& globals) {
  Lua::LuaState state("");
  for (const auto& [name, value] : globals) state.SetGlobal(std::string(name).c_str(), value);
  for (const auto& [statements, expected] : cases) {
    EXPECT_EQ(RunLua(state, statements), expected) << statements;
  }
}

std::string LuaError(vorn_result code) {
  return "error: Error" + FormatHex(code) + " C++ lua function";
}

}  // namespace ZazeDovo::Engine
