/*
 * Keeps a tree of reference-counted nodes and runs their life cycle over it. Each subtree
 * operation calls the node's own underscore hook and recurses into the children with a null node
 * argument, so each child walks its own list. add_child takes a reference that release later gives
 * back, and the last one given back leads through _cleanup to _kill, which deletes the node. kill
 * ignores the counts and relies on a per-thread set to delete a shared node once. Nothing here
 * locks, so callers must keep two threads from changing one tree at the same time.
 */
#include "base/ksc_node.h"

#include "base/ksc_global_id.h"
#include "base/ksc_log.h"
#include "base/ksc_record_pool.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

namespace ksc {

// Aligned to a cache line: what every draw and lookup reads comes first and is one line. The tags
// below 64 as bits, so that the kind test of every lookup reads one word.
struct alignas(64) Node::NodeData {
    KSC_RECORD_POOL_ALLOCATED
    uint64_t type_bits = uint64_t(1) << NODE_TYPE_NODE;
    bool render_state = true;
    bool children_render_state = true;
    Node* parent = nullptr;
    std::vector<Node*> children;
    std::vector<NODE_TYPE> types{NODE_TYPE_NODE};
    std::string name;
    int ref_count = 0;
    Thread thread;
    int layer = 0;
    int renderer_id = 0;
    void* user_data = nullptr;
};

// The default name comes from the id, so node 7 is called node_7 until set_name replaces it.
Node::Node() : _id(GenId()), _data(new NodeData) {
    char name[32];
    snprintf(name, sizeof(name), "node_%d", _id);
    _data->name = name;
}

// Frees the record only. Children are neither released nor deleted here; that is the work of
// release and kill, before the destructor runs.
Node::~Node() {
    delete _data;
}

// ---- Life cycle ----

int Node::init(Renderer* renderer, Node* node) {
    _init(renderer);
    Node* visited = node ? node : this;
    // Index loop: a hook may add children while we walk.
    for (size_t i = 0; i < visited->_data->children.size(); ++i)
        visited->_data->children[i]->init(renderer, nullptr);
    return 1;
}

int Node::update(float dt, Node* node) {
    _update(dt);
    Node* visited = node ? node : this;
    for (size_t i = 0; i < visited->_data->children.size(); ++i)
        visited->_data->children[i]->update(dt, nullptr);
    return 1;
}

int Node::build(Node* node) {
    _build();
    Node* visited = node ? node : this;
    for (size_t i = 0; i < visited->_data->children.size(); ++i)
        visited->_data->children[i]->build(nullptr);
    return 1;
}

int Node::render(Renderer* renderer, Node* node) {
    // The two flags are independent: a node with render_state off still has its children drawn,
    // and children_render_state off cuts the whole branch below it.
    if (_data->render_state) _render(renderer);
    if (_data->children_render_state) {
        Node* visited = node ? node : this;
        for (size_t i = 0; i < visited->_data->children.size(); ++i)
            visited->_data->children[i]->render(renderer, nullptr);
    }
    return 1;
}

int Node::cleanup(Renderer* renderer, Node* node) {
    Node* visited = node ? node : this;
    for (size_t i = 0; i < visited->_data->children.size(); ++i)
        visited->_data->children[i]->cleanup(renderer, nullptr);
    // The node's own hook runs last, so its children are cleaned up while it is still intact.
    return _cleanup(renderer);
}

// Nodes already deleted by the kill running on this thread. A node listed twice (add_child twice,
// or shared by two branches of the subtree) must be deleted only once.
static thread_local std::unordered_set<Node*>* t_killed = nullptr;

int Node::kill(Renderer* renderer, Node* node) {
    std::unordered_set<Node*> killed;
    const bool outermost = (t_killed == nullptr);
    // The outermost call lends its local set to the nested ones through the thread's pointer and
    // must clear the pointer before returning, or a later kill would use a dead stack object.
    if (outermost) t_killed = &killed;
    Node* visited = node ? node : this;
    // Take the list first: the children are deleted as we go.
    std::vector<Node*> children;
    children.swap(visited->_data->children);
    for (Node* child : children)
        if (t_killed->count(child) == 0) child->kill(renderer, nullptr);
    // Recorded before _kill, since this is gone afterwards. The check in the loop above compares
    // addresses only, so a child already deleted is never dereferenced.
    t_killed->insert(this);
    int result = _kill(renderer);
    if (outermost) t_killed = nullptr;
    return result;
}

int Node::release(Renderer* renderer, Node* node) {
    Node* visited = node ? node : this;
    std::vector<Node*> children;
    // The list is emptied before the children are released, whether or not this node itself
    // survives the call.
    children.swap(visited->_data->children);
    for (Node* child : children) {
        // Read before the release, which may delete the child. A link to some other parent is left
        // alone, because only a link to visited goes stale here.
        Node* link = child->_data->parent;
        if (child->release(renderer, nullptr) > 0 && link == visited) {
            // The survivor is no longer listed here, and the parent may be deleted below: a link
            // left in place would dangle.
            child->_data->parent = nullptr;
        }
    }
    return _release(renderer);
}

// Anything below 1 after the decrement destroys the node, so one that was never referenced goes
// from 0 to -1 and is deleted too. The 0 is returned as a constant because _kill has already freed
// the record.
int Node::_release(Renderer* renderer) {
    _data->ref_count--;
    if (_data->ref_count >= 1) return _data->ref_count;
    _cleanup(renderer);
    _kill(renderer);
    return 0;
}

int Node::_init(Renderer*) {
    return 1;
}
int Node::_cleanup(Renderer*) {
    return 1;
}
int Node::_update(float) {
    return 1;
}
int Node::_build() {
    return 1;
}
int Node::_render(Renderer*) {
    return 1;
}

int Node::_kill(Renderer*) {
    _data->ref_count = 0;
    _data->parent = nullptr;
    // The destructor frees _data, so no member may be used after this line, here or in a caller.
    delete this;
    return 1;
}

// ---- Identity and type ----

int Node::get_id() const {
    return _id;
}
int Node::getid() const {
    return _id;
}

void Node::set_name(const char* name) {
    if (name) _data->name = name;
}

const char* Node::get_name() const {
    return _data->name.c_str();
}

namespace {

// A shift by 64 or more, or by a negative amount, is undefined, so tags outside this range are
// looked up in the types list instead.
bool has_type_bit(NODE_TYPE type) {
    return type >= 0 && type < 64;
}

} // namespace

void Node::set_type(NODE_TYPE type) {
    _data->types.push_back(type);
    if (has_type_bit(type)) _data->type_bits |= uint64_t(1) << type;
}

NODE_TYPE Node::get_type() const {
    // The last tag pushed is the most derived class. The list is never empty, as it starts with
    // NODE_TYPE_NODE.
    return _data->types.back();
}

bool Node::is_type_of(NODE_TYPE type) const {
    if (has_type_bit(type)) return (_data->type_bits >> type) & 1u;
    for (NODE_TYPE t : _data->types)
        if (t == type) return true;
    return false;
}

// ---- Reference count ----

Node* Node::add_ref() {
    _data->ref_count++;
    return this;
}
// Only lowers the count and never deletes the node, even at zero; destruction goes through
// release.
void Node::remove_ref() {
    _data->ref_count--;
}
void Node::reset_ref() {
    _data->ref_count = 0;
}
int Node::get_ref() const {
    return _data->ref_count;
}

// ---- Tree ----

// True when `target` is `root` or lies anywhere below it.
static bool subtree_contains(Node* root, const Node* target) {
    std::vector<Node*> stack{root};
    std::unordered_set<Node*> seen;
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (n == target) return true;
        // A node shared by several branches is expanded only once, which keeps the walk short and
        // makes it end even if the links form a loop.
        if (!seen.insert(n).second) continue;
        for (unsigned int i = 0; i < n->get_num_children(); ++i)
            stack.push_back(n->get_child(i));
    }
    return false;
}

