// Engine objects that scripts make and kill by id (vertex buffers, mega geometries, physics actor
// arrays), looked up by every window's and script thread's calls. A kill takes the object out of the
// list at once and frees it as killed nodes are (retire_node): once no thread that may hold it from
// a lookup made before the kill can still use it.
#pragma once

#include "ksl_node_reclaim.h"

#include "base/ksc_thread.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace ksl {

namespace script_objects {
// Moved on by every change to any list: a thread's remembered lookup holds only while none changed.
inline std::atomic<uint64_t> g_generation{1};
} // namespace script_objects

template <typename T> class ScriptObjectList {
public:
    ScriptObjectList() = default;
    ScriptObjectList(const ScriptObjectList&) = delete;
    ScriptObjectList& operator=(const ScriptObjectList&) = delete;
    ~ScriptObjectList() { changed(); }

    void add(int id, T* object) {
        if (!object) return;
        std::lock_guard<std::mutex> hold(_lock);
        _items.emplace_back(id, object);
        changed();
    }

    // A draw looks its object up on every call: the thread's last hit answers while no list changed.
    T* find(int id) {
        Remembered& last = t_last;
        const uint64_t generation = script_objects::g_generation.load(std::memory_order_seq_cst);
        if (last.object && last.list == this && last.id == id && last.generation == generation)
            return last.object;
        std::lock_guard<std::mutex> hold(_lock);
        for (const auto& item : _items) {
            if (item.first != id) continue;
            last = Remembered{this, script_objects::g_generation.load(std::memory_order_seq_cst), id,
                              item.second};
            return item.second;
        }
        return nullptr;
    }

    // Out of the list; null when no object has that id.
    T* take(int id) {
        std::lock_guard<std::mutex> hold(_lock);
        for (auto it = _items.begin(); it != _items.end(); ++it) {
            if (it->first != id) continue;
            T* object = it->second;
            _items.erase(it);
            changed();
            return object;
        }
        return nullptr;
    }

    // Takes `id` out and frees it with `free`(renderer) once no other thread holds it (see
    // retire_node); false when no object has that id.
    bool kill(int id, int window_id, ksc::Renderer* renderer, std::function<void(T*, ksc::Renderer*)> free) {
        T* object = take(id);
        if (!object) return false;
        retire_node(window_id, renderer, [object, free](ksc::Renderer* r) { free(object, r); });
        return true;
    }

    std::vector<T*> take_all() {
        std::vector<T*> all;
        std::lock_guard<std::mutex> hold(_lock);
        for (const auto& item : _items)
            all.push_back(item.second);
        _items.clear();
        changed();
        return all;
    }

private:
    struct Remembered {
        const ScriptObjectList* list = nullptr;
        uint64_t generation = 0;
        int id = 0;
        T* object = nullptr;
    };
    static KSC_TLS_FAST thread_local Remembered t_last;

    static void changed() { script_objects::g_generation.fetch_add(1, std::memory_order_seq_cst); }

    std::mutex _lock;
    std::vector<std::pair<int, T*>> _items;
};

template <typename T>
KSC_TLS_FAST thread_local typename ScriptObjectList<T>::Remembered ScriptObjectList<T>::t_last;

} // namespace ksl
