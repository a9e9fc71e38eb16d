/*
 * Turns either kind of stream into a view of its bytes with an owner, and holds the owner so that
 * what Add builds may point into them.
 */
#include "ruleset/inplaceloader.h"

#include "common/error.h"
#include "common/ioutils.h"

namespace ZazeDovo::Engine::RuleSet {

void InPlaceLoader::Load(const std::string& name, std::istream& stream) {
  TraceAndRethrow([&] {
    const std::streamsize size = IOUtils::GetStreamSize(stream, true);
    const auto copy = std::make_shared<std::string>(size, '\0');
    if (!stream.read(copy->data(), size)) Raise(VORN_E_UNEXPECTED);
    AddAndKeep(name, *copy, copy);
  });
}

void InPlaceLoader::Load(const std::string& name, IMappedFileStream& stream) {
  TraceAndRethrow([&] { AddAndKeep(name, stream.GetBytes(), stream.GetFile()); });
}

void InPlaceLoader::AddAndKeep(const std::string& name, std::string_view file,
                               std::shared_ptr<const void> owner) {
  // The owner goes in before Add runs: if push_back came second and threw, the new list would be
  // left pointing into freed bytes.
  m_files.push_back(std::move(owner));
  try {
    Add(name, file);
  } catch (...) {
    m_files.pop_back();
    throw;
  }
}

}  // namespace ZazeDovo::Engine::RuleSet
