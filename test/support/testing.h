#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include "common/error.h"
#include "common/variant.h"

// Expects that the statement raises a VornResultException with that code.
#define EXPECT_RAISES(code, ...) EXPECT_EQ(::ZazeDovo::Engine::ResultOf([&] { __VA_ARGS__; }), code)

namespace ZazeDovo::Engine {

using namespace std::literals;
using testing::Contains;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::EndsWith;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;
using testing::UnorderedElementsAre;

// The code that `body` raises, or VORN_OK.
template <class Body>
vorn_result ResultOf(Body&& body) {
  try {
    body();
    return VORN_OK;
  } catch (const VornResultException& error) {
    return error.GetResult();
  }
}

}  // namespace ZazeDovo::Engine

namespace ZazeDovo::Engine::Common::Type {

inline void PrintTo(const QzString& text, std::ostream* out) {
  *out << testing::PrintToString(text.View());
}

inline void PrintTo(const Variant& value, std::ostream* out) {
  TraceLine line;
  *out << (line << VEWS{value}).GetText();
}

}  // namespace ZazeDovo::Engine::Common::Type
