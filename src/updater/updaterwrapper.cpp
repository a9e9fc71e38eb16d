#include "common/error.h"
#include "common/exportframe.h"
#include "common/preferenceset.h"
#include "common/trace.h"
#include "updater/updatemanager.h"
#include "vorncore/updater.h"

using namespace ZazeDovo::Engine;
using Updater::UpdateManager;

vorn_result vorn_updater_initialize(vorn_result_info* info, const char* baseUri,
                                    const char* namedChannel, const char* rulesFolderPath,
                                    vorn_update_mode mode, const char* proxy,
                                    const char* proxyCredentials, const char* configFolder) {
  return RunExport(info, VORN_UPDATER_OK, [&](const DebugInfo& site) {
    UpdateManager::Call call(site, UpdateManager::Call::Kind::Create);
    Common::Config::LoadConfigFile(configFolder);
    if (!Trace::ConfigureFromConfig()) Raise(VORN_E_TRACE_SETUP, site);
    call.Create({baseUri, namedChannel, rulesFolderPath, mode, proxy, proxyCredentials});
  });
}

vorn_result vorn_updater_update(vorn_result_info* info, vorn_update_flags flags,
                                vorn_update_progress_callback progress, void* context) {
  return RunExport(info, VORN_UPDATER_OK, [&](const DebugInfo& site) {
    UpdateManager::Call(site)->Update(flags, progress, context);
  });
}

vorn_result vorn_updater_start_server(vorn_result_info* info, vorn_update_flags flags,
                                      vorn_update_data_callback data, void* dataContext,
                                      vorn_update_progress_callback progress,
                                      void* progressContext) {
  return RunExport(info, VORN_UPDATER_OK, [&](const DebugInfo& site) {
    UpdateManager::Call(site)->Start(flags, data, dataContext, progress, progressContext);
  });
}

vorn_result vorn_updater_stop_server(vorn_result_info* info) {
  return RunExport(info, VORN_UPDATER_OK,
                   [](const DebugInfo& site) { UpdateManager::Call(site)->Stop(); });
}

vorn_result vorn_updater_apply(vorn_result_info* info, const char* data, size_t size) {
  return RunExport(info, VORN_UPDATER_OK, [&](const DebugInfo& site) {
    UpdateManager::Call(site)->ApplyUpdate(data, size);
  });
}

vorn_result vorn_updater_uninitialize(vorn_result_info* info) {
  return RunExport(info, VORN_UPDATER_OK,
                   [](const DebugInfo& site) { UpdateManager::Call(site).Destroy(); });
}
