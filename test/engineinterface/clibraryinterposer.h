#pragma once

namespace ZazeDovo::Engine {

// How many threads are inside one of the C library functions that the interposer stands in for:
// localtime_r, gmtime_r, mktime, timegm, strftime, setlocale, rand, srand and random. Each holds
// a lock of its own, as the C library's functions do, and holds it long, so that a fork from
// another thread meanwhile leaves the child a lock that no one will free.
int ThreadsInsideTheCLibrary();

}  // namespace ZazeDovo::Engine
