#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ZazeDovo::Engine {

// One member of a ustar archive: its header block and its padded payload.
std::string TarMember(std::string_view name, std::string_view payload);
inline const std::string kTarEnd(1024, '\0');

std::string Gzip(std::string_view bytes);

// Builds the update package of one component, before it is hidden and signed.
//
//   PackageBuilder("core", 2).Manifest({{"script", "main.lua"}}).Diff("main.lua", v1, v2).Build()
class PackageBuilder final {
 public:
  struct ListedFile {
    std::string type;
    std::string path;
    bool hide = false;
  };

  // The package that deletes a component.
  static std::string Delete(std::string_view component);

  PackageBuilder(std::string_view component, std::int32_t version);

  // Carries a manifest that lists those files, without checksums.
  PackageBuilder& Manifest(const std::vector<ListedFile>& files);

  // Each carries the new plain content of a file.
  PackageBuilder& Full(std::string_view path, std::string_view content);
  PackageBuilder& Diff(std::string_view path, std::string_view oldContent,
                       std::string_view newContent);

  // Any member with any entry in the descriptor.
  PackageBuilder& Carry(std::string_view member, std::string_view payload, std::string_view update,
                        std::string_view checksum);

  std::string Build() const;

 private:
  std::string m_descriptor;  // Up to the end of its table of files.
  std::string m_members;
};

}  // namespace ZazeDovo::Engine
