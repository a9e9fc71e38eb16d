// A tar archive, or gzip data that holds one, as an update package carries it.

#include "fuzzing.h"
#include "updater/gunzip.h"
#include "updater/tarmanager.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ZazeDovo::Engine;
  // 16 MiB, handed to Gunzip as the limit, since a small gzip input can expand to a huge output.
  constexpr std::size_t kMaxUnpacked = 16 << 20;
  const std::string_view input = Fuzzing::AsText(data, size);
  const auto read = [](std::string_view archive) {
    const Updater::TarManager tar(archive);
    for (const auto& [name, payload] : tar.GetEntries()) {
      Fuzzing::ReadAll(QzString::Refer(name));
      Fuzzing::ReadAll(QzString::Refer(payload));
    }
    // Has its own Tolerate, since an archive may lack this member.
    Fuzzing::Tolerate([&] { tar.GetPayload("inventory"); });
  };
  Fuzzing::Tolerate([&] { read(input); });
  if (input.starts_with("\x1F\x8B")) {
    // The unpacked data is a temporary that lives until read returns, so the archive view stays
    // valid throughout.
    Fuzzing::Tolerate([&] { read(Updater::Gunzip(input, kMaxUnpacked)); });
  }
  return 0;
}
