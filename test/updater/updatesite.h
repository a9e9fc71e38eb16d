#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/forksafety.h"
#include "support/answerbuilder.h"
#include "support/rulesetfolder.h"
#include "support/testkeys.h"
#include "vorncore/updater.h"

namespace ZazeDovo::Engine::Updater {

// A rules folder with version 1 of "core", configured to trust a publisher's keys.
struct UpdateSite {
  UpdateSite();
  ~UpdateSite();

  // The settings of the configuration that Configure writes, ending in a comma: the publisher's
  // keys, and a limit of kTestWait for each transfer, so that one that waits for an answer that
  // does not come fails the test rather than hangs it.
  std::string GetConfig() const;
  // Writes them, and then `fields`, which may replace them.
  void Configure(const std::string& fields);
  vorn_result Initialize(vorn_update_mode mode, const std::string& uri, const char* proxy = nullptr,
                         const char* proxyCredentials = nullptr) const;

  // Puts Lua statements ahead of the index of revision 1.
  void PrependToIndex(const std::string& statements) const;

  // What the index on disk lists, as in "core:1".
  std::string GetInstalled() const;

  // An answer with that version of "core", whole.
  std::string CoreAnswer(int version, std::string_view headers = "X-ZO3-Status: 0\r\n") const;

  TestKeys keys;
  RuleSetFolder rules;
};

// The files of a version of "core". It takes all mail for phishing if that version is odd.
std::string PhishScript(int version);
std::string CorePackage(int version);

// Records the callbacks of the updater, from any thread.
class Host final {
 public:
  static void OnProgress(vorn_update_progress progress, const vorn_update_info* info, void* host);
  static void OnData(const char* data, std::size_t size, void* host);

  // The event for a failure. The others are "checking", "receiving", "applying", "reloading", the
  // installed versions, and the bytes of an answer.
  static std::string Failed(vorn_result code);

  vorn_result Update(vorn_update_flags flags = 0);
  vorn_result Start(vorn_update_flags flags = 0);

  // Gives and forgets the events, once there are that many or kTestWait has passed.
  std::vector<std::string> Take(std::size_t atLeast = 0);

  // Runs inside each callback, before its event can be taken.
  std::function<void(const std::string& event)> onEvent;

 private:
  void Record(const std::string& event);

  // A child forked in a callback records its event after the fork, while a thread of the parent
  // may be taking events: the fork waits until that thread lets go of the mutex.
  Threads::ForkSafeMutex m_mutex;
  Threads::ForkSafeCondition m_recorded;
  std::vector<std::string> m_events;
};

}  // namespace ZazeDovo::Engine::Updater
