#pragma once

namespace ZazeDovo::Engine {

// How many threads are inside one of the C library functions that the interposer stands in for:
// localtime_r, gmtime_r, mktime, timegm, strftime, setlocale, rand, srand and random. Each holds
// a lock of its own, as the C library's functions do, and holds it long, so that a fork from
// another thread meanwhile leaves the child a lock that no one will free.
int ThreadsInsideTheCLibrary();

// How many forks of the process, from the first call on, began while a thread was inside one of
// them. The first call registers the fork handler that counts, after the engine's, so that it runs
// before theirs, which wait for such a thread to leave before the fork.
int ForksWhileAThreadWasInsideTheCLibrary();

}  // namespace ZazeDovo::Engine
