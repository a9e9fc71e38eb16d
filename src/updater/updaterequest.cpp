#include "updater/updaterequest.h"

#include "common/ascii.h"
#include "common/numeric.h"
#include "scanner/engineversion.h"

namespace ZazeDovo::Engine::Updater {
namespace {

// The names of failed components come from unsigned headers. A list that made the URI too long for
// libcurl or the server would fail every later request, and so would never be replaced.
constexpr std::size_t kMaxFailureListSize = 4096;

std::string Escape(std::string_view name) {
  std::string escaped;
  for (const char c : name) {
    if (Ascii::IsAlnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
      escaped += c;
    } else {
      escaped += '%' + Ascii::ToHex({&c, 1}, Ascii::HexCase::Upper);
    }
  }
  return escaped;
}

std::string ListFailures(const ComponentFailures& failures) {
  std::string list;
  for (const auto& [name, code] : failures) {
    const std::string entry = (list.empty() ? "&uf=" : ",") + Escape(name) + ',' + FormatHex(code);
    if (list.size() + entry.size() <= kMaxFailureListSize) list += entry;
  }
  return list;
}

}  // namespace

std::string BuildQuery(std::string_view channel,
                       const std::map<std::string, std::int32_t>& versions,
                       const ComponentFailures& failures, RequestFlags flags) {
  // Even after a base URI that has a query of its own: servers know the request in this form.
  std::string query = "?c=";
  query += channel;
  for (const auto& [name, version] : versions) {
    query += '&' + Escape(name) + '=' + std::to_string(flags.full ? 0 : version);
  }
  query += "&v=";
  query += Scanner::kEngineVersionText;
  query += ListFailures(failures);
  if (!flags.keepAlive) query += "&ka=0";
  return query;
}

// Up to the last "@", wherever it stands: a password may hold an unescaped "@" or "/".
std::string HideUserInfo(std::string_view address) {
  const std::size_t at = address.rfind('@');
  if (at == std::string_view::npos) return std::string(address);
  constexpr std::string_view kSchemeEnd = "://";
  const std::size_t scheme = Ascii::SkipWhile(address, 0, Ascii::IsAlnum);
  const bool hasScheme = address.substr(scheme).starts_with(kSchemeEnd);
  std::string shown(address.substr(0, hasScheme ? scheme + kSchemeEnd.size() : 0));
  return shown.append("***").append(address.substr(at));
}

}  // namespace ZazeDovo::Engine::Updater
