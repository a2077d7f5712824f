#include "ksl_scene_data.h"

#include "ksl_node_reclaim.h"
#include "ksl_plugin_notices.h"

#include "ksl_scene_node_camera.h"
#include "ksl_scene_node_gpu_program.h"
#include "ksl_scene_node_kinds.h"
#include "ksl_scene_node_script.h"
#include "ksl_scene_node_texture.h"
#include "ksl_scene_node_vertex_pool.h"
#include "ksl_scene_node_window.h"

#include "gpu/ksc_gpu_program_mgr.h"
#include "objects/ksc_material.h"
#include "objects/ksc_particle_system.h"
#include "base/ksc_node.h"
#include "gpu/ksc_renderer.h"
#include "gpu/ksc_texture.h"
#include "gpu/ksc_texture_mgr.h"
#include "base/ksc_thread.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace ksl {

namespace {

using NodeList = std::vector<SceneNode*>;

// Kind lists are indexed by kind code - 1.
bool has_list(int kind) {
    return kind >= 1 && kind <= SceneData::NUM_KIND_LISTS;
}

// Run-mode lists in member order.
const SCRIPT_RUN_MODE kRunModes[SceneData::NUM_RUN_MODE_LISTS] = {
    SCRIPT_RUN_MODE_INIT,   SCRIPT_RUN_MODE_FRAME,       SCRIPT_RUN_MODE_FRAME2,    SCRIPT_RUN_MODE_SIZE,
    SCRIPT_RUN_MODE_ZOMBIE, SCRIPT_RUN_MODE_DRAG_N_DROP, SCRIPT_RUN_MODE_TERMINATE, SCRIPT_RUN_MODE_TIMER,
};

int run_mode_slot(int mode) {
    for (int i = 0; i < SceneData::NUM_RUN_MODE_LISTS; ++i)
        if (kRunModes[i] == mode) return i;
    return -1;
}

// The orders in which the lookups search the kind lists.
const SCENE_NODE_TYPE kIdSearch[] = {
    SCENE_NODE_TYPE_MESH,
    SCENE_NODE_TYPE_POLYLINE,
    SCENE_NODE_TYPE_MODEL,
    SCENE_NODE_TYPE_OBJECT,
    SCENE_NODE_TYPE_CAMERA,
    SCENE_NODE_TYPE_GPU_PROGRAM,
    SCENE_NODE_TYPE_TEXTURE,
    SCENE_NODE_TYPE_MATERIAL,
    SCENE_NODE_TYPE_FONT,
    SCENE_NODE_TYPE_SPLINE,
    SCENE_NODE_TYPE_VERTEX_POOL,
    SCENE_NODE_TYPE_SCRIPT,
    SCENE_NODE_TYPE_WINDOW,
    SCENE_NODE_TYPE_SKYBOX,
    SCENE_NODE_TYPE_ARTIFACT_SCANNER,
    SCENE_NODE_TYPE_PARTICLE_SYSTEM,
    SCENE_NODE_TYPE_LIGHT,
    SCENE_NODE_TYPE_LED_BAR,
    SCENE_NODE_TYPE_GRID,
    SCENE_NODE_TYPE_GPU_BUFFER,
};

const SCENE_NODE_TYPE kCoreNodeSearch[] = {
    SCENE_NODE_TYPE_MESH,        SCENE_NODE_TYPE_POLYLINE,         SCENE_NODE_TYPE_MODEL,
    SCENE_NODE_TYPE_OBJECT,      SCENE_NODE_TYPE_CAMERA,           SCENE_NODE_TYPE_GPU_PROGRAM,
    SCENE_NODE_TYPE_TEXTURE,     SCENE_NODE_TYPE_MATERIAL,         SCENE_NODE_TYPE_FONT,
    SCENE_NODE_TYPE_VERTEX_POOL, SCENE_NODE_TYPE_GPU_BUFFER,       SCENE_NODE_TYPE_GRID,
    SCENE_NODE_TYPE_SPLINE,      SCENE_NODE_TYPE_SKYBOX,           SCENE_NODE_TYPE_LIGHT,
    SCENE_NODE_TYPE_LED_BAR,     SCENE_NODE_TYPE_PARTICLE_SYSTEM,  SCENE_NODE_TYPE_SCRIPT,
    SCENE_NODE_TYPE_WINDOW,      SCENE_NODE_TYPE_ARTIFACT_SCANNER,
};

const SCENE_NODE_TYPE kKillOrder[] = {
    SCENE_NODE_TYPE_CAMERA,
    SCENE_NODE_TYPE_OBJECT,
    SCENE_NODE_TYPE_MESH,
    SCENE_NODE_TYPE_MODEL,
    SCENE_NODE_TYPE_FONT,
    SCENE_NODE_TYPE_VERTEX_POOL,
    SCENE_NODE_TYPE_PARTICLE_SYSTEM,
    SCENE_NODE_TYPE_POLYLINE,
    SCENE_NODE_TYPE_SPLINE,
    SCENE_NODE_TYPE_SKYBOX,
    SCENE_NODE_TYPE_LIGHT,
    SCENE_NODE_TYPE_LED_BAR,
    SCENE_NODE_TYPE_GRID,
    SCENE_NODE_TYPE_GPU_PROGRAM,
    SCENE_NODE_TYPE_TEXTURE,
    SCENE_NODE_TYPE_MATERIAL,
    SCENE_NODE_TYPE_GPU_BUFFER,
    SCENE_NODE_TYPE_ARTIFACT_SCANNER,
    SCENE_NODE_TYPE_SCRIPT,
    SCENE_NODE_TYPE_WINDOW,
};

const SCENE_NODE_TYPE kCleanupOrder[] = {
    SCENE_NODE_TYPE_WINDOW,
    SCENE_NODE_TYPE_CAMERA,
    SCENE_NODE_TYPE_GPU_PROGRAM,
    SCENE_NODE_TYPE_MATERIAL,
    SCENE_NODE_TYPE_OBJECT,
    SCENE_NODE_TYPE_MESH,
    SCENE_NODE_TYPE_MODEL,
    SCENE_NODE_TYPE_TEXTURE,
    SCENE_NODE_TYPE_SCRIPT,
    SCENE_NODE_TYPE_FONT,
    SCENE_NODE_TYPE_VERTEX_POOL,
    SCENE_NODE_TYPE_POLYLINE,
    SCENE_NODE_TYPE_SPLINE,
    SCENE_NODE_TYPE_SKYBOX,
    SCENE_NODE_TYPE_ARTIFACT_SCANNER,
    SCENE_NODE_TYPE_PARTICLE_SYSTEM,
    SCENE_NODE_TYPE_LIGHT,
    SCENE_NODE_TYPE_LED_BAR,
    SCENE_NODE_TYPE_GRID,
    SCENE_NODE_TYPE_GPU_BUFFER,
};

// Every window's view: a node that leaves the scene leaves them all with it, so that no lookup begun
// after its kill finds it, whichever window's thread killed it. Views register while they live.
std::mutex g_views_mutex;
std::vector<SceneData*> g_views; // guarded by g_views_mutex

void register_view(SceneData* view, bool listed) {
    std::lock_guard<std::mutex> hold(g_views_mutex);
    g_views.erase(std::remove(g_views.begin(), g_views.end(), view), g_views.end());
    if (listed) g_views.push_back(view);
}

// `op`(view) for every view but `except`; the views cannot end meanwhile.
template <typename Op> void for_each_view(const SceneData* except, Op op) {
    std::lock_guard<std::mutex> hold(g_views_mutex);
    for (SceneData* view : g_views)
        if (view != except) op(view);
}

bool same_name(const char* a, const char* b) {
    return strncmp(a, b, 127) == 0;
}

// Moved on by every change to any scene's table of core nodes below (and by a table's end): a
// thread's remembered lookups hold only while it stands still.
std::atomic<uint64_t> g_core_nodes_generation{1};

void core_nodes_changed() {
    g_core_nodes_generation.fetch_add(1, std::memory_order_acq_rel);
}

// A script's draw looks up its object, mesh and program by id, thousands of times a frame and from
// every window's thread: each thread remembers its last few answers instead of taking the lock.
struct RememberedNode {
    const void* table = nullptr;
    uint64_t generation = 0;
    int id = 0;
    ksc::Node* node = nullptr;
};
constexpr unsigned kRememberedNodes = 4;
KSC_TLS_FAST thread_local RememberedNode t_remembered_nodes[kRememberedNodes];

// Core nodes by id, for the lookups that every scripted draw makes: open addressing with linear
// probing in one array, placed by the id's low bits, so that a lookup reads one slot (nodes made one
// after another even share cache lines). Ids are positive; an empty slot holds no node.
// It changes under the scene's lock. A draw looks up without it: every change moves a sequence
// number to odd and back to even, and a lookup that saw it odd or moved asks again under the lock.
// An outgrown array stays until the table ends, since a lookup may still be reading it.
class NodeIdTable {
public:
    NodeIdTable() = default;
    NodeIdTable(const NodeIdTable&) = delete;
    NodeIdTable& operator=(const NodeIdTable& other) {
        if (this == &other) return *this;
        begin_change();
        const Array* from = other.current();
        const size_t size = from ? from->size : 0;
        if (size > (current() ? current()->size : 0)) publish(size);
        empty_slots();
        _count = 0;
        if (from)
            for (size_t i = 0; i < size; ++i)
                if (ksc::Node* node = from->slots[i].node.load(std::memory_order_relaxed))
                    place(from->slots[i].id.load(std::memory_order_relaxed), node);
        end_change();
        core_nodes_changed();
        return *this;
    }
    ~NodeIdTable() { core_nodes_changed(); }

