#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace ZazeDovo::Engine {

std::string Repeat(std::string_view piece, std::size_t times);

// Texts of up to `mostPieces` pieces each, picked at random but the same in every run.
std::vector<std::string> GenerateTexts(std::initializer_list<std::string_view> pieces,
                                       std::size_t mostPieces, std::size_t count);

}  // namespace ZazeDovo::Engine
