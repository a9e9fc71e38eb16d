#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace ZazeDovo::Engine {

std::string Repeat(std::string_view piece, std::size_t times);

// `piece` as often as it fits into `size` bytes.
std::string FillWith(std::string_view piece, std::size_t size);

using TextPieces = std::initializer_list<std::string_view>;

// Texts of one of the `starts` and up to `maxPieces` of the `pieces`, the same ones in every run.
// A piece "?*" stands for any one byte.
std::vector<std::string> GenerateTexts(TextPieces starts, TextPieces pieces, int maxPieces,
                                       int count = 20'000);

}  // namespace ZazeDovo::Engine
