#include "updatesite.h"

#include <array>
#include <mutex>

#include "common/numeric.h"
#include "ruleset/componentindex.h"
#include "support/packagebuilder.h"
#include "support/testing.h"
#include "support/threads.h"

namespace ZazeDovo::Engine::Updater {
namespace {

constexpr const char* kMainScript = "function main() end";

}  // namespace

std::string PhishScript(int version) {
  return "function isphishex() return " + std::to_string(version) + " % 2 == 1 end";
}

std::string CorePackage(int version) {
  return PackageBuilder("core", version)
      .Manifest({{"script", "main.lua"}, {"script", "phish.lua", true}})
      .Full("main.lua", kMainScript)
      .Full("phish.lua", PhishScript(version))
      .Build();
}

UpdateSite::UpdateSite()
    : rules({{"script", "main.lua", kMainScript}, {"script", "phish.lua", PhishScript(1)}}) {
  Configure("");
}

UpdateSite::~UpdateSite() { vorn_updater_uninitialize(nullptr); }

std::string UpdateSite::GetConfig() const {
  return keys.GetConfig() + " sockConnTimeout = " + std::to_string(kTestWait.count()) + ",";
}

void UpdateSite::Configure(const std::string& fields) { rules.Configure(GetConfig() + fields); }

vorn_result UpdateSite::Initialize(vorn_update_mode mode, const std::string& uri, const char* proxy,
                                   const char* proxyCredentials) const {
  return vorn_updater_initialize(nullptr, uri.c_str(), "stable", rules.GetRoot().c_str(), mode,
                                 proxy, proxyCredentials, rules.GetConfigFolder().c_str());
}

void UpdateSite::PrependToIndex(const std::string& statements) const {
  rules.GetFolder().Write("vor_ui_1", statements + "\n" + rules.GetFolder().Read("vor_ui_1"));
}

std::string UpdateSite::GetInstalled() const {
  using RuleSet::ComponentIndex;
  return ComponentIndex(rules.GetRoot(), ComponentIndex::FileExist::MustExist).GetVersionString();
}

std::string UpdateSite::CoreAnswer(int version, std::string_view headers) const {
  return AnswerBuilder(keys, headers).Package("core", CorePackage(version)).Build();
}

void Host::OnProgress(vorn_update_progress progress, const vorn_update_info* info, void* host) {
  constexpr std::array kNames = {"checking", "receiving", "applying", "reloading"};
  auto& self = *static_cast<Host*>(host);
  if (progress == VORN_UPDATE_FAILED) {
    EXPECT_TRUE(!info->versions && info->coreVersion == 0);
    self.Record(Failed(info->result));
  } else if (progress == VORN_UPDATE_UP_TO_DATE) {
    EXPECT_EQ(info->result, 0u);
    if (info->coreVersion == 0) {
      EXPECT_THAT(info->versions, Not(HasSubstr("core:")));
    } else {
      EXPECT_THAT(info->versions, HasSubstr("core:" + std::to_string(info->coreVersion)));
    }
    self.Record(info->versions);
  } else {
    EXPECT_EQ(info, nullptr);
    self.Record(kNames.at(progress - VORN_UPDATE_CHECKING));
  }
}

void Host::OnData(const char* data, std::size_t size, void* host) {
  static_cast<Host*>(host)->Record({data, size});
}

std::string Host::Failed(vorn_result code) { return "failed " + FormatHex(code); }

vorn_result Host::Update(vorn_update_flags flags) {
  return vorn_updater_update(nullptr, flags, OnProgress, this);
}

vorn_result Host::Start(vorn_update_flags flags) {
  return vorn_updater_start_server(nullptr, flags, OnData, this, OnProgress, this);
}

std::vector<std::string> Host::Take(std::size_t atLeast) {
  std::unique_lock lock(m_mutex);
  m_recorded.Get().wait_for(lock, kTestWait, [&] { return m_events.size() >= atLeast; });
  return std::exchange(m_events, {});
}

void Host::Record(const std::string& event) {
  if (onEvent) onEvent(event);
  const std::scoped_lock lock(m_mutex);
  m_events.push_back(event);
  m_recorded.Get().notify_all();
}

}  // namespace ZazeDovo::Engine::Updater
