// The registry of a scene's nodes: one list per node kind, maps from ids to nodes and to core nodes,
// the script lists by run mode and a data version the windows compare. A window keeps a view: the
// same node pointers, owned by the scene's registry, never cleaned up or deleted through the view.
#pragma once

#include "ksl_scene_node.h"
#include "ksl_script.h"

#include <functional>
#include <vector>

namespace ksc {
class Node;
class Renderer;
} // namespace ksc

namespace ksl {

class SceneNodeCamera;
class SceneNodeFont;
class SceneNodeGpuBuffer;
class SceneNodeGpuProgram;
class SceneNodeGrid;
class SceneNodeLedBar;
class SceneNodeLight;
class SceneNodeMaterial;
class SceneNodeMesh;
class SceneNodeModel;
class SceneNodeParticleSystem;
class SceneNodePolyline;
class SceneNodeScript;
class SceneNodeSkybox;
class SceneNodeSpline;
class SceneNodeTexture;
class SceneNodeVertexPool;
class SceneNodeWindow;

class SceneData {
public:
    static constexpr int NUM_KIND_LISTS = 20;
    static constexpr int NUM_RUN_MODE_LISTS = 8;

    SceneData();
    // Cleans up with no renderer for window 0.
    ~SceneData();
    SceneData(const SceneData&) = delete;
    SceneData& operator=(const SceneData&) = delete;

    int init(ksc::Renderer* renderer);
    void set_view_mode(bool view);
    bool get_view_mode() const;
    int get_data_version() const;
    void set_data_version(int version);
    void inc_data_version();

    // Files the node in its kind's list (a node of an unknown kind in the id map only).
    int add_node(SceneNode* node);
    // 0 when the node was not in its kind's list. A script's run-mode slots are emptied (null) until
    // the lists are rebuilt.
    int remove_node(SceneNode* node);
    // Removes the node here and from every window's view (so that no lookup begun from here on finds
    // it, whichever thread's window looks), answering as remove_node here.
    int remove_node_everywhere(SceneNode* node);
    // Removes the core node here and from every window's view that files this very node.
    int remove_KSC_node_everywhere(ksc::Node* node);
    // Removes the node everywhere (from `view` too, when given), releases its core node when it belongs to
    // `window_id`, and unless this is a view cleans it up and deletes it: at once, or once no other
    // thread can still hold it from a lookup.
    int kill_node(SceneNode* node, ksc::Renderer* renderer, int window_id, SceneData* view = nullptr);
    int add_KSC_node(ksc::Node* node);
    // Files `child` only while `parent` is filed here, both under the lock a kill takes them out
    // under: a child found through a parent another thread kills is not filed after the kill.
    int add_KSC_child(ksc::Node* child, const ksc::Node* parent);
    int remove_KSC_node(ksc::Node* node);
    ksc::Node* get_KSC_node(int id);
    // Whether `node` is one of the core nodes filed here (in the core-node map or wrapped by a filed
    // scene node). Compares addresses only, so a stale pointer is safe to ask about.
    bool has_KSC_node(const ksc::Node* node);
    // Whether a core node filed here passes `test`, which is called under the lock with filed nodes
    // only (live ones: a kill takes a node out under that lock first).
    bool any_KSC_node(const std::function<bool(const ksc::Node*)>& test);

    SceneNode* get_node(int id);
    SceneNode* get_node(const char* name);
    // Renames the node under the lock the lookups by name hold, so no lookup reads a name mid-write;
    // the same name writes nothing.
    void rename_node(SceneNode* node, const char* name);
    SceneNode* get_node_ksl3d(ksc::Node* node);
    unsigned get_num_nodes(SCENE_NODE_TYPE kind);
    SceneNode* get_node_by_index(SCENE_NODE_TYPE kind, unsigned index);
    // The nodes of the kind a scene compilation takes (SceneNode::awaits_compile), in list order,
    // chosen at one time: scripts on other threads make and kill nodes meanwhile.
    std::vector<SceneNode*> get_nodes_to_compile(SCENE_NODE_TYPE kind);

    SceneNodeWindow* get_window(int id);
    SceneNodeCamera* get_camera(int id);
    // Objects, meshes, models and cameras, in that order.
    SceneNode* get_object(int id);
    SceneNode* get_object(const char* name);
    SceneNodeMesh* get_mesh(int id);
    SceneNodeModel* get_model(int id);
    SceneNodeMaterial* get_material(int id);
    SceneNodeMaterial* get_material(const char* name);
    SceneNodeFont* get_font(int id);
    SceneNodeVertexPool* get_vertex_pool(int id);
    SceneNodePolyline* get_polyline(int id);
    SceneNodeSpline* get_spline(int id);
    SceneNodeSkybox* get_skybox(int id);
    SceneNode* get_artifact_scanner(int id);
    SceneNodeParticleSystem* get_particle_system(int id);
    SceneNodeLight* get_light(int id);
    SceneNodeLedBar* get_led_bar(int id);
    SceneNodeGrid* get_grid(int id);
    SceneNodeGpuBuffer* get_gpu_buffer(int id);
    SceneNodeGpuProgram* get_gpu_program(int id);
    SceneNodeGpuProgram* get_gpu_program(const char* name);
    SceneNodeGpuProgram* get_gpu_program_by_index(unsigned index);
    SceneNodeTexture* get_texture(int id);
    SceneNodeTexture* get_texture(const char* name);
    SceneNodeScript* get_script(int id);
    SceneNodeScript* get_script(const char* name);
    SceneNodeScript* get_script_by_index(unsigned index);
    // All scripts, whatever their run mode.
    unsigned get_num_script_nodes();

    // Rebuilds the run-mode lists from the script list.
    int optimize_script_lists();
    int reset_num_script_counters();
    // 0 for a run mode without a list.
    unsigned get_num_scripts(SCRIPT_RUN_MODE mode) const;
    SceneNodeScript* get_script(SCRIPT_RUN_MODE mode, unsigned index) const;

    // The target's maps and kind lists become copies of this registry's, and its data version this
    // one's; its run-mode lists are left alone.
    int copy_all_lists(SceneData* target);
    int copy_scripts_list(SceneData* target);

    int cleanup(ksc::Renderer* renderer, int window_id);
    int kill_all_nodes(ksc::Renderer* renderer, int window_id);

    // A window ends while others live, and their views hold its nodes: the nodes it owns (scripts and
    // windows aside) pass to the scene, whose registry frees them with no renderer after the last
    // window ended (a share group's GPU objects go with its last context). The number passed.
    int hand_over_nodes(int window_id);
    // Set on the view of a window that handed its nodes over: its clean-up leaves the managers'
    // textures, materials and GPU programs alone, as their images may be in use in other windows;
    // the last window and the engine core's stop release them.
    void set_keep_managed_resources(bool keep);

    // Empties the maps and lists without touching the nodes.
    int _clear_all_lists();
    int _cleanup_all_nodes(ksc::Renderer* renderer);

    struct SceneDataLists;

private:
    SceneDataLists* _data;
};

// `node` when its type is `type` (or, with `derived`, when `type` is in its type list); else null.
ksc::Node* node_if_type(ksc::Node* node, int type, bool derived);

} // namespace ksl