    // Under the lock.
    ksc::Node* find(int id) const {
        ksc::Node* node = nullptr;
        probe(current(), id, &node);
        return node;
    }

    // Without the lock: false when a change was under way, and `*out` is then not an answer.
    bool find_unlocked(int id, ksc::Node** out) const {
        const uint64_t before = _sequence.load(std::memory_order_acquire);
        if (before & 1u) return false;
        ksc::Node* node = nullptr;
        const bool whole = probe(_array.load(std::memory_order_acquire), id, &node);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (!whole || _sequence.load(std::memory_order_relaxed) != before) return false;
        *out = node;
        return true;
    }

    // Files `node` under `id`, in place of what was there; a null node removes the id.
    void set(int id, ksc::Node* node) {
        if (!node) {
            erase(id);
            return;
        }
        begin_change();
        const Array* array = current();
        if (!array || (_count + 1) * 2 > array->size) grow();
        place(id, node);
        end_change();
        core_nodes_changed();
    }

    // Backward-shift deletion: later slots of the probe run move up, so no run is ever broken.
    void erase(int id) {
        Array* array = current();
        if (!array) return;
        size_t i = locate(*array, id);
        if (!array->slots[i].node.load(std::memory_order_relaxed)) return;
        begin_change();
        --_count;
        for (size_t j = next(*array, i);; j = next(*array, j)) {
            ksc::Node* moved = array->slots[j].node.load(std::memory_order_relaxed);
            if (!moved) break;
            const int moved_id = array->slots[j].id.load(std::memory_order_relaxed);
            const size_t h = home(*array, moved_id);
            // The entry at j may fill the hole at i unless its home lies cyclically in (i, j].
            const bool stays = i <= j ? (i < h && h <= j) : (i < h || h <= j);
            if (stays) continue;
            array->slots[i].id.store(moved_id, std::memory_order_relaxed);
            array->slots[i].node.store(moved, std::memory_order_relaxed);
            i = j;
        }
        array->slots[i].node.store(nullptr, std::memory_order_relaxed);
        array->slots[i].id.store(0, std::memory_order_relaxed);
        end_change();
        core_nodes_changed();
    }

