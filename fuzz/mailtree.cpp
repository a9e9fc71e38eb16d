// Builds every kind of node of each message and prints, for each, how many nodes it has, a digest
// of all their data and every request that failed. With --nodes, it prints each node's digest.
// Built under the sanitizers and in both widths, its output must not differ.
// Usage: mail_tree [--nodes] MAIL...

#include <fstream>
#include <iostream>
#include <sstream>

#include "common/sha1.h"
#include "decomposition/rawmimenode.h"
#include "fuzzing.h"
#include "support/rulesetfolder.h"

namespace ZazeDovo::Engine::Fuzzing {
namespace {

// False when the file cannot be read.
bool Describe(const std::string& path, const std::shared_ptr<const RuleSet::LoadedRuleSet>& ruleSet,
              bool eachNode) {
  std::ifstream file(path, std::ios::binary);
  const std::string message{std::istreambuf_iterator<char>(file), {}};
  if (!file) {
    std::cout << path << ": cannot be read\n";
    return false;
  }
  std::size_t count = 0;
  std::string all;
  std::ostringstream lines;
  BuildAllNodes(
      DecompositionTree::RawMIMENode::Create(message, ruleSet, MakeConnectionData()),
      [&](const DecompositionTree::DecompositionNode& node, const std::string& nodePath) {
        const std::string data = ReadAll(node.GetData());
        ++count;
        all.append(nodePath).append(data);
        if (eachNode) lines << "  " << nodePath << ' ' << Sha1(data).GetHex() << '\n';
      },
      [&](const std::string& nodePath, int kind, const std::exception& error) {
        lines << "  failed: " << nodePath << " kind " << kind << ": " << error.what() << '\n';
      });
  std::cout << path << ": " << count << " nodes, " << Sha1(all).GetHex() << '\n' << lines.str();
  return true;
}

}  // namespace
}  // namespace ZazeDovo::Engine::Fuzzing

int main(int argc, char** argv) {
  using namespace ZazeDovo::Engine;
  const bool eachNode = argc > 1 && argv[1] == std::string_view("--nodes");
  if (argc < 2 + eachNode) {
    std::cerr << "Usage: mail_tree [--nodes] MAIL...\n";
    return 2;
  }
  const RuleSetFolder folder({{"config", "config.lua", Fuzzing::kNodeSettings}});
  const auto ruleSet = folder.Load();
  bool ok = true;
  for (int i = 1 + eachNode; i < argc; ++i) ok &= Fuzzing::Describe(argv[i], ruleSet, eachNode);
  return ok ? 0 : 1;
}
