/*
 * Gives a script a place among the scene nodes: the node owns one Script for its whole life and
 * passes settings, time and state queries straight to it. Id, name and active state stay in the
 * base record.
 */
#include "ksl_scene_node_script.h"

namespace ksl {

SceneNodeScript::SceneNodeScript() : SceneNode(SCENE_NODE_TYPE_SCRIPT), _script(new Script) {
    SceneNodeScript::init();
}

// Pointers handed out by get_script are borrowed and end with the node.
SceneNodeScript::~SceneNodeScript() {
    delete _script;
}

// Resets nothing in the script, so its settings survive a repeated init.
int SceneNodeScript::init() {
    return SceneNode::init();
}
void SceneNodeScript::set_active_state(bool state) {
    SceneNode::set_active_state(state);
}
Script* SceneNodeScript::get_script() const {
    return _script;
}
void SceneNodeScript::set_filename(const char* name) {
    _script->set_filename(name);
}
void SceneNodeScript::set_zip_filename(const char* name) {
    _script->set_zip_filename(name);
}
void SceneNodeScript::set_source_code(const char* text) {
    _script->set_source_code(text);
}
void SceneNodeScript::set_run_mode(SCRIPT_RUN_MODE mode) {
    _script->set_run_mode(mode);
}
SCRIPT_RUN_MODE SceneNodeScript::get_run_mode() const {
    return _script->get_run_mode();
}
void SceneNodeScript::set_language(SCRIPT_LANGUAGE language) {
    _script->set_language(language);
}
SCRIPT_LANGUAGE SceneNodeScript::get_language() const {
    return _script->get_language();
}

void SceneNodeScript::set_update_from_file_every_frame(bool state) {
    _script->set_update_from_file_state(state);
}

void SceneNodeScript::set_frame_update_delay(float seconds) {
    _script->set_update_delay(seconds);
}
void SceneNodeScript::update_time(float t) {
    _script->update_time(t);
}
bool SceneNodeScript::get_frame_update_state() const {
    return _script->get_frame_update_state();
}
bool SceneNodeScript::get_errors_state() const {
    return _script->get_errors_state();
}

// Hands over only the other node's script; its id, name and other base fields are not taken. A
// null node gives 0 and changes nothing.
int SceneNodeScript::update(const SceneNodeScript* other) {
    return other ? _script->update(other->get_script()) : 0;
}

} // namespace ksl