void Node::add_child(Node* child) {
    if (!child) return;
    // A node that became its own ancestor would send every recursion round for ever.
    if (subtree_contains(child, this)) {
        LogMgr::get()->tracef_warning("add_child: %s (id: %d) would become its own ancestor; refused.",
                                      child->get_name(), child->get_id());
        return;
    }
    // One reference per listing: adding the same child twice lists it twice and counts it twice,
    // and release gives back one for each entry.
    child->add_ref();
    _data->children.push_back(child);
    child->_data->parent = this;
}

// Takes out the first match among the direct children, or else searches the branches below. The
// result is the number of references left, or -1 when nothing was found. The child is not deleted
// even at 0, so the caller still has to deal with it.
int Node::remove_child(Node* child) {
    if (!child) return -1;
    std::vector<Node*>& children = _data->children;
    for (size_t i = 0; i < children.size(); ++i) {
        if (children[i] == child) {
            children.erase(children.begin() + i);
            child->remove_ref();
            child->_data->parent = nullptr;
            return child->get_ref();
        }
    }
    for (Node* c : children) {
        int r = c->remove_child(child);
        if (r >= 0) return r;
    }
    return -1;
}

void Node::set_parent(Node* parent) {
    _data->parent = parent;
}
Node* Node::get_parent() const {
    return _data->parent;
}
void Node::clear_children_list() {
    _data->children.clear();
}

