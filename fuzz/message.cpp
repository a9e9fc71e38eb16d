// A whole message, with every kind of node built below every node, and every attachment decoded.

#include "decomposition/rawmimenode.h"
#include "fuzzing.h"
#include "support/rulesetfolder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ZazeDovo::Engine;
  static const RuleSetFolder folder({{"config", "config.lua", Fuzzing::kNodeSettings}});
  static const auto ruleSet = folder.Load();
  static const auto connection = Fuzzing::MakeConnectionData();
  Fuzzing::Tolerate([&] {
    Fuzzing::BuildAllNodes(
        DecompositionTree::RawMIMENode::Create(Fuzzing::AsText(data, size), ruleSet, connection),
        [](const DecompositionTree::DecompositionNode& node, const std::string&) {
          Fuzzing::ReadAll(node.GetData());
        },
        [](const std::string&, int, const std::exception&) {});
  });
  return 0;
}
