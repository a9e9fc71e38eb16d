#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace ZazeDovo::Engine {

// Runs `body` on a thread with a stack of 256 KiB, as frugal hosts have them. Passes on what it
// throws.
void RunOnSmallStack(const std::function<void()>& body);

// Runs `body` on a thread made with a stack of that many bytes, as pthread_attr_setstacksize takes
// them. Under ThreadSanitizer, the stack is larger by the sanitizer's own state of the thread.
// Passes on what it throws.
void RunOnStack(std::size_t size, const std::function<void()>& body);

// Runs `body` on the calling thread, but on a stack of that many bytes that it makes itself, as
// hosts do for their fibres with makecontext. Passes on what it throws.
void RunOnStackOfTheHost(std::size_t size, const std::function<void()>& body);

// The smallest stack, to 4 KiB and as RunOnStack takes it, on which `body` returns true; nothing
// when it does not even on `largest`. Each try runs in a child process of its own, so a stack that
// is too small may crash. Call it while the process has no other threads.
std::optional<std::size_t> SmallestStackFor(const std::function<bool()>& body, std::size_t largest);

// How a child process that ran a body ended.
enum class ChildEnd { Succeeded, Failed, Hung };

// Waits up to `limit` for that child to end, and gives its status as waitpid does. A child that
// still runs then is killed, and gives nothing.
std::optional<int> WaitForChild(pid_t child,
                                std::chrono::milliseconds limit = std::chrono::seconds(20));

// Forks, runs `body` in the child, and waits up to `limit` for the child, which is killed if it
// still runs then. The child has only the calling thread, and ends without the parent's exit
// handlers. Under ThreadSanitizer the child may start threads.
ChildEnd RunInChild(const std::function<bool()>& body,
                    std::chrono::milliseconds limit = std::chrono::seconds(20));

// Starts `body` on a thread that nothing waits for, as a child of a fork may. Its stack is larger
// than glibc gives a thread by default, so that glibc makes it anew rather than hand it the stack
// of one of the parent's threads: ThreadSanitizer would end a child whose new thread takes the
// number of one of them.
void StartUnjoinedThread(std::function<void()> body);

// Gives what `body` gives, while no thread that asks for the default stack can be made: it would
// need more than the system grants. Raises VORN_E_UNEXPECTED when one can be made all the same.
bool WithoutNewThreads(const std::function<bool()>& body);

// Whether `condition` holds within `limit`: asked at once, then every millisecond.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);

// Whether the thread of that number, of this process, is asleep within `limit`, as one that waits
// for a lock or a condition is. A thread that is about to take a lock that another holds thus
// tells that it waits for it.
bool WaitUntilAsleep(pid_t thread, std::chrono::milliseconds limit);

// How long a test waits for another thread or process to come to a point, in C++ and in Lua.
inline constexpr std::chrono::seconds kTestWait{10};

// Whether a file appears at `path` within kTestWait.
bool Appears(const std::string& path);

// A Lua statement that waits until the file at `path`, a Lua expression, can be opened, or for
// kTestWait, so that a test that fails before it writes the file still ends.
std::string LuaWaitForFile(const std::string& path);

// Runs `body` on that many threads at once, each with its own number, and waits for them.
void RunOnThreads(int count, const std::function<void(int)>& body);

}  // namespace ZazeDovo::Engine
