#pragma once

#include <string_view>

#include "common/variant.h"

// What the nodes that hold header fields and connection data in a map have in common.
namespace ZazeDovo::Engine::DecompositionTree {

// Keys of the connection data. A header map has the first three too.
constexpr std::string_view kEnvelopeFromKey = "X-Envelope-From";
constexpr std::string_view kEnvelopeToKey = "X-Envelope-To";
constexpr std::string_view kHeloKey = "X-HELO";
constexpr std::string_view kSmtpRawKey = "smtpraw";

// Stores the value; under a key that has a text already, appends it after a line feed.
void AddValue(VariantMap& map, QzString key, QzString value);

}  // namespace ZazeDovo::Engine::DecompositionTree
