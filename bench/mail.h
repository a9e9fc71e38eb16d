#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace ZazeDovo::Engine::Bench {

using Messages = std::vector<std::string>;

// The messages that most measurements run over. main fills it.
Messages& Corpus();

// The *.eml files of a folder, by name.
Messages ReadMessages(const std::string& folder);

// An ordinary message of about that size: text, the same as HTML, and an image. The same
// arguments give the same message.
std::string GenerateMessage(std::size_t size, unsigned seed);

}  // namespace ZazeDovo::Engine::Bench
