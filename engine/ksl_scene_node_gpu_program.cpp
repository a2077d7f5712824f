/*
 * Holds a GPU program's texts, file names and per-stage live-editing state behind one recursive
 * lock. For live editing, a caller asks whether a stage's delay has passed, then has its file
 * read; the text's checksum is compared with the stored one, and a difference replaces the source
 * and raises the stage's update-needed flag. Nothing is compiled here: the flag is left for the
 * caller to read and clear. Methods lock for themselves, but a sequence that must see one
 * consistent state has to hold the lock around all of its calls.
 */
#include "ksl_scene_node_gpu_program.h"

#include "ksl_live_edit.h"
#include "ksl_utils.h"

#include "base/ksc_utils_digest.h"
#include "base/ksc_utils_file.h"

#include <mutex>
#include <string>

namespace ksl {

namespace {

struct Stage {
    std::string source;
    std::string filename;
    bool absolute = false;
    bool live_update = false;
    float update_delay = 0.2f;
    float last_check = 0.0f;
    unsigned checksum = 0;
    // Starts true, so a new stage counts as needing an update before any file check has run.
    bool update_needed = true;
};

// Guards each index into the stage array: 0 to 7 pass, while -1 and 8 do not.
bool valid_stage(int stage) {
    return stage >= 0 && stage < SceneNodeGpuProgram::NUM_STAGES;
}

} // namespace

// The node's lock. The record is reset by assignment at init: the lock stays as it is.
struct NodeLock {
    // A std::recursive_mutex can be neither copied nor assigned, so these hand-written operations
    // are what make the enclosing record assignable. A copy gets a fresh, unlocked mutex, and
    // assignment leaves the target's mutex in whatever state it is in, even held.
    NodeLock() = default;
    NodeLock(const NodeLock&) {}
    NodeLock& operator=(const NodeLock&) { return *this; }
    std::recursive_mutex mutex;
};

struct SceneNodeGpuProgram::GpuProgramNodeData {
    NodeLock lock;
    std::string program_source;
    std::string program_filename;
    bool program_absolute = false;
    std::string zip_filename;
    bool program_live_update = false;
    std::string last_shader_error;
    Stage stages[NUM_STAGES];
};

SceneNodeGpuProgram::SceneNodeGpuProgram()
    : SceneNode(SCENE_NODE_TYPE_GPU_PROGRAM), _gp(new GpuProgramNodeData) {
    // The base constructor cannot reach this override, and the record does not exist until the
    // base is built, so init is called here.
    SceneNodeGpuProgram::init();
}

SceneNodeGpuProgram::~SceneNodeGpuProgram() {
    SceneNodeGpuProgram::cleanup();
    // Destroys the mutex along with the record, so no thread may still hold or wait for the node's
    // lock at this point.
    delete _gp;
}

// Const because the mutex sits behind a pointer, which lets the getters lock too. Each call needs
// one unlock_use from the same thread.
void SceneNodeGpuProgram::lock_use() const {
    _gp->lock.mutex.lock();
}

void SceneNodeGpuProgram::unlock_use() const {
    _gp->lock.mutex.unlock();
}

int SceneNodeGpuProgram::init() {
    // The lock is held while the whole record is replaced below; the mutex itself survives that
    // because NodeLock's assignment does nothing. Texts, file names and stage states all return to
    // their defaults.
    GpuProgramNodeHold hold(this);
    *_gp = GpuProgramNodeData();
    return SceneNode::init();
}

// Only the base's core-node pointer is dropped; sources, file names and stage states remain until
// init or destruction.
int SceneNodeGpuProgram::cleanup() {
    return SceneNode::cleanup();
}

void SceneNodeGpuProgram::set_program_source_code(const char* text, unsigned length) {
    GpuProgramNodeHold hold(this);
    // The length decides how much is copied, so the text needs no terminator. A null text keeps
    // the previous source.
    if (text) _gp->program_source.assign(text, length);
}

// The hold ends on return, but the pointer still leads into the record. A caller that reads the
// text while other threads may set it must keep lock_use around both the call and the reading; the
// same goes for the other getters that return text.
const char* SceneNodeGpuProgram::get_program_source_code() const {
    GpuProgramNodeHold hold(this);
    return _gp->program_source.c_str();
}

int SceneNodeGpuProgram::get_program_source_code_len() const {
    GpuProgramNodeHold hold(this);
    return static_cast<int>(_gp->program_source.size());
}

void SceneNodeGpuProgram::set_program_filename(const char* name) {
    GpuProgramNodeHold hold(this);
    if (name) _gp->program_filename = name;
}

const char* SceneNodeGpuProgram::get_program_filename() const {
    GpuProgramNodeHold hold(this);
    return _gp->program_filename.c_str();
}

void SceneNodeGpuProgram::set_program_filename_abspath_state(bool state) {
    GpuProgramNodeHold hold(this);
    _gp->program_absolute = state;
}

bool SceneNodeGpuProgram::get_program_filename_abspath_state() const {
    GpuProgramNodeHold hold(this);
    return _gp->program_absolute;
}

void SceneNodeGpuProgram::set_zip_filename(const char* name) {
    GpuProgramNodeHold hold(this);
    if (name) _gp->zip_filename = name;
}

const char* SceneNodeGpuProgram::get_zip_filename() const {
    GpuProgramNodeHold hold(this);
    return _gp->zip_filename.c_str();
}

void SceneNodeGpuProgram::set_last_shader_error(const char* text) {
    GpuProgramNodeHold hold(this);
    _gp->last_shader_error = text ? text : "";
}

const char* SceneNodeGpuProgram::get_last_shader_error() const {
    GpuProgramNodeHold hold(this);
    return _gp->last_shader_error.c_str();
}

// The result reports only whether a name was given: an invalid stage with a usable name stores
// nothing and still yields 1.
int SceneNodeGpuProgram::set_shader_filename(const char* name, bool absolute, int stage) {
    GpuProgramNodeHold hold(this);
    if (!name || !*name) return 0;
    if (valid_stage(stage)) {
        _gp->stages[stage].filename = name;
        _gp->stages[stage].absolute = absolute;
    }
    return 1;
}

const char* SceneNodeGpuProgram::get_shader_filename(int stage) const {
    GpuProgramNodeHold hold(this);
    return valid_stage(stage) ? _gp->stages[stage].filename.c_str() : nullptr;
}

void SceneNodeGpuProgram::set_shader_filename_abspath_state(int stage, bool state) {
    GpuProgramNodeHold hold(this);
    if (valid_stage(stage)) _gp->stages[stage].absolute = state;
}

bool SceneNodeGpuProgram::get_shader_filename_abspath_state(int stage) const {
    GpuProgramNodeHold hold(this);
    return valid_stage(stage) && _gp->stages[stage].absolute;
}

void SceneNodeGpuProgram::set_source_code(const char* text, unsigned length, int stage) {
    GpuProgramNodeHold hold(this);
    if (text && valid_stage(stage)) _gp->stages[stage].source.assign(text, length);
}

const char* SceneNodeGpuProgram::get_source_code(int stage) const {
    GpuProgramNodeHold hold(this);
    return valid_stage(stage) ? _gp->stages[stage].source.c_str() : nullptr;
}

int SceneNodeGpuProgram::get_source_code_len(int stage) const {
    GpuProgramNodeHold hold(this);
    return valid_stage(stage) ? static_cast<int>(_gp->stages[stage].source.size()) : 0;
}

const char* SceneNodeGpuProgram::get_shader_type_string(int stage) {
    static const char* const names[NUM_STAGES] = {
        "vertex",  "pixel", "geometry", "tessellation control", "tessellation evaluation",
        "compute", "mesh",  "task"};
    return valid_stage(stage) ? names[stage] : nullptr;
}

unsigned SceneNodeGpuProgram::update_source_code_checksum(const char* text, unsigned length, int stage) {
    GpuProgramNodeHold hold(this);
    if (!text || length == 0) return 0;
    const unsigned sum = static_cast<unsigned>(
        Utils::get_buffer_checksum(reinterpret_cast<const unsigned char*>(text), length));
    if (valid_stage(stage)) _gp->stages[stage].checksum = sum;
    return sum;
}

// Null or empty text returns before anything is touched, so the source, checksum and update-needed
// flag keep their values.
unsigned SceneNodeGpuProgram::check_source_code_checksum(const char* text, unsigned length, int stage) {
    GpuProgramNodeHold hold(this);
    if (!text || length == 0) return 0;
    const unsigned c = static_cast<unsigned>(
        Utils::get_buffer_checksum_v2(reinterpret_cast<const unsigned char*>(text), length));
    if (valid_stage(stage)) {
        Stage& s = _gp->stages[stage];
        // Each check decides the flag anew: new text sets it, and a second check of the same text
        // clears it again. A caller has to act on the flag before the next check of that stage.
        s.update_needed = false;
        if (c != s.checksum) {
            s.checksum = c;
            s.update_needed = true;
            // Copies the text, so the caller may free its buffer as soon as this returns.
            s.source.assign(text, length);
        }
    }
    return c;
}

// The lock stays held during the file read, and check_source_code_checksum takes it again on the
// same thread, which works because it is recursive. The buffer is freed here once the check has
// copied what it needs.
int SceneNodeGpuProgram::update_source_code_from_file(const char* path, int stage) {
    GpuProgramNodeHold hold(this);
    if (!path) return 0;
    unsigned size = 0;
    unsigned char* bytes = read_watched_file(path, &size);
    if (!bytes) return 0;
    const unsigned c = check_source_code_checksum(reinterpret_cast<const char*>(bytes), size, stage);
    ksc::utils::file_content_free(bytes);
    // A nonzero checksum stands for having read content; an unchanged file therefore also gives 1.
    return c != 0 ? 1 : 0;
}

void SceneNodeGpuProgram::set_frame_update_from_file_state(int stage, bool state) {
    GpuProgramNodeHold hold(this);
    if (valid_stage(stage)) _gp->stages[stage].live_update = state;
}

bool SceneNodeGpuProgram::get_frame_update_from_file_state(int stage) const {
    GpuProgramNodeHold hold(this);
    return valid_stage(stage) && _gp->stages[stage].live_update;
}

void SceneNodeGpuProgram::set_frame_update_delay(int stage, float seconds) {
    GpuProgramNodeHold hold(this);
    if (valid_stage(stage)) _gp->stages[stage].update_delay = seconds;
}

float SceneNodeGpuProgram::get_frame_update_delay(int stage) const {
    GpuProgramNodeHold hold(this);
    return valid_stage(stage) ? _gp->stages[stage].update_delay : 0.0f;
}

// Recomputed from all stages, not kept up to date by set_frame_update_from_file_state, so it must
// be called after a stage's state changes for the program-wide flag to follow.
void SceneNodeGpuProgram::update_program_frame_update_from_file_state() {
    GpuProgramNodeHold hold(this);
    _gp->program_live_update = false;
    for (const Stage& s : _gp->stages)
        if (s.live_update) _gp->program_live_update = true;
}

bool SceneNodeGpuProgram::get_program_frame_update_from_file_state() const {
    GpuProgramNodeHold hold(this);
    return _gp->program_live_update;
}

// Answering true also restarts the interval, so one elapsed delay is reported once. With a delay
// of 0.5 and a last check at 1.0, t = 1.5 gives false because the difference must exceed the
// delay; t = 1.75 gives true, and the next true needs t above 2.25.
bool SceneNodeGpuProgram::check_frame_update_delay(int stage, float t) {
    GpuProgramNodeHold hold(this);
    if (!valid_stage(stage)) return false;
    Stage& s = _gp->stages[stage];
    if (t - s.last_check <= s.update_delay) return false;
    s.last_check = t;
    return true;
}

// Restarts the interval from t without reporting anything, which postpones the next true of
// check_frame_update_delay.
void SceneNodeGpuProgram::reset_frame_update_delay(int stage, float t) {
    GpuProgramNodeHold hold(this);
    if (valid_stage(stage)) _gp->stages[stage].last_check = t;
}

bool SceneNodeGpuProgram::get_shader_update_needed_state(int stage) const {
    GpuProgramNodeHold hold(this);
    return valid_stage(stage) && _gp->stages[stage].update_needed;
}

void SceneNodeGpuProgram::set_shader_update_needed_state(int stage, bool state) {
    GpuProgramNodeHold hold(this);
    if (valid_stage(stage)) _gp->stages[stage].update_needed = state;
}

unsigned SceneNodeGpuProgram::get_source_code_checksum(int stage) const {
    GpuProgramNodeHold hold(this);
    return valid_stage(stage) ? _gp->stages[stage].checksum : 0;
}

} // namespace ksl
