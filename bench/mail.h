#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "mime/mediatype.h"

namespace ZazeDovo::Engine::Bench {

using Messages = std::vector<std::string>;

// The messages that most measurements run over. main fills it, with one of the two below.
const Messages& Corpus();

// The *.eml files of a folder, by name. Throws if there is none.
void ReadCorpus(const std::string& folder);
void GenerateCorpus();

// An ordinary message of about that size. The same arguments give the same message.
std::string GenerateMessage(std::size_t size, unsigned seed);

// An ordinary message of about that size, with one text/plain and one text/html part. From a corpus
// read from a folder, they join the text of its messages' parts; else the message is generated.
std::string MakeOrdinaryMessage(std::size_t size);

// Calls `use` for each text part of the message, and each part without a type, with the text
// decoded to UTF-8.
using TextUse = std::function<void(const Mime::MediaType& type, std::string text)>;
void ForEachText(const std::string& message, const TextUse& use);

}  // namespace ZazeDovo::Engine::Bench