    void clear() {
        begin_change();
        empty_slots();
        _count = 0;
        end_change();
        core_nodes_changed();
    }

    template <class Visit> bool any_of(Visit visit) const {
        const Array* array = current();
        for (size_t i = 0; array && i < array->size; ++i)
            if (ksc::Node* node = array->slots[i].node.load(std::memory_order_relaxed))
                if (visit(node)) return true;
        return false;
    }

private:
    struct Slot {
        std::atomic<int> id{0};
        std::atomic<ksc::Node*> node{nullptr};
    };
    struct Array {
        explicit Array(size_t n) : size(n), slots(new Slot[n]) {}
        size_t size; // a power of two, at most half full
        std::unique_ptr<Slot[]> slots;
    };

    static size_t home(const Array& a, int id) {
        return static_cast<size_t>(static_cast<unsigned>(id)) & (a.size - 1);
    }
    static size_t next(const Array& a, size_t i) { return (i + 1) & (a.size - 1); }

    Array* current() const { return _array.load(std::memory_order_relaxed); }

    // Under the lock: the slot that holds `id`, or the empty one that ends its run.
    static size_t locate(const Array& a, int id) {
        size_t i = home(a, id);
        while (a.slots[i].node.load(std::memory_order_relaxed) &&
               a.slots[i].id.load(std::memory_order_relaxed) != id)
            i = next(a, i);
        return i;
    }

    // False when the run did not end within the array: only a lookup racing a change sees that.
    static bool probe(const Array* array, int id, ksc::Node** out) {
        if (!array) return true;
        size_t i = home(*array, id);
        for (size_t n = 0; n < array->size; ++n, i = next(*array, i)) {
            ksc::Node* node = array->slots[i].node.load(std::memory_order_relaxed);
            if (!node) return true;
            if (array->slots[i].id.load(std::memory_order_relaxed) == id) {
                *out = node;
                return true;
            }
        }
        return false;
    }

    void begin_change() {
        _sequence.store(_sequence.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
    }
    void end_change() {
        _sequence.store(_sequence.load(std::memory_order_relaxed) + 1, std::memory_order_release);
    }

    void publish(size_t size) {
        _arrays.push_back(std::make_unique<Array>(size));
        _array.store(_arrays.back().get(), std::memory_order_release);
    }

    void empty_slots() {
        Array* array = current();
        for (size_t i = 0; array && i < array->size; ++i) {
            array->slots[i].node.store(nullptr, std::memory_order_relaxed);
            array->slots[i].id.store(0, std::memory_order_relaxed);
        }
    }

    // Within a change, with room for one more.
    void place(int id, ksc::Node* node) {
        Array& array = *current();
        const size_t i = locate(array, id);
        if (!array.slots[i].node.load(std::memory_order_relaxed)) ++_count;
        array.slots[i].id.store(id, std::memory_order_relaxed);
        array.slots[i].node.store(node, std::memory_order_relaxed);
    }

    // Within a change: a new array twice as long, filled from the old one, which stays.
    void grow() {
        const Array* old = current();
        publish(old ? old->size * 2 : 64);
        _count = 0;
        for (size_t i = 0; old && i < old->size; ++i)
            if (ksc::Node* node = old->slots[i].node.load(std::memory_order_relaxed))
                place(old->slots[i].id.load(std::memory_order_relaxed), node);
    }

    std::atomic<uint64_t> _sequence{0};
    std::atomic<Array*> _array{nullptr};
    std::vector<std::unique_ptr<Array>> _arrays; // every array made, the current one last
    size_t _count = 0;
};

} // namespace

struct SceneData::SceneDataLists {
    bool view = false;
    bool keep_managed_resources = false;
    // Compared by every window's frame with its view's while other threads add nodes.
    std::atomic<int> version{0};
    NodeList kinds[NUM_KIND_LISTS];
    ksc::ThreadLock lock;
    NodeList run_modes[NUM_RUN_MODE_LISTS];
    int run_mode_counts[NUM_RUN_MODE_LISTS] = {};
    std::unordered_map<int, SceneNode*> ids{10};
    NodeIdTable core_nodes;

