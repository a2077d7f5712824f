// A script of the scene: the node owns its script record.
#pragma once

#include "ksl_scene_node.h"
#include "ksl_script.h"

#include <atomic>

namespace ksl {

class SceneNodeScript : public SceneNode {
public:
    SceneNodeScript();
    // Deletes the script.
    ~SceneNodeScript() override;

    int init() override;
    void set_active_state(bool state) override;

    Script* get_script() const;
    void set_filename(const char* name);
    void set_zip_filename(const char* name);
    void set_source_code(const char* text);
    void set_run_mode(SCRIPT_RUN_MODE mode);
    SCRIPT_RUN_MODE get_run_mode() const;
    void set_language(SCRIPT_LANGUAGE language);
    SCRIPT_LANGUAGE get_language() const;
    void set_update_from_file_every_frame(bool state);
    void set_frame_update_delay(float seconds);
    void update_time(float t);
    bool get_frame_update_state() const;
    bool get_errors_state() const;
    // Script::update with the other node's script; 0 for null.
    int update(const SceneNodeScript* other);

    // Set while a host runs the script, on whichever thread: a running script is not killed.
    void begin_run() { ++_running; }
    void end_run() { --_running; }
    bool is_running() const { return _running > 0; }

private:
    Script* _script;
    std::atomic<int> _running{0};
};

} // namespace ksl
