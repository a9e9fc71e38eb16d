#include "decomposition/subjectline.h"

namespace ZazeDovo::Engine::DecompositionTree {

SubjectLine::SubjectLine(const Parent& parent) : DecompositionNode(parent) {
  if (const Variant* subject = FindValue(GetParent()->GetData().Get<VariantMap>(), "subject")) {
    m_data = QzString::Copy(subject->Get<QzString>());
  }
  TraceContents();
}

}  // namespace ZazeDovo::Engine::DecompositionTree
