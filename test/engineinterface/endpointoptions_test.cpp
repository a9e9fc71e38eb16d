/*
 * Checks how ParseEndpointOptions splits a text into names and values, one text per case.
 */
#include "engineinterface/endpointoptions.h"

#include "support/testing.h"

namespace ZazeDovo::Engine::EngineInterface {
namespace {

TEST(EndpointOptions, WordsBecomeNamesAndValues) {
  // The first of two equal names wins, and an = that begins a word belongs to the name. An
  // unclosed or empty quote ends the parse, keeping what came before.
  const struct {
    std::string_view text;
    EndpointOptions expected;
  } cases[] = {
      {" \t", {}},
      {"-a=1\v--b=2\nc ", {{"a", "1"}, {"b", "2"}, {"c", ""}}},
      {"a=1 a=2", {{"a", "1"}}},
      {"a=b=c =x d= --", {{"a", "b=c"}, {"=x", ""}, {"d", ""}, {"", ""}}},
      {R"("-a=my rules"b)", {{"a", "my rules"}, {"b", ""}}},
      {R"(a="my rules")", {{"a", "\"my"}, {"rules\"", ""}}},
      {R"(a "b c)", {{"a", ""}}},
      {R"(a "" b)", {{"a", ""}}},
  };
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(ParseEndpointOptions(text), expected) << text;
}

}  // namespace
}  // namespace ZazeDovo::Engine::EngineInterface
