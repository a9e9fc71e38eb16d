#pragma once

// Lua's own interface. Its C++ build exports C names.
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
