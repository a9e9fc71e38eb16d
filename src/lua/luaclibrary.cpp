#include "lua/luaclibrary.h"

#include <array>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <string>

#include "common/clibrary.h"
#include "common/random.h"
#include "lua/luaapi.h"

namespace ZazeDovo::Engine::Lua {
namespace {

using Common::GetCLibraryMutex;
using Common::RandomGenerator;
using Common::ReadZoneIfDue;

// The generator is the one upvalue of both functions. It needs no finalizer.
RandomGenerator& GetGenerator(lua_State* state) {
  return *static_cast<RandomGenerator*>(lua_touserdata(state, lua_upvalueindex(1)));
}

// As rand() % RAND_MAX / RAND_MAX: below 1, in steps of 1 / RAND_MAX.
lua_Number DrawFraction(RandomGenerator& generator) {
  const auto draw = static_cast<std::uint32_t>(generator.Next() >> 33);  // 31 bits, as rand's.
  return static_cast<lua_Number>(draw % RAND_MAX) / static_cast<lua_Number>(RAND_MAX);
}

int Random(lua_State* state) {
  const lua_Number fraction = DrawFraction(GetGenerator(state));
  switch (lua_gettop(state)) {
    case 0:
      lua_pushnumber(state, fraction);
      return 1;
    case 1: {
      const int upper = luaL_checkint(state, 1);
      luaL_argcheck(state, 1 <= upper, 1, "interval is empty");
      lua_pushnumber(state, std::floor(fraction * upper) + 1);
      return 1;
    }
    case 2: {
      const int lower = luaL_checkint(state, 1);
      const int upper = luaL_checkint(state, 2);
      luaL_argcheck(state, lower <= upper, 2, "interval is empty");
      // Wraps as Lua's int arithmetic did for the widest intervals.
      const auto width =
          static_cast<int>(static_cast<unsigned>(upper) - static_cast<unsigned>(lower) + 1U);
      lua_pushnumber(state, std::floor(fraction * width) + lower);
      return 1;
    }
    default:
      return luaL_error(state, "wrong number of arguments");
  }
}

int RandomSeed(lua_State* state) {
  GetGenerator(state) = RandomGenerator(static_cast<unsigned>(luaL_checkint(state, 1)));
  return 0;
}

void SetField(lua_State* state, const char* key, int value) {
  lua_pushinteger(state, value);
  lua_setfield(state, -2, key);
}

// Negative for no value, and then nothing is set.
void SetBooleanField(lua_State* state, const char* key, int value) {
  if (value < 0) return;
  lua_pushboolean(state, value);
  lua_setfield(state, -2, key);
}

void PushDateTable(lua_State* state, const std::tm& date) {
  lua_createtable(state, 0, 9);
  SetField(state, "sec", date.tm_sec);
  SetField(state, "min", date.tm_min);
  SetField(state, "hour", date.tm_hour);
  SetField(state, "day", date.tm_mday);
  SetField(state, "month", date.tm_mon + 1);
  SetField(state, "year", date.tm_year + 1900);
  SetField(state, "wday", date.tm_wday + 1);
  SetField(state, "yday", date.tm_yday + 1);
  SetBooleanField(state, "isdst", date.tm_isdst);
}

// Each conversion on its own, into at most 199 bytes, or none when it needs more.
std::string FormatDate(const char* format, const std::tm& date) {
  std::string text;
  for (; *format; ++format) {
    if (*format != '%' || format[1] == '\0') {
      text += *format;
      continue;
    }
    const std::array<char, 3> conversion = {'%', *++format, '\0'};
    std::array<char, 200> buffer{};
    text.append(buffer.data(),
                std::strftime(buffer.data(), buffer.size(), conversion.data(), &date));
  }
  return text;
}

// Now, or the time that the argument gives; nothing for one beyond time_t, which the C library
// could not convert either.
std::optional<std::time_t> GetTime(lua_State* state, int index) {
  if (lua_isnoneornil(state, index)) return std::time(nullptr);
  const lua_Number number = luaL_checknumber(state, index);
  constexpr auto kLeast = static_cast<lua_Number>(std::numeric_limits<std::time_t>::min());
  if (!(number >= kLeast && number < -kLeast)) return std::nullopt;
  return static_cast<std::time_t>(number);
}

// os.date([format [, time]]): "!" first for UTC, "*t" for a table, else strftime's conversions.
int Date(lua_State* state) {
  const char* format = luaL_optstring(state, 1, "%c");
  const std::optional<std::time_t> time = GetTime(state, 2);
  const bool utc = *format == '!';
  if (utc) ++format;
  const bool asTable = std::strcmp(format, "*t") == 0;
  std::tm date{};
  bool valid = false;
  std::string text;
  {
    const std::scoped_lock lock(GetCLibraryMutex());
    if (!utc) ReadZoneIfDue(std::time(nullptr));
    valid = time && (utc ? gmtime_r(&*time, &date) : localtime_r(&*time, &date));
    if (valid && !asTable) text = FormatDate(format, date);
  }
  if (!valid) {
    lua_pushnil(state);
  } else if (asTable) {
    PushDateTable(state, date);
  } else {
    lua_pushlstring(state, text.data(), text.size());
  }
  return 1;
}

// A field of the table on top of the stack; without `fallback`, one that is missing is an error.
int GetField(lua_State* state, const char* key, std::optional<int> fallback) {
  lua_getfield(state, -1, key);
  int value = 0;
  if (lua_isnumber(state, -1)) {
    value = static_cast<int>(lua_tointeger(state, -1));
  } else if (fallback) {
    value = *fallback;
  } else {
    return luaL_error(state, "field '%s' missing in date table", key);
  }
  lua_pop(state, 1);
  return value;
}

// Negative for nil.
int GetBooleanField(lua_State* state, const char* key) {
  lua_getfield(state, -1, key);
  const int value = lua_isnil(state, -1) ? -1 : lua_toboolean(state, -1);
  lua_pop(state, 1);
  return value;
}

// os.time([table]): now, or the local time that the table gives; nil when there is none.
int Time(lua_State* state) {
  std::time_t time = std::time(nullptr);
  if (!lua_isnoneornil(state, 1)) {
    luaL_checktype(state, 1, LUA_TTABLE);
    lua_settop(state, 1);
    std::tm date{};
    date.tm_sec = GetField(state, "sec", 0);
    date.tm_min = GetField(state, "min", 0);
    date.tm_hour = GetField(state, "hour", 12);
    date.tm_mday = GetField(state, "day", std::nullopt);
    date.tm_mon = GetField(state, "month", std::nullopt) - 1;
    date.tm_year = GetField(state, "year", std::nullopt) - 1900;
    date.tm_isdst = GetBooleanField(state, "isdst");
    const std::scoped_lock lock(GetCLibraryMutex());
    time = std::mktime(&date);
  }
  if (time == -1) {
    lua_pushnil(state);
  } else {
    lua_pushnumber(state, static_cast<lua_Number>(time));
  }
  return 1;
}

// os.setlocale([locale [, category]]): the locale now in force, or nil when it cannot be set.
int SetLocale(lua_State* state) {
  static constexpr std::array kCategories = {LC_ALL,      LC_COLLATE, LC_CTYPE,
                                             LC_MONETARY, LC_NUMERIC, LC_TIME};
  static constexpr std::array<const char*, kCategories.size() + 1> kCategoryNames = {
      "all", "collate", "ctype", "monetary", "numeric", "time", nullptr};
  const char* locale = luaL_optstring(state, 1, nullptr);
  const int category = luaL_checkoption(state, 2, "all", kCategoryNames.data());
  std::optional<std::string> name;
  {
    // Copied under the mutex: the next call may overwrite the C library's text.
    const std::scoped_lock lock(GetCLibraryMutex());
    if (const char* set = std::setlocale(kCategories.at(category), locale)) name = set;
  }
  if (name) {
    lua_pushlstring(state, name->data(), name->size());
  } else {
    lua_pushnil(state);
  }
  return 1;
}

void SetFunction(lua_State* state, const char* name, lua_CFunction function) {
  lua_pushcfunction(state, function);
  lua_setfield(state, -2, name);
}

}  // namespace

void ReplaceForkUnsafeFunctions(lua_State* state) {
  lua_getfield(state, LUA_GLOBALSINDEX, LUA_MATHLIBNAME);
  new (lua_newuserdata(state, sizeof(RandomGenerator))) RandomGenerator(Common::DrawRandom());
  lua_pushvalue(state, -1);
  lua_pushcclosure(state, RandomSeed, 1);
  lua_setfield(state, -3, "randomseed");
  lua_pushcclosure(state, Random, 1);
  lua_setfield(state, -2, "random");
  lua_pop(state, 1);

  lua_getfield(state, LUA_GLOBALSINDEX, LUA_OSLIBNAME);
  SetFunction(state, "date", Date);
  SetFunction(state, "time", Time);
  SetFunction(state, "setlocale", SetLocale);
  lua_pop(state, 1);
}

}  // namespace ZazeDovo::Engine::Lua
