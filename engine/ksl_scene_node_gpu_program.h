// A GPU program of the scene: the sources as the scene gave them (the whole program in one text, or
// one text per stage), their files, and per stage the live-editing state.
#pragma once

#include "ksl_scene_node.h"

#include "base/ksc_thread.h"
#include "gpu/ksc_gpu_shader_type.h"

namespace ksl {

// Stages are indexed by the core's shader types: 0 vertex to 7 task; any other index is an invalid
// stage here.
using GPU_SHADER_TYPE = ksc::GPU_SHADER_TYPE;

class SceneNodeGpuProgram : public SceneNode {
public:
    static constexpr int NUM_STAGES = 8;

    SceneNodeGpuProgram();
    ~SceneNodeGpuProgram() override;

    int init() override;
    int cleanup() override;

    // Windows on threads of their own compile the node, watch its files and read its texts: each
    // call runs under the node's lock, and a step of several calls (a compile, a file check) holds
    // it throughout. The lock is recursive; GpuProgramNodeHold takes it for a scope.
    void lock_use() const;
    void unlock_use() const;

    // ---- The whole program, all stages between section markers ----
    void set_program_source_code(const char* text, unsigned length);
    const char* get_program_source_code() const;
    int get_program_source_code_len() const;
    void set_program_filename(const char* name); // null is ignored
    const char* get_program_filename() const;
    void set_program_filename_abspath_state(bool state);
    bool get_program_filename_abspath_state() const;
    void set_zip_filename(const char* name); // null is ignored
    const char* get_zip_filename() const;
    void set_last_shader_error(const char* text); // null empties it
    const char* get_last_shader_error() const;

    // ---- Stages; invalid stages give null, 0 or false and change nothing ----
    // 0 for a null or empty name.
    int set_shader_filename(const char* name, bool absolute, int stage);
    const char* get_shader_filename(int stage) const;
    void set_shader_filename_abspath_state(int stage, bool state);
    bool get_shader_filename_abspath_state(int stage) const;
    void set_source_code(const char* text, unsigned length, int stage);
    const char* get_source_code(int stage) const;
    int get_source_code_len(int stage) const;
    static const char* get_shader_type_string(int stage);

    // Byte sum stored as the stage's checksum; 0 and nothing stored for no text.
    unsigned update_source_code_checksum(const char* text, unsigned length, int stage);
    // Fletcher-16; a value that differs from the stored one takes the text as the stage's source
    // and sets its update-needed state.
    unsigned check_source_code_checksum(const char* text, unsigned length, int stage);
    // 1 when the file was read and has content (whether it changed is the update-needed state).
    int update_source_code_from_file(const char* path, int stage);

    void set_frame_update_from_file_state(int stage, bool state);
    bool get_frame_update_from_file_state(int stage) const;
    void set_frame_update_delay(int stage, float seconds);
    float get_frame_update_delay(int stage) const;
    // The program live-update state: true when any stage watches its file.
    void update_program_frame_update_from_file_state();
    bool get_program_frame_update_from_file_state() const;
    bool check_frame_update_delay(int stage, float t);
    void reset_frame_update_delay(int stage, float t);
    bool get_shader_update_needed_state(int stage) const;
    void set_shader_update_needed_state(int stage, bool state);
    unsigned get_source_code_checksum(int stage) const;

private:
    struct GpuProgramNodeData;
    GpuProgramNodeData* _gp;
};

// The node's lock for a scope; a null node holds nothing.
using GpuProgramNodeHold = ksc::ScopedHold<const SceneNodeGpuProgram, &SceneNodeGpuProgram::lock_use,
                                           &SceneNodeGpuProgram::unlock_use>;

} // namespace ksl
