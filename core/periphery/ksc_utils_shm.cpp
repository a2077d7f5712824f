#include "periphery/ksc_utils_shm.h"

#include "base/ksc_global_id.h"
#include "base/ksc_utils_zip.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <vector>

namespace ksc {

namespace utils {

namespace {

constexpr int kSegmentMode = 0600;

struct ShmState {
    std::string key_mode = "ksl";
    std::vector<ksc_shmem_t*> list; // creation order; lookups take the first match
    // Scripts may run on several threads: the list is never walked while another changes it.
    std::mutex lock;
};

ShmState& state() {
    static ShmState* s = new ShmState(); // never destroyed: usable until the process ends
    return *s;
}

int key_of(const char* name) {
    const std::string& mode = state().key_mode;
    if (mode == "atoi") return atoi(name);
    if (mode == "ksl") return _shmem_gen_key(name);
    return 0;
}

ksc_shmem_t* find_by_name(const char* name) {
    if (!name) return nullptr;
    for (ksc_shmem_t* r : state().list) {
        if (r->name == name) return r;
    }
    return nullptr;
}

ksc_shmem_t* find_by_id(int id) {
    for (ksc_shmem_t* r : state().list) {
        if (r->id == id) return r;
    }
    return nullptr;
}

bool remove_by_id(int id) {
    std::vector<ksc_shmem_t*>& list = state().list;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i]->id == id) {
            list.erase(list.begin() + long(i));
            return true;
        }
    }
    return false;
}

void* attach(int shmid) {
    void* p = shmat(shmid, nullptr, 0);
    return p == reinterpret_cast<void*>(-1) ? nullptr : p;
}

// A segment made earlier under the same key may be smaller than the caller is about to use.
bool holds(int shmid, unsigned int size) {
    struct shmid_ds info;
    if (shmctl(shmid, IPC_STAT, &info) != 0) return false;
    return info.shm_segsz >= size;
}

// Only this process's record reaches a segment of the private key.
bool is_private(int shmid) {
    struct shmid_ds info;
    if (shmctl(shmid, IPC_STAT, &info) != 0) return false;
    return info.shm_perm.__key == IPC_PRIVATE;
}

// Key 0 is the private key: asking for it always makes a new segment, so a lookup finds nothing.
int find_segment(int key, unsigned int size) {
    if (key == IPC_PRIVATE) return -1;
    return shmget(key, size, kSegmentMode);
}

void* map_locked(const char* name, unsigned int size) {
    ksc_shmem_t* r = find_by_name(name);
    if (r && r->address) return holds(r->shmid, size) ? r->address : nullptr;
    if (!r) {
        // Once the ids are spent no record is made (the id source says so).
        const int id = GenId();
        if (id <= 0) return nullptr;
        r = new ksc_shmem_t();
        r->id = id;
        r->name = name;
        r->created = false;
        r->shmid = find_segment(key_of(name), size);
        state().list.push_back(r);
    }
    if (r->shmid != -1 && holds(r->shmid, size)) r->address = attach(r->shmid);
    return r->address;
}

bool unmap_locked(const char* name) {
    ksc_shmem_t* r = find_by_name(name);
    if (!r) return false;
    if (r->address) shmdt(r->address);
    r->address = nullptr;
    if (r->created) return true;
    remove_by_id(r->id);
    delete r;
    return true;
}

} // namespace

bool shmem_linux_set_key_mode(const char* mode) {
    if (!mode) return true;
    std::lock_guard<std::mutex> guard(state().lock);
    state().key_mode = mode;
    return true;
}

int _shmem_gen_key(const char* name) {
    if (!name) return 0;
    // Unsigned: long names wrap around instead of overflowing.
    unsigned int key = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p)
        key += crx_table_codage[*p];
    return static_cast<int>(key);
}

bool shmem_create(const char* name, unsigned int size) {
    if (!name) return false;
    std::lock_guard<std::mutex> guard(state().lock);
    // A new name needs a record id: once the ids are spent nothing is made (the id source says so).
    const int new_id = find_by_name(name) ? 0 : GenId();
    if (!find_by_name(name) && new_id <= 0) return false;
    // A segment made now is zero already: only one that existed is filled, so a large new segment
    // costs no memory until it is used.
    const int key = key_of(name);
    bool fresh = true;
    int shmid = shmget(key, size, IPC_CREAT | IPC_EXCL | kSegmentMode);
    if (shmid == -1 && errno == EEXIST) {
        fresh = false;
        shmid = shmget(key, size, IPC_CREAT | kSegmentMode);
    }
    if (shmid == -1) return false;

    ksc_shmem_t* r = find_by_name(name);
    if (r) {
        // One record per name: a second record would be unreachable behind the first.
        if (r->address && r->shmid != shmid) {
            shmdt(r->address);
            r->address = nullptr;
        }
        // A private segment the record is about to forget could never be reached or removed again.
        if (r->shmid >= 0 && r->shmid != shmid && is_private(r->shmid)) shmctl(r->shmid, IPC_RMID, nullptr);
    } else {
        r = new ksc_shmem_t();
        r->id = new_id;
        r->name = name;
        state().list.push_back(r);
    }
    r->shmid = shmid;
    r->size = size;
    r->created = true;

    if (!fresh) {
        void* p = map_locked(name, size);
        if (p) memset(p, 0, size);
        unmap_locked(name);
    }
    return true;
}

int shmem_key(const char* name) {
    if (!name) return 0;
    std::lock_guard<std::mutex> guard(state().lock);
    return key_of(name);
}

bool shmem_is_available(const char* name, unsigned int size) {
    if (!name) return false;
    std::lock_guard<std::mutex> guard(state().lock);
    int shmid = find_segment(key_of(name), size);
    if (shmid == -1) return false;
    void* p = attach(shmid);
    if (!p) return false;
    shmdt(p);
    return true;
}

void* shmem_map(const char* name, unsigned int size) {
    if (!name) return nullptr;
    std::lock_guard<std::mutex> guard(state().lock);
    return map_locked(name, size);
}

bool shmem_unmap(const char* name) {
    if (!name) return false;
    std::lock_guard<std::mutex> guard(state().lock);
    return unmap_locked(name);
}

int shmem_kill(const char* name) {
    if (!name) return 0;
    std::lock_guard<std::mutex> guard(state().lock);
    ksc_shmem_t* r = find_by_name(name);
    if (!r) return 0;
    if (r->address) shmdt(r->address);
    r->address = nullptr;
    if (r->shmid >= 0) shmctl(r->shmid, IPC_RMID, nullptr);
    r->shmid = -1;
    remove_by_id(r->id);
    delete r;
    return 0;
}

ksc_shmem_t* _shmem_get(int id) {
    std::lock_guard<std::mutex> guard(state().lock);
    return find_by_id(id);
}

ksc_shmem_t* _shmem_get(const char* name) {
    std::lock_guard<std::mutex> guard(state().lock);
    return find_by_name(name);
}

bool _shmem_remove(int id) {
    std::lock_guard<std::mutex> guard(state().lock);
    return remove_by_id(id);
}

} // namespace utils

} // namespace ksc
