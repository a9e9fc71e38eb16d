#pragma once

#include <cstddef>
#include <span>

#include "common/qzstring.h"

namespace ZazeDovo::Engine::Common::Type {

// Sorts the strings in the order of SignedLess and moves the first of each text to the front, in
// that order; gives how many those are, and leaves the rest moved from. It orders integers made of
// a few bytes of each string, and reads the next few bytes only of strings that agree so far; a
// group that agrees further is read once along the bytes that it shares, and two strings alone
// are compared at once. So it reads a string's bytes about once for each place where it parts
// from others, not at every comparison: the strings of a large text lie apart, and comparing them
// waits for memory. It holds a 64-bit key, a view and an index for each string while it works,
// and the strings that it keeps once more at the end. Throws std::bad_alloc.
std::size_t SortAndDropRepeats(std::span<QzString> strings);

}  // namespace ZazeDovo::Engine::Common::Type
