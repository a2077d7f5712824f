// The base of every scene node: an engine-side record that gives a core-library node an id, a name,
// a kind, a layer and a window, or holds what has no core node (window settings, scripts).
#pragma once

namespace ksc {
class Node;
class Renderer;
} // namespace ksc

namespace ksl {

// The kind code of a scene node; also the node type byte of the binary scene file.
enum SCENE_NODE_TYPE : int {
    SCENE_NODE_TYPE_NODE = 0,
    SCENE_NODE_TYPE_WINDOW = 1,
    SCENE_NODE_TYPE_OBJECT = 2,
    SCENE_NODE_TYPE_CAMERA = 3,
    SCENE_NODE_TYPE_GPU_PROGRAM = 4,
    SCENE_NODE_TYPE_TEXTURE = 5,
    SCENE_NODE_TYPE_MATERIAL = 6,
    SCENE_NODE_TYPE_MESH = 7,
    SCENE_NODE_TYPE_MODEL = 8,
    SCENE_NODE_TYPE_FONT = 9,
    SCENE_NODE_TYPE_SCRIPT = 10,
    SCENE_NODE_TYPE_VERTEX_POOL = 11,
    SCENE_NODE_TYPE_POLYLINE = 12,
    SCENE_NODE_TYPE_SPLINE = 13,
    SCENE_NODE_TYPE_SKYBOX = 14,
    SCENE_NODE_TYPE_ARTIFACT_SCANNER = 15,
    SCENE_NODE_TYPE_PARTICLE_SYSTEM = 16,
    SCENE_NODE_TYPE_LIGHT = 17,
    SCENE_NODE_TYPE_LED_BAR = 18,
    SCENE_NODE_TYPE_GRID = 19,
    SCENE_NODE_TYPE_GPU_BUFFER = 20,
};

class SceneNode {
public:
    SceneNode();
    // Runs the kind's own destructor, which releases what the kind owns.
    virtual ~SceneNode();
    SceneNode(const SceneNode&) = delete;
    SceneNode& operator=(const SceneNode&) = delete;

    virtual int init();
    // Forgets the core node without releasing it.
    virtual int cleanup();
    virtual void set_active_state(bool state);

    int getid() const;
    void setid(int id);
    int get_type() const;
    // Also sets the wrapped core node's layer.
    void set_layer_id(int id);
    int get_layer_id() const;
    void set_owner_win3d_id(int id);
    int get_owner_win3d_id() const;
    bool get_active_state() const;
    void set_compiled(bool state);
    bool is_compiled() const;
    // A node a script made: filed at once and filled by the script afterwards, so no scene
    // compilation, of any window, takes it.
    void set_made_by_script(bool state);
    bool is_made_by_script() const;
    // Whether a scene compilation takes the node: not compiled yet, and not made by a script.
    bool awaits_compile() const;
    // Null is ignored; also names the wrapped core node.
    void set_name(const char* name);
    const char* get_name() const;
    void set_xml_name(const char* name);
    const char* get_xml_name() const;
    void set_window3d_name(const char* name);
    const char* get_window3d_name() const;
    // "<prefix>_<id>", or "node_<id>" without a prefix.
    void make_default_name(const char* prefix);

    ksc::Node* get_KSC_node() const;
    // Releases the node wrapped so far, then wraps `node` with one reference of its own and takes
    // its id and name. Null leaves the scene node without a core node.
    void set_KSC_node(ksc::Renderer* renderer, ksc::Node* node);
    // Drops one reference and hands a node others still hold back to its manager.
    void release_KSC_node(ksc::Renderer* renderer, ksc::Node* node);

protected:
    explicit SceneNode(SCENE_NODE_TYPE type);

private:
    struct SceneNodeData;
    SceneNodeData* _data;
};

// For its scope, the nodes the default node creators make on this thread are marked as made by a
// script before they are filed, so no other window's compilation ever meets one unmarked.
class ScriptMadeScope {
public:
    ScriptMadeScope();
    ~ScriptMadeScope();
    ScriptMadeScope(const ScriptMadeScope&) = delete;
    ScriptMadeScope& operator=(const ScriptMadeScope&) = delete;

    static bool active();

private:
    bool _outer;
};

// Drops one reference of a core node and, when others still hold it, hands it back to its texture,
// GPU-program or material manager. References left (0 when the node was destroyed).
int release_core_node(ksc::Renderer* renderer, ksc::Node* node);
// release_core_node, once no other thread can still hold the node from a lookup made before (at
// once when none can); the node must be out of every lookup already.
void release_core_node_when_unused(int window_id, ksc::Renderer* renderer, ksc::Node* node);

} // namespace ksl
