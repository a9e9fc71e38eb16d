// The members of ScanContext that read the preference set, which lies above the scanner.

#include "engineinterface/prefsset.h"
#include "scanner/scancontext.h"

namespace ZazeDovo::Engine::Scanner {

using DecompositionTree::NodeData;

const std::string& ScanContext::GetFilter() const { return m_prefs.GetFilter(); }
double ScanContext::TopThreshold() const { return m_prefs.GetThreshold(); }

// All scans share these, and scripts may keep them. That is safe because they are lists, which own
// their texts and which no Lua method changes.
std::shared_ptr<NodeData> ScanContext::GetFromBlack() const { return m_prefs.GetBlacklistFrom(); }
std::shared_ptr<NodeData> ScanContext::GetFromWhite() const { return m_prefs.GetWhitelistFrom(); }
std::shared_ptr<NodeData> ScanContext::GetToBlack() const { return m_prefs.GetBlacklistTo(); }
std::shared_ptr<NodeData> ScanContext::GetToWhite() const { return m_prefs.GetWhitelistTo(); }

}  // namespace ZazeDovo::Engine::Scanner
