/*
 * Runs the GetMethods of each class through DataType::Register on one Lua state. All their methods
 * land in one shared metatable, so where two classes name a method alike, the one registered later
 * replaces the earlier for objects of both.
 */
#include "lua/luaclasses.h"

#include "decomposition/binaryattachmentnode.h"
#include "decomposition/decompositionnode.h"
#include "lua/luabitwise.h"
#include "lua/luadatatype.h"
#include "lua/luadns.h"
#include "lua/luaree.h"
#include "scanner/scancontext.h"

namespace ZazeDovo::Engine::Lua {

void RegisterEngineClasses(lua_State* state) {
  DataType<Regex>::Register(state);
  DataType<RegexOptions>::Register(state);
  DataType<Scanner::ScanContext>::Register(state);
  DataType<DecompositionTree::NodeType>::Register(state);
  DataType<DecompositionTree::NodeData>::Register(state);
  DataType<DecompositionTree::DecompositionNode>::Register(state);
  DataType<DecompositionTree::BinaryAttachmentNode>::Register(state);
  DataType<LuaRee>::Register(state);
  DataType<LuaDns>::Register(state);
  DataType<LuaBitWise>::Register(state);
}

}  // namespace ZazeDovo::Engine::Lua
