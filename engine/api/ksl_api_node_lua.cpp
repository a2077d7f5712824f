// The Lua module kz_node: each wrapper is generated from its C function's signature.
#include "ksl_api_node.h"

namespace ksl {

using api::wrap;
using api::wrap_win0;

// The C function's address is a template argument, so the compiler knows the parameter types and
// picks the conversion code while building. Changing the signature of ksl_node_add_child therefore
// changes what the Lua function expects, with no edit and no warning here.
int LuaLibKslNode::add_child(lua_State* state) { return wrap<&ksl_node_add_child>(state); }
int LuaLibKslNode::getid(lua_State* state) { return wrap<&ksl_node_getid>(state); }
int LuaLibKslNode::get_child_by_index(lua_State* state) { return wrap<&ksl_node_get_child_by_index>(state); }
int LuaLibKslNode::get_name(lua_State* state) { return wrap<&ksl_node_get_name>(state); }
int LuaLibKslNode::get_num_children(lua_State* state) { return wrap<&ksl_node_get_num_children>(state); }
// This wrapper goes through wrap_win0 where the others in this group use wrap, so keep that
// difference when copying or regenerating these lines.
int LuaLibKslNode::kill(lua_State* state) { return wrap_win0<&ksl_node_kill>(state); }
int LuaLibKslNode::remove_child(lua_State* state) { return wrap<&ksl_node_remove_child>(state); }
int LuaLibKslNode::set_name(lua_State* state) { return wrap<&ksl_node_set_name>(state); }
int LuaLibKslNode::set_children_render_state(lua_State* state) {
    return wrap<&ksl_node_set_children_render_state>(state);
}
int LuaLibKslNode::get_children_render_state(lua_State* state) {
    return wrap<&ksl_node_get_children_render_state>(state);
}
int LuaLibKslNode::getptr(lua_State* state) { return wrap<&ksl_node_getptr>(state); }
int LuaLibKslNode::set_render_state(lua_State* state) { return wrap<&ksl_node_set_render_state>(state); }
int LuaLibKslNode::get_render_state(lua_State* state) { return wrap<&ksl_node_get_render_state>(state); }

// Each row ties the name that scripts call to a wrapper, and several names may share one: getname
// and get_name both reach get_name, and setname reaches set_name. Scripts depend on the strings,
// so renaming a wrapper should leave them as they are.
KSL_API_LUA_MODULE_BEGIN(node, KSL_Node, LuaLibKslNode)
    {"add_child", LuaLibKslNode::add_child},
    {"getid", LuaLibKslNode::getid},
    {"get_child_by_index", LuaLibKslNode::get_child_by_index},
    {"get_name", LuaLibKslNode::get_name},
    {"get_num_children", LuaLibKslNode::get_num_children},
    {"kill", LuaLibKslNode::kill},
    {"remove_child", LuaLibKslNode::remove_child},
    {"set_name", LuaLibKslNode::set_name},
    {"get_name", LuaLibKslNode::get_name},
    {"set_children_render_state", LuaLibKslNode::set_children_render_state},
    {"get_children_render_state", LuaLibKslNode::get_children_render_state},
    {"_stop_dump_", LuaLibKslNode::_stop_dump_},
    {"getname", LuaLibKslNode::get_name},
    {"setname", LuaLibKslNode::set_name},
    {"getptr", LuaLibKslNode::getptr},
    {"set_render_state", LuaLibKslNode::set_render_state},
    {"get_render_state", LuaLibKslNode::get_render_state},
KSL_API_LUA_MODULE_END

} // namespace ksl
