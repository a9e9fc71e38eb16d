#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/variant.h"
#include "decomposition/decompositionnode.h"

namespace ZazeDovo::Engine::Obfusign {
class ObfuscatorKey;
}

namespace ZazeDovo::Engine::Fuzzing {

// The bytes that libFuzzer hands a target.
inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Runs the body. Every exception is a failure that the C interface turns into a result code, so
// none of them is a fault; a crash, a leak or a sanitizer's report is.
template <class Body>
void Tolerate(Body&& body) {
  try {
    body();
  } catch (const std::exception&) {
  }
}

// Reads every byte of the value and of what it holds, so that the sanitizers see a view of memory
// that has gone. Gives the value as the trace writes it.
std::string ReadAll(const Variant& value);

// A rule set's configuration with the settings that the nodes of URIs read.
extern const char* const kNodeSettings;

// What a mail server knows of a message, as a tree's connection data.
std::shared_ptr<DecompositionTree::NodeData> MakeConnectionData();

// Builds every kind of child below the node, depth first, and decodes every attachment. Hands
// each node to `visit` with the names of the kinds from the root down to it, and each request
// for children that throws to `fail`; the walk goes on with the next kind.
using NodeVisitor =
    std::function<void(const DecompositionTree::DecompositionNode& node, const std::string& path)>;
using FailureVisitor =
    std::function<void(const std::string& path, int kind, const std::exception&)>;
void BuildAllNodes(const std::shared_ptr<DecompositionTree::DecompositionNode>& root,
                   const NodeVisitor& visit, const FailureVisitor& fail);

// The input of the patch target: the length of the source in two little-endian bytes, the source
// and the diff.
struct PatchInput {
  std::string_view source;
  std::string_view diff;
};
PatchInput SplitPatchInput(std::string_view input);
std::string JoinPatchInput(std::string_view source, std::string_view diff);

// The key of the hidden files that the fuzzers show and fuzz_seeds writes.
const Obfusign::ObfuscatorKey& GetHiddenFileKey();

}  // namespace ZazeDovo::Engine::Fuzzing