unsigned int Node::get_num_children() const {
    return static_cast<unsigned int>(_data->children.size());
}

Node* Node::get_child(unsigned int index) const {
    return index < _data->children.size() ? _data->children[index] : nullptr;
}

// Without node only the direct children are searched. Passing the node itself searches the whole
// subtree: all direct children are compared first, then each branch in turn, and the first match
// wins.
Node* Node::find_child(const char* name, Node* node) {
    if (!name) return nullptr;
    for (Node* c : _data->children)
        if (c->_data->name == name) return c;
    if (!node) return nullptr;
    for (Node* c : node->_data->children) {
        Node* found = c->find_child(name, c);
        if (found) return found;
    }
    return nullptr;
}

Node* Node::find_child(int id, Node* node) {
    for (Node* c : _data->children)
        if (c->_id == id) return c;
    if (!node) return nullptr;
    for (Node* c : node->_data->children) {
        Node* found = c->find_child(id, c);
        if (found) return found;
    }
    return nullptr;
}

// ---- Other state ----

void Node::set_layer(int layer) {
    _data->layer = layer;
}
int Node::get_layer() const {
    return _data->layer;
}
int Node::get_renderer_id() const {
    return _data->renderer_id;
}
void Node::set_renderer_id(int id) {
    _data->renderer_id = id;
}
void Node::set_user_data_ptr(void* ptr) {
    _data->user_data = ptr;
}
void* Node::get_user_data_ptr() const {
    return _data->user_data;
}
bool Node::get_render_state() const {
    return _data->render_state;
}
bool Node::get_children_render_state() const {
    return _data->children_render_state;
}

// Without node only this node's flag changes; passing the node itself carries the state through
// the whole subtree, as each child is called with itself as the argument.
void Node::set_render_state(bool state, Node* node) {
    _data->render_state = state;
    if (!node) return;
    for (size_t i = 0; i < node->_data->children.size(); ++i) {
        Node* c = node->_data->children[i];
        c->set_render_state(state, c);
    }
}

void Node::set_children_render_state(bool state, Node* node) {
    _data->children_render_state = state;
    if (!node) return;
    for (size_t i = 0; i < node->_data->children.size(); ++i) {
        Node* c = node->_data->children[i];
        c->set_children_render_state(state, c);
    }
}

Thread* Node::get_thread_ptr() {
    return &_data->thread;
}
Thread Node::get_thread() const {
    return _data->thread;
}
void Node::update_thread() {
    _data->thread.update();
}

bool Node::check_thread() const {
    Thread current;
    return current.is_equal(_data->thread);
}

} // namespace ksc