    NodeList& list(int kind) { return kinds[kind - 1]; }

    // Under the lock: the node out of every list, with its core node; whether its kind's list held it.
    bool forget(SceneNode* node) {
        // The node and its core node leave together: a lookup that missed the core node and found
        // the node would file its core node again.
        if (ksc::Node* core = node->get_KSC_node())
            if (core_nodes.find(core->getid()) == core) core_nodes.erase(core->getid());
        auto filed = ids.find(node->getid());
        if (filed != ids.end() && filed->second == node) ids.erase(filed);
        // A script leaves an empty slot in its run-mode list until the lists are rebuilt: a runner
        // walking the list meets no freed node and skips none of the scripts after it.
        if (node->get_type() == SCENE_NODE_TYPE_SCRIPT)
            for (NodeList& l : run_modes)
                for (SceneNode*& slot : l)
                    if (slot == node) slot = nullptr;
        if (!has_list(node->get_type())) return false;
        NodeList& l = list(node->get_type());
        const auto gone = std::remove(l.begin(), l.end(), node);
        const bool found = gone != l.end();
        l.erase(gone, l.end());
        return found;
    }

    // The lookups below run with the lock held; a hit is cached in the id map.
    SceneNode* by_id(int kind, int id) {
        auto hit = ids.find(id);
        if (hit != ids.end() && hit->second->get_type() == kind) return hit->second;
        for (SceneNode* node : list(kind)) {
            if (node->getid() == id) {
                ids[id] = node;
                return node;
            }
        }
        return nullptr;
    }

    SceneNode* by_name(int kind, const char* name) {
        for (SceneNode* node : list(kind)) {
            if (same_name(node->get_name(), name)) {
                ids[node->getid()] = node;
                return node;
            }
        }
        return nullptr;
    }

    // Any kind, the id map first.
    SceneNode* find_node(int id) {
        auto hit = ids.find(id);
        if (hit != ids.end()) return hit->second;
        for (SCENE_NODE_TYPE kind : kIdSearch)
            if (SceneNode* found = by_id(kind, id)) return found;
        return nullptr;
    }

