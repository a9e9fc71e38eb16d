#include <ctime>
#include <string_view>
#include <utility>

#include "common/clibrary.h"
#include "lua/luadatatype.h"
#include "ree/regexoptions.h"
#include "support/luascript.h"
#include "support/scopedconfig.h"
#include "support/tempfolder.h"
#include "support/testing.h"
#include "support/threads.h"

namespace ZazeDovo::Engine::Lua {
namespace {

TEST(LuaBinding, BooleansAndNilAdd) {
  ExpectLua({
      {"return true + true, nil + 5, false + 1", "2, 5, 1"},
      {"return {} + true", LuaError(VORN_E_BAD_OPERAND)},
  });
}

// Lua promises host code only 20 free slots, and every new state registers ten classes.
TEST(LuaBinding, RegisteringAClassLeavesTheStackAsItWas) {
  LuaState state("");
  state.Protected([&] {
    for (int i = 0; i < 10; ++i) DataType<RegexOptions>::Register(state.GetState());
    EXPECT_EQ(state.GetTop(), 0);
  });
  EXPECT_EQ(RunLua(state, "return RegexOptions.new():SetNoCase() ~= nil"), "true");
}

TEST(LuaBinding, MisuseOfObjectsIsALuaError) {
  ExpectLua({
      {"RegexOptions.new().SetNoCase()", kLuaUnknownError},
      {"Regex.new('a'):SetNoCase()", kLuaBadGet},
      {"local o = RegexOptions.new() o:__gc() o:__gc() o:SetNoCase()", LuaError(VORN_E_POINTER)},
      {"local gc = Regex.new('a').__gc gc(io.stdout) gc(1) gc() collectgarbage()", ""},
      {"local fake = newproxy() debug.setmetatable(fake, getmetatable(Regex.new('a')))"
       "fake:SetNoCase()",
       kLuaUnknownError},
  });
}

TEST(LuaRegex, IsCompiledWithTheOptionsOfThatMoment) {
  ExpectLua({
      {"local options = RegexOptions.new():SetNoCase():SetDotAll()"
       "local regex = Regex.new2('a.', options) options:SetNoOpts()"
       "return Ree.Search('A\\n', regex, 1), Ree.Search('A\\n', Regex.new2('a.', options), 1)",
       "true, false"},
      {"return RegexOptions.new(1, 2):SetDotAll(5)", "5"},
      {"return Ree.Search('a', Regex.new('a\\0b'), 1)", "true"},
      {"Regex.new('a(')", LuaError(VORN_E_REGEX_COMPILE(14))},
      {"Regex.new2(42, nil)", LuaError(VORN_E_LUA_WRONG_TYPE)},
      {"Regex.new2('a', nil)", kLuaUnknownError},
  });
}

TEST(LuaRee, CountsPositionsFromOne) {
  ExpectLua({
      {"b, groups = Regex.new('b'), Regex.new('(x)?(b)')", ""},
      {"return Ree.Search('abc', b, 2.9), Ree.Search('abc', b, 3)", "true, false"},
      {"return Ree.Count(NodeData.new('b\\0b'), b, 1), Ree.Count('b', b, -1)", "2, 0"},
      {"return Ree.Find('abc', groups, 0, 1)", R"(true, {"b", "b"})"},
      {"return Ree.FindRef('abc', groups, 1, 1)", "true, {{2, 3}, {1, 1}, {2, 3}}"},
      {"return Ree.Find('abc', b, 0, 9)", "false, {}"},
      {"return Ree.Split('abcb', b, -2, 1)", R"(3, {"a", "c", ""})"},
      {"return Ree.SplitRef('abc', b, 1, 9)", "1, {{4, 4}}"},
      {"return Ree.Replace('bbb', '<$0>', b, 1, 2)", R"(1, "b<b>b")"},
  });
}

TEST(LuaRee, TheFirstBadArgumentDecidesTheError) {
  ExpectLua({
      {"b = Regex.new('b')", ""},
      {"Ree.Search(42, nil, 1)", LuaError(VORN_E_INVALID_ARGUMENT)},
      {"Ree.Search(NodeData.new({1}), b, 1)", LuaError(VORN_E_INVALID_ARGUMENT)},
      {"local n = NodeData.new('b') n:__gc() Ree.Search(n, b, 1)",
       LuaError(VORN_E_INVALID_ARGUMENT)},
      {"Ree.Search(b, b, 1)", kLuaBadGet},
      {"Ree.Search(io.stdout, b, 1)", kLuaUnknownError},
      {"Ree.Search('b', 'b', 1)", kLuaUnknownError},
      {"Ree.Search('b', b, '1')", LuaError(VORN_E_LUA_WRONG_TYPE)},
      {"Ree.Search('b', b, -1)", kLuaUnknownError},
      {"Ree.Find('b', b, true, 0.5)", LuaError(VORN_E_INVALID_ARGUMENT)},
      {"Ree.Replace('b', 1, nil, 0, 1)", LuaError(VORN_E_LUA_WRONG_TYPE)},
      {"Ree.Replace('b', '', b, 0, 3)", LuaError(VORN_E_REGEX_OFFSETS)},
  });
}

TEST(LuaBitWise, WorksOnUnsigned32Bits) {
  ExpectLua({
      {"return BitWise.Or(1, 2), BitWise.And(6, 3), BitWise.Xor(5, 1)", "3, 2, 4"},
      {"return BitWise.Not(0), BitWise.Or(-1.5, 0)", "4294967295, 4294967295"},
      {"return BitWise.And(2^32 + 5, 7), BitWise.Or(1e19, 0/0)", "5, 0"},
      {"BitWise.Or('1', 2)", LuaError(VORN_E_LUA_WRONG_TYPE)},
  });
}

TEST(LuaDns, GivesAddressesAsNumbersAndNoTextRecords) {
  ExpectLua({
      {"return Dns.Lookup('128.0.0.1', false)", "{2147483649}"},
      {"return Dns.TextLookup('host.example', true)", "{}"},
      {"Dns.Lookup('128.0.0.1')", LuaError(VORN_E_LUA_WRONG_TYPE)},
  });
}

// Drawn from a generator of each state, with the ranges and errors of Lua 5.1.
TEST(LuaMath, RandomNumbersKeepTheirRangesAndErrors) {
  ExpectLua({
      {"for _ = 1, 1000 do"
       "  local x, y, z = math.random(), math.random(3), math.random(-2, 2)"
       "  assert(x >= 0 and x < 1 and y >= 1 and y <= 3 and z >= -2 and z <= 2)"
       "  assert(y % 1 == 0 and z % 1 == 0)"
       " end"
       " return math.random(4, 4), math.random(1), math.random(-7, -7)",
       "4, 1, -7"},
      {"local function draws() return {math.random(), math.random(9), math.random(-9, 9)} end"
       " math.randomseed(7) local first = draws() math.randomseed(7) local again = draws()"
       " return first[1] == again[1] and first[2] == again[2] and first[3] == again[3]",
       "true"},
      {"math.random(0)", "error: bad argument #1 to 'random' (interval is empty)"},
      {"math.random(3, 2)", "error: bad argument #2 to 'random' (interval is empty)"},
      {"math.random(1, 2, 3)", "error: wrong number of arguments"},
      {"math.random('x')", "error: bad argument #1 to 'random' (number expected, got string)"},
      {"math.randomseed()",
       "error: bad argument #1 to 'randomseed' (number expected, got no value)"},
  });
}

// A state made in a forked child draws other numbers than one made in the parent; a state that the
// child inherited goes on with the parent's sequence.
TEST(LuaMath, StatesMadeAfterAForkDrawDifferentlyInParentAndChild) {
  constexpr std::string_view kDraw = "return math.random(1e9)";
  LuaState inherited("");
  const auto draws = [&] {
    LuaState made("");
    return std::pair(RunLua(inherited, kDraw), RunLua(made, kDraw));
  };
  const TempFolder folder;
  ASSERT_EQ(RunInChild([&] {
              const auto [fromInherited, fromMade] = draws();
              folder.Write("inherited", fromInherited);
              folder.Write("made", fromMade);
              return true;
            }),
            ChildEnd::Succeeded);
  const auto [fromInherited, fromMade] = draws();
  EXPECT_EQ(folder.Read("inherited"), fromInherited);
  EXPECT_NE(folder.Read("made"), fromMade);
}

// Their calls of the C library run under the engine's lock of it; what scripts see is Lua 5.1's.
TEST(LuaOs, DatesTimesAndLocalesAreLua51s) {
  ExpectLua({
      {"return os.date('!%Y-%m-%d %H:%M:%S %%', 86400 * 366), os.date('!%', 0)",
       R"("1971-01-02 00:00:00 %", "%")"},
      {"local t = os.date('!*t', 0) return t.year, t.month, t.day, t.wday, t.yday, t.isdst",
       "1970, 1, 1, 5, 1, false"},
      {"return os.time(os.date('*t', 1e9)), os.date('!%Y', 1e300), os.date('*t', 0 / 0)",
       "1000000000, nil, nil"},
      {"return os.time{year = 2000, month = 1, day = 1} == os.time{year = 2000, month = 1, day = "
       "1, hour = 12}",
       "true"},
      {"os.time{year = 2000, month = 1}", "error: field 'day' missing in date table"},
      {"return os.setlocale('C', 'numeric'), os.setlocale('no such locale')", R"("C", nil)"},
      {"os.setlocale('C', 'colour')",
       "error: bad argument #2 to 'setlocale' (invalid option 'colour')"},
  });
}

// The C library reads TZ again only when asked to. The engine asks as each quarter hour begins,
// for the trace's offset and for os.date alike.
TEST(LuaOs, AChangeOfTheZoneShowsOnceAQuarterHourBegins) {
  constexpr long kOffset = 5 * 3600 + 45 * 60;
  const std::time_t now = std::time(nullptr);
  ScopedZone zone("UTC0");
  EXPECT_EQ(Common::GetZoneOffset(now - 3600), 0);
  zone.Set("<+0545>-05:45");
  EXPECT_EQ(Common::GetZoneOffset(now - 3600), 0);
  EXPECT_EQ(Common::GetZoneOffset(now - 2700), kOffset);

  zone.Set("UTC0");
  EXPECT_EQ(Common::GetZoneOffset(now - 1800), 0);
  zone.Set("<+0545>-05:45");
  ExpectLua({{"return os.date('%H:%M', 0)", R"("05:45")"}});
  EXPECT_EQ(Common::GetZoneOffset(now), kOffset);
}

}  // namespace
}  // namespace ZazeDovo::Engine::Lua
