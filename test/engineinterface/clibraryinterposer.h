#pragma once

#include <ctime>

namespace ZazeDovo::Engine {

// How many threads are inside one of the C library functions that the interposer stands in for:
// localtime_r, gmtime_r, mktime, timegm, strftime, setlocale, rand, srand and random. It also
// stands in for time(). Each holds
// a lock of its own, as the C library's functions do, and holds it long, so that a fork from
// another thread meanwhile leaves the child a lock that no one will free.
int ThreadsInsideTheCLibrary();

// How many forks of the process, from the first call on, began while a thread was inside one of
// them. The first call registers the fork handler that counts, after the engine's, so that it runs
// before theirs, which wait for such a thread to leave before the fork.
int ForksWhileAThreadWasInsideTheCLibrary();

// How many threads wait to enter one of them.
int ThreadsWaitingForTheCLibrary();

// Takes the lock that localtime_r, gmtime_r, mktime and timegm share, as the C library's zone
// functions do, and never gives it back: what a child finds when another thread of its parent was
// inside one of them at the fork.
void HoldTheZoneLockForGood();

// Moves the clock of time() ahead by that many seconds, in every library of the process.
void SetClockAhead(std::time_t seconds);

}  // namespace ZazeDovo::Engine
