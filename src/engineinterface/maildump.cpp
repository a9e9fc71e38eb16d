/*
 * Writes a mail into a new log file under a name made up for it. DumpMailWithCompleteVersion
 * builds the header once, then lets WriteNewFile try one name after another. A taken name leads to
 * the next try, while any other error raises at once.
 */
#include "engineinterface/maildump.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "common/filedescriptor.h"
#include "common/preferenceset.h"
#include "common/random.h"
#include "scanner/engineversion.h"

namespace ZazeDovo::Engine::EngineInterface {
namespace {

using Common::IO::FileDescriptor;
using Common::IO::WriteAll;

constexpr int kNameTries = 100;

// The process, thread and second keep writers apart; the random part tells apart the dumps of one
// thread within one second.
std::string BuildDumpFileName() {
  const auto folder = Common::Config::GetConfigText("dumpMailPath");
  return (folder ? *folder + '/' : "") + "maildump_" + std::to_string(getpid()) + '_' +
         std::to_string(pthread_self()) + '_' + std::to_string(std::time(nullptr)) + '_' +
         std::to_string(Common::DrawRandom() % 100'000) + ".log";
}

// False when the name is taken. It can be guessed, so a link found there must not be followed.
bool WriteNewFile(const std::string& path, std::string_view header, std::string_view message) {
  // O_EXCL makes the open fail with EEXIST when the name exists, even as a dangling link, so no
  // existing file is overwritten.
  FileDescriptor file(path, O_WRONLY | O_CREAT | O_EXCL);
  if (!file.IsOpen() && errno == EEXIST) return false;
  // Close is part of the check, as some file systems report a failed write only then.
  if (!file.IsOpen() || !WriteAll(file.Get(), header) || !WriteAll(file.Get(), message) ||
      !file.Close()) {
    Raise(VORN_E_UNEXPECTED);
  }
  return true;
}

}  // namespace

void DumpMailWithCompleteVersion(std::string_view message, std::int32_t coreVersion,
                                 std::string_view componentVersions) {
  // Nothing separates the two versions, as in "17core:17".
  const std::string header = std::string(Scanner::kEngineVersionText) +
                             " RuleSetVersion : " + std::to_string(coreVersion) +
                             std::string(componentVersions) + "\r\n";
  for (int tries = 0; tries < kNameTries; ++tries) {
    if (WriteNewFile(BuildDumpFileName(), header, message)) return;
  }
  // Reached only after 100 names in a row were taken.
  Raise(VORN_E_UNEXPECTED);
}

}  // namespace ZazeDovo::Engine::EngineInterface
