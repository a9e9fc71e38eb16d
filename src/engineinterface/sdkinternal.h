#pragma once

#include <memory>
#include <string_view>

#include "decomposition/nodedata.h"
#include "engineinterface/prefsset.h"
#include "vorncore/vorncore.h"

// What lies behind the handles of the C interface.

struct vorn_Policy {};
struct vorn_Prefs {};

struct vorn_PrefsSet {
  ZazeDovo::Engine::EngineInterface::PrefsSet set;
};

struct vorn_Scanner {
  using NodeData = ZazeDovo::Engine::DecompositionTree::NodeData;

  // These three are the host's.
  vorn_Policy* policy = nullptr;
  const vorn_PrefsSet* prefsSet = nullptr;  // Null for the default set.
  std::string_view message = "";

  // The connection data: a map of what the mail transport knows.
  std::shared_ptr<NodeData> metadata = std::make_shared<NodeData>(ZazeDovo::Engine::VariantMap());

  // Those of the latest scan. At most one of the two per-rule callbacks is set.
  struct Callbacks {
    vorn_overall_callback overall;
    vorn_rule_callback rule;
    vorn_rule_callback_wide ruleWide;
  } callbacks{};
};

namespace ZazeDovo::Engine::EngineInterface {

class Interface;

void vorn_scanner_scan_data_internal(Interface& engine, vorn_Scanner& scanner,
                                     const vorn_Scanner::Callbacks& callbacks);

// Each stores a copy under `key` in the connection data. The first raises VORN_E_POINTER for null.
void vorn_scanner_set_metadata_internal(vorn_Scanner& scanner, const char* key, const char* text);
void vorn_scanner_set_metadata_internal(vorn_Scanner& scanner, const char* key, const char* text,
                                        unsigned int length);
void vorn_scanner_set_metadata_internal(vorn_Scanner& scanner, const char* key, int value);

}  // namespace ZazeDovo::Engine::EngineInterface
