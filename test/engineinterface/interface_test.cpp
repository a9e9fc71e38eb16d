#include "engineinterface/interface.h"

#include "support/scopedconfig.h"
#include "support/testing.h"

namespace ZazeDovo::Engine::EngineInterface {
namespace {

// The limit is read once in a process, so no other test of this program may start the engine.
TEST(Interface, TakesItsStartLimitFromAnEarlierConfiguration) {
  {
    const ScopedConfig outOfRange("maxinitcount = -3");
    EXPECT_THROW(Interface::Create(""), std::bad_cast);
    EXPECT_THROW(Interface::Create(""), std::bad_cast);
  }
  const ScopedConfig own("maxinitcount = 1");
  const ScopedConfig earlier("maxinitcount = 2.7");
  const std::string folder = own.GetFolder().Path();
  Interface::Create(folder.c_str());
  Interface::Create(folder.c_str());
  EXPECT_RAISES(VORN_E_UNEXPECTED, Interface::Create(folder.c_str()));
  Interface::Destroy();
  Interface::Destroy();
  EXPECT_RAISES(VORN_E_NOT_INITIALIZED, Interface::GetInstance());
}

}  // namespace
}  // namespace ZazeDovo::Engine::EngineInterface