    SceneNode* by_index(int kind, unsigned index) {
        NodeList& l = list(kind);
        if (index >= l.size()) return nullptr;
        ids[l[index]->getid()] = l[index];
        return l[index];
    }
};

SceneData::SceneData() : _data(new SceneDataLists) {}

SceneData::~SceneData() {
    if (_data->view) register_view(this, false);
    cleanup(nullptr, 0);
    delete _data;
}

int SceneData::init(ksc::Renderer*) {
    return 1;
}
void SceneData::set_view_mode(bool view) {
    if (_data->view != view) register_view(this, view);
    _data->view = view;
}
bool SceneData::get_view_mode() const {
    return _data->view;
}
int SceneData::get_data_version() const {
    return _data->version;
}
void SceneData::set_data_version(int version) {
    _data->version = version;
}
void SceneData::inc_data_version() {
    ++_data->version;
}

int SceneData::add_node(SceneNode* node) {
    if (!node) return 0;
    SceneDataLists* d = _data;
    d->lock.acquire();
    if (ksc::Node* core = node->get_KSC_node()) d->core_nodes.set(core->getid(), core);
    // Listed once: a window's view that copied the scene between the node's filing there and here
    // holds it already, and a second entry would outlive the node's removal.
    SceneNode*& filed = d->ids[node->getid()];
    const bool listed = filed == node;
    filed = node;
    if (!listed && has_list(node->get_type())) d->list(node->get_type()).push_back(node);
    ++d->version;
    d->lock.release();
    return 1;
}

int SceneData::add_KSC_node(ksc::Node* node) {
    if (!node) return 0;
    _data->lock.acquire();
    _data->core_nodes.set(node->getid(), node);
    _data->lock.release();
    inc_data_version();
    return 1;
}

int SceneData::add_KSC_child(ksc::Node* child, const ksc::Node* parent) {
    if (!child || !parent) return 0;
    SceneDataLists* d = _data;
    d->lock.acquire();
    const int parent_id = parent->getid();
    const SceneNode* wrapper = nullptr;
    const bool filed = d->core_nodes.find(parent_id) == parent ||
                       ((wrapper = d->find_node(parent_id)) && wrapper->get_KSC_node() == parent);
    if (filed) d->core_nodes.set(child->getid(), child);
    d->lock.release();
    if (filed) inc_data_version();
    return filed ? 1 : 0;
}

int SceneData::remove_KSC_node(ksc::Node* node) {
    if (!node) return 0;
    _data->lock.acquire();
    _data->core_nodes.erase(node->getid());
    _data->lock.release();
    inc_data_version();
    return 1;
}

int SceneData::remove_node(SceneNode* node) {
    if (!node) return 0;
    SceneDataLists* d = _data;
    d->lock.acquire();
    if (node->get_KSC_node()) ++d->version;
    const bool found = d->forget(node);
    d->lock.release();
    if (found) inc_data_version();
    return found ? 1 : 0;
}

int SceneData::remove_node_everywhere(SceneNode* node) {
    if (!node) return 0;
    const int found = remove_node(node);
    // A view's version is left: it says which scene it copied, and the copy has the node no more.
    for_each_view(this, [node](SceneData* view) {
        view->_data->lock.acquire();
        view->_data->forget(node);
        view->_data->lock.release();
    });
    return found;
}

int SceneData::remove_KSC_node_everywhere(ksc::Node* node) {
    if (!node) return 0;
    remove_KSC_node(node);
    for_each_view(this, [node](SceneData* view) {
        SceneDataLists* v = view->_data;
        v->lock.acquire();
        if (v->core_nodes.find(node->getid()) == node) v->core_nodes.erase(node->getid());
        v->lock.release();
    });
    return 1;
}

int SceneData::kill_node(SceneNode* node, ksc::Renderer* renderer, int window_id, SceneData* view) {
    if (!node) return 0;
    remove_node_everywhere(node);
    if (view && view != this) view->remove_node(node);
    // Other threads may hold the node from a lookup made before: it is freed once none can.
    const bool releases = node->get_owner_win3d_id() == window_id;
    const bool deletes = !_data->view;
    retire_node(window_id, renderer, [node, releases, deletes](ksc::Renderer* r) {
        if (releases) node->set_KSC_node(r, nullptr);
        if (!deletes) return;
        node->cleanup();
        delete node;
    });
    return 1;
}

ksc::Node* SceneData::get_KSC_node(int id) {
    // Read before the table: a change made after it leaves what is remembered below unused.
    const uint64_t generation = g_core_nodes_generation.load(std::memory_order_acquire);
    for (unsigned i = 0; i < kRememberedNodes; ++i) {
        const RememberedNode r = t_remembered_nodes[i];
        if (r.id != id || r.table != _data || r.generation != generation) continue;
        // To the front: the ids looked up on every draw stay while those of one draw pass through.
        for (; i > 0; --i)
            t_remembered_nodes[i] = t_remembered_nodes[i - 1];
        t_remembered_nodes[0] = r;
        return r.node;
    }
    ksc::Node* core = nullptr;
    if (!_data->core_nodes.find_unlocked(id, &core)) {
        _data->lock.acquire();
        core = _data->core_nodes.find(id);
        _data->lock.release();
    }
    if (core) {
        t_remembered_nodes[kRememberedNodes - 1] = RememberedNode{_data, generation, id, core};
        return core;
    }
    // Filed again only while its node is still filed: a kill takes both out under the same lock.
    _data->lock.acquire();
    SceneNode* node = _data->find_node(id);
    core = node ? node->get_KSC_node() : nullptr;
    if (core) _data->core_nodes.set(id, core);
    _data->lock.release();
    return core;
}

bool SceneData::has_KSC_node(const ksc::Node* node) {
    if (!node) return false;
    return any_KSC_node([node](const ksc::Node* filed) { return filed == node; });
}

bool SceneData::any_KSC_node(const std::function<bool(const ksc::Node*)>& test) {
    SceneDataLists* d = _data;
    d->lock.acquire();
    bool found = d->core_nodes.any_of([&test](const ksc::Node* filed) { return filed && test(filed); });
    for (auto it = d->ids.begin(); !found && it != d->ids.end(); ++it)
        if (const ksc::Node* core = it->second->get_KSC_node()) found = test(core);
    for (int kind = 1; !found && kind <= NUM_KIND_LISTS; ++kind)
        for (SceneNode* filed : d->list(kind)) {
            const ksc::Node* core = filed->get_KSC_node();
            if (core && (found = test(core))) break;
        }
    d->lock.release();
    return found;
}

SceneNode* SceneData::get_node(int id) {
    SceneDataLists* d = _data;
    d->lock.acquire();
    SceneNode* found = d->find_node(id);
    d->lock.release();
    return found;
}

void SceneData::rename_node(SceneNode* node, const char* name) {
    if (!node || !name) return;
    SceneDataLists* d = _data;
    d->lock.acquire();
    if (!same_name(node->get_name(), name)) node->set_name(name);
    d->lock.release();
}

SceneNode* SceneData::get_node(const char* name) {
    if (!name) return nullptr;
    SceneDataLists* d = _data;
    d->lock.acquire();
    SceneNode* found = nullptr;
    for (SCENE_NODE_TYPE kind : kIdSearch)
        if ((found = d->by_name(kind, name))) break;
    d->lock.release();
    return found;
}

SceneNode* SceneData::get_node_ksl3d(ksc::Node* core) {
    if (!core) return nullptr;
    SceneDataLists* d = _data;
    d->lock.acquire();
    SceneNode* found = nullptr;
    for (SCENE_NODE_TYPE kind : kCoreNodeSearch) {
        for (SceneNode* node : d->list(kind)) {
            if (node->get_KSC_node() == core) {
                found = node;
                d->ids[node->getid()] = node;
                break;
            }
        }
        if (found) break;
    }
    d->lock.release();
    return found;
}

unsigned SceneData::get_num_nodes(SCENE_NODE_TYPE kind) {
    if (!has_list(kind)) return 0;
    _data->lock.acquire();
    unsigned n = static_cast<unsigned>(_data->list(kind).size());
    _data->lock.release();
    return n;
}

SceneNode* SceneData::get_node_by_index(SCENE_NODE_TYPE kind, unsigned index) {
    if (!has_list(kind)) return nullptr;
    _data->lock.acquire();
    SceneNode* node = _data->by_index(kind, index);
    _data->lock.release();
    return node;
}

std::vector<SceneNode*> SceneData::get_nodes_to_compile(SCENE_NODE_TYPE kind) {
    std::vector<SceneNode*> nodes;
    if (!has_list(kind)) return nodes;
    _data->lock.acquire();
    for (SceneNode* node : _data->list(kind))
        if (node->awaits_compile()) nodes.push_back(node);
    _data->lock.release();
    return nodes;
}

namespace {

// A locked lookup in one kind's list, cast to that kind's class.
template <typename Kind, typename Find> Kind* find_kind(SceneData::SceneDataLists* d, Find find) {
    d->lock.acquire();
    SceneNode* node = find();
    d->lock.release();
    return static_cast<Kind*>(node);
}

const SCENE_NODE_TYPE kObjectLists[] = {SCENE_NODE_TYPE_OBJECT, SCENE_NODE_TYPE_MESH, SCENE_NODE_TYPE_MODEL,
                                        SCENE_NODE_TYPE_CAMERA};

} // namespace

#define KSL_GET_BY_ID(Class, method, kind)                                                                   \
    Class* SceneData::method(int id) {                                                                       \
        return find_kind<Class>(_data, [&] { return _data->by_id(kind, id); });                              \
    }

KSL_GET_BY_ID(SceneNodeWindow, get_window, SCENE_NODE_TYPE_WINDOW)
KSL_GET_BY_ID(SceneNodeGpuProgram, get_gpu_program, SCENE_NODE_TYPE_GPU_PROGRAM)
KSL_GET_BY_ID(SceneNodeTexture, get_texture, SCENE_NODE_TYPE_TEXTURE)
KSL_GET_BY_ID(SceneNodeScript, get_script, SCENE_NODE_TYPE_SCRIPT)
KSL_GET_BY_ID(SceneNodeCamera, get_camera, SCENE_NODE_TYPE_CAMERA)
KSL_GET_BY_ID(SceneNodeMesh, get_mesh, SCENE_NODE_TYPE_MESH)
KSL_GET_BY_ID(SceneNodeModel, get_model, SCENE_NODE_TYPE_MODEL)
KSL_GET_BY_ID(SceneNodeMaterial, get_material, SCENE_NODE_TYPE_MATERIAL)
KSL_GET_BY_ID(SceneNodeFont, get_font, SCENE_NODE_TYPE_FONT)
KSL_GET_BY_ID(SceneNodeVertexPool, get_vertex_pool, SCENE_NODE_TYPE_VERTEX_POOL)
KSL_GET_BY_ID(SceneNodePolyline, get_polyline, SCENE_NODE_TYPE_POLYLINE)
KSL_GET_BY_ID(SceneNodeSpline, get_spline, SCENE_NODE_TYPE_SPLINE)
KSL_GET_BY_ID(SceneNodeSkybox, get_skybox, SCENE_NODE_TYPE_SKYBOX)
KSL_GET_BY_ID(SceneNode, get_artifact_scanner, SCENE_NODE_TYPE_ARTIFACT_SCANNER)
KSL_GET_BY_ID(SceneNodeParticleSystem, get_particle_system, SCENE_NODE_TYPE_PARTICLE_SYSTEM)
KSL_GET_BY_ID(SceneNodeLight, get_light, SCENE_NODE_TYPE_LIGHT)
KSL_GET_BY_ID(SceneNodeLedBar, get_led_bar, SCENE_NODE_TYPE_LED_BAR)
KSL_GET_BY_ID(SceneNodeGrid, get_grid, SCENE_NODE_TYPE_GRID)
KSL_GET_BY_ID(SceneNodeGpuBuffer, get_gpu_buffer, SCENE_NODE_TYPE_GPU_BUFFER)

#define KSL_GET_BY_NAME(Class, method, kind)                                                                 \
    Class* SceneData::method(const char* name) {                                                             \
        if (!name) return nullptr;                                                                           \
        return find_kind<Class>(_data, [&] { return _data->by_name(kind, name); });                          \
    }

KSL_GET_BY_NAME(SceneNodeGpuProgram, get_gpu_program, SCENE_NODE_TYPE_GPU_PROGRAM)
KSL_GET_BY_NAME(SceneNodeTexture, get_texture, SCENE_NODE_TYPE_TEXTURE)
KSL_GET_BY_NAME(SceneNodeMaterial, get_material, SCENE_NODE_TYPE_MATERIAL)
KSL_GET_BY_NAME(SceneNodeScript, get_script, SCENE_NODE_TYPE_SCRIPT)

#undef KSL_GET_BY_ID
#undef KSL_GET_BY_NAME

SceneNode* SceneData::get_object(int id) {
    return find_kind<SceneNode>(_data, [&] {
        SceneNode* found = nullptr;
        for (SCENE_NODE_TYPE kind : kObjectLists)
            if ((found = _data->by_id(kind, id))) break;
        return found;
    });
}

SceneNode* SceneData::get_object(const char* name) {
    if (!name) return nullptr;
    return find_kind<SceneNode>(_data, [&] {
        SceneNode* found = nullptr;
        for (SCENE_NODE_TYPE kind : kObjectLists)
            if ((found = _data->by_name(kind, name))) break;
        return found;
    });
}

SceneNodeGpuProgram* SceneData::get_gpu_program_by_index(unsigned index) {
    return find_kind<SceneNodeGpuProgram>(
        _data, [&] { return _data->by_index(SCENE_NODE_TYPE_GPU_PROGRAM, index); });
}

SceneNodeScript* SceneData::get_script_by_index(unsigned index) {
    return find_kind<SceneNodeScript>(_data, [&] { return _data->by_index(SCENE_NODE_TYPE_SCRIPT, index); });
}

unsigned SceneData::get_num_script_nodes() {
    return get_num_nodes(SCENE_NODE_TYPE_SCRIPT);
}

int SceneData::reset_num_script_counters() {
    for (int i = 0; i < NUM_RUN_MODE_LISTS; ++i) {
        _data->run_mode_counts[i] = 0;
        _data->run_modes[i].clear();
    }
    return 1;
}

int SceneData::optimize_script_lists() {
    reset_num_script_counters();
    for (SceneNode* node : _data->list(SCENE_NODE_TYPE_SCRIPT)) {
        const int slot = run_mode_slot(static_cast<SceneNodeScript*>(node)->get_run_mode());
        if (slot < 0) continue;
        _data->run_modes[slot].push_back(node);
        ++_data->run_mode_counts[slot];
    }
    return 1;
}

unsigned SceneData::get_num_scripts(SCRIPT_RUN_MODE mode) const {
    const int slot = run_mode_slot(mode);
    return slot < 0 ? 0 : static_cast<unsigned>(_data->run_mode_counts[slot]);
}

SceneNodeScript* SceneData::get_script(SCRIPT_RUN_MODE mode, unsigned index) const {
    const int slot = run_mode_slot(mode);
    if (slot < 0 || index >= _data->run_modes[slot].size()) return nullptr;
    return static_cast<SceneNodeScript*>(_data->run_modes[slot][index]);
}

int SceneData::copy_all_lists(SceneData* target) {
    if (!target || target == this) return target ? 1 : 0;
    SceneDataLists* d = _data;
    SceneDataLists* t = target->_data;
    // The target is a window's view, which other threads look nodes up in: it changes under its own
    // lock. Always the scene's lock first, then the view's.
    d->lock.acquire();
    t->lock.acquire();
    t->ids = d->ids;
    t->core_nodes = d->core_nodes;
    for (int i = 0; i < NUM_KIND_LISTS; ++i)
        t->kinds[i] = d->kinds[i];
    t->version = d->version.load();
    t->lock.release();
    d->lock.release();
    return 1;
}

int SceneData::copy_scripts_list(SceneData* target) {
    if (!target) return 0;
    target->_data->list(SCENE_NODE_TYPE_SCRIPT) = _data->list(SCENE_NODE_TYPE_SCRIPT);
    return 1;
}

namespace {

// Hands a GPU program, texture or material node's core node back to its manager; the scene node
// lets go of it only when the manager says others still hold it.
void release_managed(SceneNode* node, ksc::Renderer* renderer) {
    ksc::Node* core = node->get_KSC_node();
    if (!core) return;
    int left = 0;
    switch (node->get_type()) {
    case SCENE_NODE_TYPE_GPU_PROGRAM:
        left =
            ksc::GpuProgramMgr::get()->release_resource(renderer, static_cast<ksc::Resource*>(core), nullptr);
        break;
    case SCENE_NODE_TYPE_TEXTURE:
        // Told once: here when this release ends the texture, else by set_KSC_node below.
        if (core->get_ref() <= 1) plugin_notice_texture_release(static_cast<ksc::Texture*>(core));
        left = ksc::TextureMgr::get()->release_texture(renderer, static_cast<ksc::Texture*>(core), nullptr);
        break;
    case SCENE_NODE_TYPE_MATERIAL:
        left =
            ksc::MaterialMgr::get()->release_resource(renderer, static_cast<ksc::Resource*>(core), nullptr);
        break;
    default:
        break;
    }
    if (left >= 1) node->set_KSC_node(renderer, nullptr);
}

// A particle system's emitters and actions die with it: their entries of the core-node map go
// first. The caller holds the lock or runs alone, so the map is changed without taking it.
void forget_particle_parts(SceneData::SceneDataLists& d, SceneNode* node) {
    auto* system = static_cast<ksc::ParticleSystem*>(
        node_if_type(node->get_KSC_node(), ksc::NODE_TYPE_PARTICLE_SYSTEM, false));
    if (!system) return;
    for (int i = 0; i < system->get_num_emitters(); ++i)
        if (ksc::ParticleEmitter* emitter = system->get_emitter_by_index(i)) {
            d.core_nodes.erase(emitter->getid());
            ++d.version;
        }
    for (int i = 0; i < system->get_num_actions(); ++i)
        if (ksc::ParticleAction* action = system->get_action_by_index(i)) {
            d.core_nodes.erase(action->getid());
            ++d.version;
        }
}

} // namespace

int SceneData::kill_all_nodes(ksc::Renderer* renderer, int window_id) {
    SceneDataLists* d = _data;
    if (renderer) renderer->wait_for_gpu(renderer->renderer_gpu_get_current());
    for (SCENE_NODE_TYPE kind : kKillOrder) {
        NodeList& l = d->list(kind);
        for (SceneNode* node : l) {
            d->ids.erase(node->getid());
            const bool owned = node->get_owner_win3d_id() == window_id;
            if (owned && kind != SCENE_NODE_TYPE_SCRIPT && kind != SCENE_NODE_TYPE_WINDOW) {
                if (kind == SCENE_NODE_TYPE_PARTICLE_SYSTEM) forget_particle_parts(*d, node);
                if (kind == SCENE_NODE_TYPE_GPU_PROGRAM || kind == SCENE_NODE_TYPE_TEXTURE ||
                    kind == SCENE_NODE_TYPE_MATERIAL)
                    release_managed(node, renderer);
                else
                    node->set_KSC_node(renderer, nullptr);
            }
            if (!d->view) {
                node->cleanup();
                delete node;
            }
        }
        l.clear();
    }
    return 1;
}

int SceneData::hand_over_nodes(int window_id) {
    if (window_id == 0) return 0;
    SceneDataLists* d = _data;
    int passed = 0;
    d->lock.acquire();
    for (int kind = 1; kind <= NUM_KIND_LISTS; ++kind) {
        if (kind == SCENE_NODE_TYPE_SCRIPT || kind == SCENE_NODE_TYPE_WINDOW) continue;
        for (SceneNode* node : d->list(kind)) {
            if (node->get_owner_win3d_id() != window_id) continue;
            node->set_owner_win3d_id(0);
            ++passed;
        }
    }
    d->lock.release();
    return passed;
}

void SceneData::set_keep_managed_resources(bool keep) {
    _data->keep_managed_resources = keep;
}

int SceneData::cleanup(ksc::Renderer* renderer, int window_id) {
    SceneDataLists* d = _data;
    d->lock.acquire();
    kill_all_nodes(renderer, window_id);
    d->ids.clear();
    d->core_nodes.clear();
    if (renderer) renderer->gpu_render_target_killall(nullptr);
    if (renderer && !d->keep_managed_resources) {
        ksc::MaterialMgr::get()->release_all_resources(renderer, nullptr);
        ksc::TextureMgr::get()->release_all_textures(renderer, nullptr);
        ksc::GpuProgramMgr::get()->release_all_resources(renderer, nullptr);
    }
    d->lock.release();
    d->version = 0;
    reset_num_script_counters();
    return 1;
}

int SceneData::_clear_all_lists() {
    _data->ids.clear();
    _data->core_nodes.clear();
    for (NodeList& l : _data->kinds)
        l.clear();
    return 1;
}

int SceneData::_cleanup_all_nodes(ksc::Renderer*) {
    _data->ids.clear();
    _data->core_nodes.clear();
    for (SCENE_NODE_TYPE kind : kCleanupOrder) {
        NodeList& l = _data->list(kind);
        if (!_data->view) {
            for (SceneNode* node : l) {
                node->cleanup();
                delete node;
            }
        }
        l.clear();
    }
    return 1;
}

ksc::Node* node_if_type(ksc::Node* node, int type, bool derived) {
    if (!node) return nullptr;
    const auto t = static_cast<ksc::NODE_TYPE>(type);
    return (derived ? node->is_type_of(t) : node->get_type() == t) ? node : nullptr;
}

} // namespace ksl
