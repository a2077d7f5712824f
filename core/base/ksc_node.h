// The root of the object model: ids, names, type tags, shared ownership and the subtree life cycle.
#pragma once

#include "base/ksc_record_pool.h"
#include "base/ksc_thread.h"

namespace ksc {

class Renderer;

// Type tags. Each constructor in a class chain appends its own value, so the list runs from the root
// class to the most derived one. 34 and 40 belong to no class.
enum NODE_TYPE : int {
    NODE_TYPE_NODE = 0,
    NODE_TYPE_RESOURCE = 1,
    NODE_TYPE_GPU_PROGRAM = 2,
    NODE_TYPE_TEXTURE = 3,
    NODE_TYPE_MATERIAL = 4,
    NODE_TYPE_OBJECT = 5,
    NODE_TYPE_MESH = 6,
    NODE_TYPE_MESH_PLANE = 7,
    NODE_TYPE_MESH_QUAD = 8,
    NODE_TYPE_MESH_QUAD_HUD = 9,
    NODE_TYPE_MESH_SPHERE = 10,
    NODE_TYPE_MESH_ICOSPHERE = 11,
    NODE_TYPE_MESH_TORUS = 12,
    NODE_TYPE_MESH_PQ_TORUS = 13,
    NODE_TYPE_MESH_ELLIPSE = 14,
    NODE_TYPE_MESH_DISC = 15,
    NODE_TYPE_MESH_TRIANGLE = 16,
    NODE_TYPE_MESH_BOX = 17,
    NODE_TYPE_MESH_BOX_8V = 18,
    NODE_TYPE_MESH_TERRAIN = 19,
    NODE_TYPE_MESH_CYLINDER = 20,
    NODE_TYPE_MESH_RIBBON = 21,
    NODE_TYPE_MESH_PAR_SHAPE = 22,
    NODE_TYPE_MESH_GEAR = 23,
    NODE_TYPE_MESH_PLATONIC_SOLID = 24,
    NODE_TYPE_MODEL = 25,
    NODE_TYPE_CAMERA = 26,
    NODE_TYPE_FONT = 27,
    NODE_TYPE_VERTEX_POOL = 28,
    NODE_TYPE_POLYLINE = 29,
    NODE_TYPE_LINE = 30,
    NODE_TYPE_POINT_3D = 31,
    NODE_TYPE_MINI_SPLINE = 32,
    NODE_TYPE_SKYBOX = 33,
    NODE_TYPE_PARTICLE_SYSTEM = 35,
    NODE_TYPE_PARTICLE_EMITTER = 36,
    NODE_TYPE_PARTICLE_ACTION = 37,
    NODE_TYPE_LIGHT = 38,
    NODE_TYPE_MAD_LED_BAR = 39,
    NODE_TYPE_GRAPH_2D = 41,
    NODE_TYPE_CURVE = 42,
    NODE_TYPE_GRID = 43,
    NODE_TYPE_CIRCLE = 44,
    NODE_TYPE_SPHERE = 45,
    NODE_TYPE_PYRAMID = 46,
    NODE_TYPE_BONE = 47,
    NODE_TYPE_BOX = 48,
    NODE_TYPE_GPU_BUFFER = 49,
};

// Subtree operations take an optional node: the node called runs its own hook and the children
// visited are those of the node argument (its own when null). init, update, build and render run the
// hook before the children; cleanup, kill and release visit the children first.
// A parent holds one reference per child. release drops one reference and at zero cleans up and
// deletes the node; kill deletes the whole subtree whatever the counts.
class Node {
public:
    KSC_RECORD_POOL_ALLOCATED
    Node();
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    virtual int init(Renderer* renderer, Node* node = nullptr);
    virtual int cleanup(Renderer* renderer, Node* node = nullptr);
    virtual int update(float dt, Node* node = nullptr);
    virtual int build(Node* node = nullptr);
    virtual int render(Renderer* renderer, Node* node = nullptr);
    virtual int _init(Renderer* renderer);
    virtual int _cleanup(Renderer* renderer);
    virtual int _update(float dt);
    virtual int _build();
    virtual int _render(Renderer* renderer);
    virtual int kill(Renderer* renderer, Node* node = nullptr);
    // Deletes this node: nothing may touch it afterwards.
    virtual int _kill(Renderer* renderer);
    virtual void set_name(const char* name);
    virtual int get_renderer_id() const;
    virtual void set_renderer_id(int id);
    virtual void set_render_state(bool state, Node* node = nullptr);
    virtual void set_children_render_state(bool state, Node* node = nullptr);

    // References left, 0 when this node was destroyed.
    int release(Renderer* renderer, Node* node = nullptr);
    int _release(Renderer* renderer);

    int get_id() const;
    int getid() const;
    const char* get_name() const;
    void set_type(NODE_TYPE type);
    NODE_TYPE get_type() const;
    bool is_type_of(NODE_TYPE type) const;

    Node* add_ref(); // returns this node
    void remove_ref();
    void reset_ref();
    int get_ref() const;

    // Refuses null and any child that would make this node its own ancestor.
    void add_child(Node* child);
    int remove_child(Node* child);
    void set_parent(Node* parent);
    Node* get_parent() const;
    void clear_children_list();
    unsigned int get_num_children() const;
    Node* get_child(unsigned int index) const;
    Node* find_child(const char* name, Node* node = nullptr);
    Node* find_child(int id, Node* node = nullptr);

    void set_layer(int layer);
    int get_layer() const;
    void set_user_data_ptr(void* ptr);
    void* get_user_data_ptr() const;
    bool get_render_state() const;
    bool get_children_render_state() const;

    Thread* get_thread_ptr();
    Thread get_thread() const;
    void update_thread();
    bool check_thread() const;

    // The record behind the node, for fetching it ahead of a draw.
    const void* record() const { return _data; }

private:
    struct NodeData;
    int _id;
    NodeData* _data;
};

} // namespace ksc
