// The engine core's private record, shared by the source files of its steps.
#pragma once

#include "ksl_core3d.h"
#include "ksl_live_edit.h"
#include "ksl_physx_grb.h"
#include "ksl_script_objects.h"
#include "ksl_signal_queue.h"

#include "base/ksc_limits.h"
#include "base/ksc_thread.h"
#include "base/ksc_timer.h"
#include "base/ksc_trackball.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <string>

namespace ksc {
class Log;
}
#include <utility>
#include <vector>

namespace ksl {

// One queued shader update: the node it is for and, per stage, the new text (null when the stage
// does not change).
struct Core3D_Message_GpuProgram {
    int id = 0;
    char name[128] = {0};
    char* source[8] = {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    unsigned length[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    // The text replaces one that failed: its taking is told as the failure was.
    bool mends_error = false;
    // Answered when the update is applied or refused; an update dropped unapplied answers no.
    LiveEditTicketPtr ticket;

    Core3D_Message_GpuProgram() = default;
    ~Core3D_Message_GpuProgram() {
        if (ticket) ticket->answer(false, "the update was dropped before a frame applied it");
        clear();
    }
    Core3D_Message_GpuProgram(const Core3D_Message_GpuProgram&) = delete;
    Core3D_Message_GpuProgram& operator=(const Core3D_Message_GpuProgram&) = delete;
    void clear() {
        for (int i = 0; i < 8; ++i) {
            delete[] source[i];
            source[i] = nullptr;
            length[i] = 0;
        }
    }
};

// Runs the node's script with the host, the node marked running meanwhile; the host's result.
int execute_script_node(KmodScript* host, SceneNodeScript* node);

// One started script thread: stopped and joined at the end of the window it was started for, or by
// the core's stop.
struct Core3D_Thread_Data {
    pthread_t thread = 0;
    bool started = false;
    Window3D* window = nullptr;
    std::string script_name; // for the line of a thread that is slow to stop
    // Asked by the window's end: the thread's Lua script ends at its next call or soon after.
    std::atomic<bool> stop{false};
};

// What a script thread is handed; deleted by the thread. The record outlives the thread.
struct _KSL_Core3D_Script_Exe_Params {
    Core3D* core = nullptr;
    Window3D* window = nullptr;
    SceneNodeScript* script_node = nullptr;
    const std::atomic<bool>* stop = nullptr;
};

// A lock made by a script: a holder recorded under a short mutex, not a mutex held by the script.
// A thread may end while it holds one, and the table may be torn down meanwhile: releasing or
// deleting such a lock is then merely a change of record. A thread never releases a lock it does
// not hold and never waits for one it holds itself. Those that wait keep the lock alive and give up
// when the table lets it go.
struct Core3D_ScriptLock {
    std::mutex mutex;
    std::condition_variable freed;
    std::thread::id holder{}; // a default id while free
    bool killed = false;
};

struct Core3DData {
    Core3DData();
    ~Core3DData();

    // Registered windows occupy slots 0 to count - 1 in order of registration.
    Window3D** windows;
    unsigned capacity = Core3D::MAX_WINDOWS;
    unsigned count = 0;
    ksc::ThreadLock windows_lock;
    // Held by a compile, which may reach the first window, and by a window's kill: a window that
    // ends on its own thread is never freed under another window's compile.
    std::recursive_mutex window_life_lock;

    std::string xml_root_name = "kestrun";
    std::string scenegraph_filename;
    std::string scenegraph_directory;
    std::string app_name = "Kestrun";
    std::string app_name_lower = "kestrun";

    SignalQueue signals;
    ksc::ThreadLock messages_lock;
    std::deque<Core3D_Message*> messages;
    ksc::ThreadLock im_commands_lock;
    std::deque<Core3D_ScriptCommand*> im_commands;
    // Texts from the host's network clients; bounded, so a client cannot grow it without end.
    ksc::ThreadLock network_messages_lock;
    std::deque<std::string> network_messages;
    unsigned long long network_messages_dropped = 0;

    ksc::ThreadLock trackball_lock;
    ksc::Trackball trackball;

    ksc::ThreadLock memory_buffers_lock;
    std::vector<ksl_Memory_Buffer*> memory_buffers;
    ksc::ThreadLock script_locks_lock;
    std::vector<std::shared_ptr<Core3D_ScriptLock>> script_locks;
    // The node editor's selection read by scripts (on the window's thread only).
    std::vector<int> imnodes_selected_nodes;
    std::vector<int> imnodes_selected_links;
    // The GPU rigid-body actor arrays in creation order, and the solver type of later PhysX 4 scenes.
    ScriptObjectList<sPhysX_GRB_Actor_Array> grb_arrays;
    int physx4_solver_type = 0;

    KmodScript* lua = nullptr;
    KmodScript* wren = nullptr;
    KmodScript* python27 = nullptr;
    KmodScript* python37 = g_python37_mod;
    std::string python27_filename;
    std::string python37_filename;
    std::string python27_home;
    std::string python37_home;
    std::string python3_path;

    struct PluginSlot {
        // Filled by loads on any window's thread, read by the others' frames.
        std::atomic<ksc::Plugin*> plugin{nullptr};
        std::string filename;
    };
    PluginSlot plugin_slots[PLUGIN_SLOT_COUNT];
    bool plugin_use_search_path = true;

    // Set and cleared by windows that start and end on threads of their own, read by any thread.
    std::atomic<Window3D*> server_window{nullptr};
    std::atomic<Window3D*> main_window{nullptr};
    Scene3D* scene = nullptr;
    int id = 0;
    bool started = false;
    // Cleared by any window's first frame while the others' frames read it.
    std::atomic<bool> quit_at_first_error{true};
    int version_required[4] = {-1, -1, -1, -1};
    int key_enabled[256];
    bool check_opengl_errors = false;
    // Read by every window's script thread.
    std::atomic<uint64_t> script_gpu_buffer_max_size{ksc::GPU_BUFFER_SCRIPT_MAX_SIZE};
    std::atomic<bool> render_black_screen{false};
    // Scripts of every window that failed in a run after INIT (frame, timer, size, drop, TERMINATE).
    std::atomic<uint64_t> script_failures{0};
    // Reset when the engine starts; read by every window's thread.
    ksc::Timer uptime_clock;
    // Set by the event thread on a drop, cleared by the frame's DRAG_N_DROP step.
    std::atomic<bool> drop_pending{false};
    ksc::ThreadLock drop_files_lock;
    std::vector<std::string> drop_files;
    std::vector<std::wstring> drop_files_w;
    ksc::ThreadLock gpu_program_updates_lock;
    std::deque<Core3D_Message_GpuProgram*> gpu_program_updates;
    ksc::ThreadLock script_updates_lock;
    std::deque<SceneNodeScript*> script_updates;
    // Set when no frame will run again: updates from outside are refused at once (under both locks).
    bool live_edits_closed = false;
    ksc::MeshDataVertexAttribsAllocParams mesh_alloc_params;
    ScriptObjectList<ksc::MegaGeometry> mega_geometries;
    ScriptObjectList<ksc::VertexBuffer> vertex_buffers;
    std::string next_scene_file;
    int next_scene_width = -1;
    int next_scene_height = -1;
    unsigned char next_scene_fullscreen = 0;
    std::string next_scene_msaa = "Off";
    ksc::ThreadLock aux_threads_lock;
    std::vector<Core3D_Thread_Data*> aux_threads;
    // Windows whose end has begun: no script thread is started for them any more.
    std::vector<const Window3D*> ending_windows;
    // Lua states made for immediate own-state runs, by script: a new run releases the old state.
    ksc::ThreadLock own_states_lock;
    std::vector<std::pair<Script*, void*>> own_states;
    ksc::ThreadLock shared_variables_lock;
    std::vector<Core3D_ScriptSharedVariable*> shared_variables;
    bool lua_share_state = false;
    std::string renderer_options;
    ksc::joystick_data joysticks[Core3D::MAX_JOYSTICKS];
    int num_joysticks = 0;
    char scripting_lib_prefix[32] = "kz_";

    // The archive the current demo came from; the memory is not ours.
    std::string main_scene_zip_filename;
    unsigned char* main_scene_zip_buffer = nullptr;
    unsigned main_scene_zip_size = 0;

    // Scene-initialisation messages and the log they are written to (the logging manager's).
    std::vector<std::string> messages_gpu_program;
    std::vector<std::string> messages_lua;
    std::vector<std::string> messages_wren;
    std::vector<std::string> messages_python;
    ksc::Log* scene_init_log = nullptr;
    std::string scene_init_log_filename;
};

} // namespace ksl
