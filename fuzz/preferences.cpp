// A host's preference text, and the questions that scans ask of the set.

#include "decomposition/nodedata.h"
#include "engineinterface/prefsset.h"
#include "fuzzing.h"
#include "ree/ree.h"
#include "tests/parameters.h"

namespace ZazeDovo::Engine::Fuzzing {
namespace {

// As the black and white list test looks an address up.
void LookUp(const EngineInterface::PrefsSet::AddrList& list, const std::string& address) {
  const VariantList& entries = list->GetData().Get<VariantList>();
  entries.at(0).Get<SortedStrings>().contains(std::string_view(address));
  for (const Variant& pattern : entries.at(1).Get<VariantList>()) {
    Ree::Search(address, Tests::GetPattern(pattern));
  }
}

}  // namespace
}  // namespace ZazeDovo::Engine::Fuzzing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ZazeDovo::Engine;
  Fuzzing::Tolerate([&] {
    const EngineInterface::PrefsSet set(Fuzzing::AsText(data, size));
    set.GetRuleScore("RULE");
    for (const auto* list : {&set.GetBlacklistFrom(), &set.GetBlacklistTo(),
                             &set.GetWhitelistFrom(), &set.GetWhitelistTo()}) {
      Fuzzing::ReadAll((*list)->GetData());
      for (const char* address : {"user@example.com", "", "@", "a.b@c.d.example"}) {
        Fuzzing::LookUp(*list, address);
      }
    }
  });
  return 0;
}
