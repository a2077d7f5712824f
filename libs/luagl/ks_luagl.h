// The `gl` module of the engine's Lua states: a small set of GL calls on the calling thread's current
// context. Enumerations are given as numbers or as names without the "GL_" prefix, several names
// joined by commas for a bit mask ("COLOR_BUFFER_BIT,DEPTH_BUFFER_BIT").
#pragma once

struct lua_State;

// Leaves the module table on the stack and sets it as the global `gl`; returns 1.
extern "C" int luaopen_luagl(lua_State* L);
