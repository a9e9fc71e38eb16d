#include "lua/luadns.h"

#include "dns/dnsclient.h"

namespace ZazeDovo::Engine::Lua {
namespace {

// `LuaValue` is the type as which a record goes to the script.
template <class Record, class LuaValue>
VariantList LuaLookup(const char* name, bool clear) {
  std::vector<Record> records;
  Dns::DnsClient().Lookup(name, records, clear);
  VariantList list;
  for (const Record& record : records) list.emplace_back(LuaValue(record));
  return list;
}

}  // namespace

ClassDescription LuaDns::GetMethods() {
  using Bind = DataType<LuaDns>;
  return {"Dns",
          {{"TextLookup", Bind::LuaStaticMethod<LuaLookup<std::string, std::string>>},
           {"Lookup", Bind::LuaStaticMethod<LuaLookup<std::uint32_t, double>>}},
          {}};
}

}  // namespace ZazeDovo::Engine::Lua
