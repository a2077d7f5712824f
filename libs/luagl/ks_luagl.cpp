/*
 * Gives Lua scripts a thin table of GL calls: each wrapper reads its arguments from the Lua stack,
 * makes one GL call and returns how many results it pushed. Arguments that stand for GL
 * enumerations go through check_enum, which looks names up in kEnums; gl_get_error goes the other
 * way through enum_name. A bad argument raises a Lua error before GL is reached, so a failed call
 * leaves the GL state as it was.
 */
#include "ks_luagl.h"

#include <lua.hpp>

#include <GL/gl.h>

#include <cstring>

namespace {

struct GlEnum {
    const char* name;
    GLenum value;
};

// The names scripts may use; anything else is a script error, not a silent 0.
const GlEnum kEnums[] = {
    {"COLOR_BUFFER_BIT", GL_COLOR_BUFFER_BIT},
    {"DEPTH_BUFFER_BIT", GL_DEPTH_BUFFER_BIT},
    {"STENCIL_BUFFER_BIT", GL_STENCIL_BUFFER_BIT},
    {"DEPTH_TEST", GL_DEPTH_TEST},
    {"BLEND", GL_BLEND},
    {"CULL_FACE", GL_CULL_FACE},
    {"SCISSOR_TEST", GL_SCISSOR_TEST},
    {"STENCIL_TEST", GL_STENCIL_TEST},
    {"NO_ERROR", GL_NO_ERROR},
    {"INVALID_ENUM", GL_INVALID_ENUM},
    {"INVALID_VALUE", GL_INVALID_VALUE},
    {"INVALID_OPERATION", GL_INVALID_OPERATION},
    {"OUT_OF_MEMORY", GL_OUT_OF_MEMORY},
};

// The name is a slice of a longer string, so no null marks its end. The lengths are compared
// first; without that, "DEPTH" would match "DEPTH_BUFFER_BIT".
bool find_enum(const char* name, size_t length, GLenum* value) {
    for (const GlEnum& e : kEnums) {
        if (strlen(e.name) == length && strncmp(e.name, name, length) == 0) {
            *value = e.value;
            return true;
        }
    }
    return false;
}

// A number, or one name, or names joined by commas and OR-ed together.
GLenum check_enum(lua_State* L, int arg) {
    if (lua_type(L, arg) == LUA_TNUMBER) return static_cast<GLenum>(luaL_checkinteger(L, arg));
    const char* text = luaL_checkstring(L, arg);
    GLenum result = 0;
    // "COLOR_BUFFER_BIT,DEPTH_BUFFER_BIT" takes 16 characters, steps over the comma, then adds the
    // second: 0x4000 | 0x100 = 0x4100. An empty string gives 0 and one trailing comma is accepted,
    // but an empty name before a comma is an error, as is a space, since nothing is trimmed.
    while (*text) {
        const char* end = strchr(text, ',');
        const size_t length = end ? static_cast<size_t>(end - text) : strlen(text);
        GLenum value = 0;
        if (!find_enum(text, length, &value)) luaL_argerror(L, arg, "unknown GL enumeration");
        result |= value;
        text += length + (end ? 1 : 0);
    }
    return result;
}

const char* enum_name(GLenum value) {
    for (const GlEnum& e : kEnums)
        if (e.value == value && strstr(e.name, "_BIT") == nullptr) return e.name;
    return nullptr;
}

int gl_enable(lua_State* L) {
    glEnable(check_enum(L, 1));
    return 0;
}
int gl_disable(lua_State* L) {
    glDisable(check_enum(L, 1));
    return 0;
}
int gl_is_enabled(lua_State* L) {
    lua_pushboolean(L, glIsEnabled(check_enum(L, 1)) == GL_TRUE);
    return 1;
}
int gl_clear(lua_State* L) {
    glClear(check_enum(L, 1));
    return 0;
}
int gl_clear_color(lua_State* L) {
    glClearColor(static_cast<GLfloat>(luaL_checknumber(L, 1)), static_cast<GLfloat>(luaL_checknumber(L, 2)),
                 static_cast<GLfloat>(luaL_checknumber(L, 3)),
                 static_cast<GLfloat>(luaL_optnumber(L, 4, 1.0)));
    return 0;
}
int gl_viewport(lua_State* L) {
    glViewport(static_cast<GLint>(luaL_checkinteger(L, 1)), static_cast<GLint>(luaL_checkinteger(L, 2)),
               static_cast<GLsizei>(luaL_checkinteger(L, 3)), static_cast<GLsizei>(luaL_checkinteger(L, 4)));
    return 0;
}
// The error's name, or its number when it has none here.
int gl_get_error(lua_State* L) {
    // Reading the error also clears it in GL. GL_STACK_OVERFLOW, for one, is not in kEnums and
    // reaches the script as the integer 1283.
    const GLenum error = glGetError();
    if (const char* name = enum_name(error))
        lua_pushstring(L, name);
    else
        lua_pushinteger(L, static_cast<lua_Integer>(error));
    return 1;
}
int gl_flush(lua_State*) {
    glFlush();
    return 0;
}
int gl_finish(lua_State*) {
    glFinish();
    return 0;
}

const luaL_Reg kFunctions[] = {
    {"Enable", gl_enable},          {"Disable", gl_disable},
    {"IsEnabled", gl_is_enabled},   {"Clear", gl_clear},
    {"ClearColor", gl_clear_color}, {"Viewport", gl_viewport},
    {"GetError", gl_get_error},     {"Flush", gl_flush},
    {"Finish", gl_finish},          {nullptr, nullptr},
};

} // namespace

extern "C" int luaopen_luagl(lua_State* L) {
    luaL_newlib(L, kFunctions);
    // lua_setglobal pops what it stores, so a second reference is pushed first and the table stays
    // on the stack as the result.
    lua_pushvalue(L, -1);
    lua_setglobal(L, "gl");
    return 1;
}
