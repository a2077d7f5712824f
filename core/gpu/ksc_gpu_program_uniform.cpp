// The uniform half of GpuProgramData: recorded values, subroutine selections and the name caches
// that the renderer fills. Nothing here talks to the GPU.
#include "gpu/ksc_gpu_program_data.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <set>
#include <string>

namespace ksc {

// Keeps the values set for a program's uniforms as records and flags those that need an upload. A
// setter finds its record by name or by 32-bit key, or takes a new one from the slot list, then
// stores the value. Taking a new record clears uniforms_optimized; _uniforms_optimization_ok sets
// it again once the list of records with a location is rebuilt. Built-in uniforms use cached
// pointers to the same records. Apart from the records, this struct remembers locations and
// indices by name, with a few recent lookups in front of the uniform map. init_uniforms comes
// before the setters, and kill_uniforms frees it all.
struct GpuProgramData::UniformLocationCache {
    // The last names looked up, by the caller's address and a copy to confirm it (the address may
    // hold another text by now); location -1 is a name the program does not have.
    struct Recent {
        const char* address = nullptr;
        char name[64] = {};
        int location = -1;
    };
    static const int NUM_RECENT = 4;
    Recent recent[NUM_RECENT];
    // The entry that the next new name overwrites. It goes round the array, so the entry filled
    // longest ago is replaced first, however often it was hit.
    int next_recent = 0;

    // Keyed by the full name, not cut to 63 characters as the records' names are. A stored -1 is
    // an answer too: the name was looked up and the program lacks it.
    std::map<std::string, int> uniform_locations;
    std::map<std::string, int> subroutine_uniform_locations;
    std::map<std::string, uint32_t> subroutine_indices;
    // Names set that the program lacks, told once each for the program's life (relinks included).
    std::set<std::string, std::less<>> told_missing;
};

namespace {

const size_t NAME_COMPARE = 63; // names are kept to 63 characters, so they match on those

// Inserts the name or overwrites its value. Building the std::string key or the map node can throw
// when memory runs out; that becomes a 0 return, so no exception reaches the caller.
template <typename M, typename V> int cache_update(M* map, const char* n, V value) {
    if (!map || !n) return 0;
    try {
        (*map)[n] = value;
    } catch (...) {
        return 0;
    }
    return 1;
}

// Leaves `*out` untouched on a miss, so callers can preset their default. The lookup builds a
// temporary std::string from `n`, which may throw; that counts as a miss.
template <typename M> bool cache_find(const M* map, const char* n, typename M::mapped_type* out) {
    if (!map || !n) return false;
    try {
        auto it = map->find(n);
        if (it == map->end()) return false;
        *out = it->second;
        return true;
    } catch (...) {
        return false;
    }
}

// Gives `*array` room for exactly `values` entries; a record reused with another count or another
// number of components gets a fresh array.
template <typename T> bool fit_array(T** array, int* size, int values) {
    // Only the total is compared: 6 two-component entries and 3 four-component entries are both 12
    // values, so the block is kept and its contents are simply overwritten by the caller.
    if (*array && *size == values) return true;
    T* fresh = nullptr;
    // With 0 values nothing is allocated: the old array is freed below and the record ends with a
    // null array of size 0, which counts as success.
    if (values > 0) {
        fresh = static_cast<T*>(calloc(static_cast<size_t>(values), sizeof(T)));
        if (!fresh) return false;
    }
    // The old block goes only after the new one was obtained, so a failed allocation leaves the
    // record's array and size as they were.
    free(*array);
    *array = fresh;
    *size = values;
    return true;
}

} // namespace

// A new record has location -1, meaning not resolved, and upload_count 0, which makes the float
// setters store and flag the first value without comparing it with what is there.
GpuProgramUniform::GpuProgramUniform()
    : location(-1), kind(GPU_SHADER_UNIFORM_1F), upload_needed(false), upload_count(0), uint64_value(0),
      array_count(0), int_array(nullptr), float_array(nullptr), double_array(nullptr), uint64_array(nullptr),
      int_array_size(0), float_array_size(0), double_array_size(0), uint64_array_size(0),
      subroutine_stage(GPU_SHADER_PIXEL), buffer_key(0) {
    memset(name, 0, sizeof(name));
    memset(uint_values, 0, sizeof(uint_values));
    memset(matrix3f, 0, sizeof(matrix3f));
    memset(matrix3d, 0, sizeof(matrix3d));
    memset(subroutine_name, 0, sizeof(subroutine_name));
}

// The record owns its arrays. They come from calloc in fit_array, hence free and not delete.
GpuProgramUniform::~GpuProgramUniform() {
    free(int_array);
    free(float_array);
    free(double_array);
    free(uint64_array);
}

// ---- Slot list ----

void GpuProgramData::init_uniforms() {
    // Methods that take this hold call others that take it again on the same program, so it has to
    // allow nesting.
    GpuProgramHold hold(this);
    memset(builtin_uniforms, 0, sizeof(builtin_uniforms));
    builtin_checked_bits = 0;
    // A failed allocation is tolerated: the cache methods test for a null location_cache and then
    // act as if nothing were cached.
    location_cache = new (std::nothrow) UniformLocationCache;
    uniform_slots = static_cast<GpuProgramUniform**>(calloc(4, sizeof(GpuProgramUniform*)));
    // If the array could not be allocated the count is 0, and get_new_uniform tries again with its
    // first growth. The pointers set here are overwritten without being freed, so kill_uniforms
    // has to run before a second init.
    num_uniform_slots = uniform_slots ? 4 : 0;
    for (int s = 0; s < NUM_SUBROUTINE_STAGES; ++s) {
        subroutine_uniform_counts[s] = 0;
        subroutine_indices[s] = nullptr;
    }
}

void GpuProgramData::kill_uniforms() {
    GpuProgramHold hold(this);
    // The slots own the records. live_uniforms and builtin_uniforms only point at the same ones,
    // so for them the array is freed or the pointers are cleared, and nothing is deleted twice.
    for (uint32_t i = 0; i < num_uniform_slots; ++i)
        delete uniform_slots[i];
    free(uniform_slots);
    // Pointers and counts are reset together, so a second call finds nothing to free and the loops
    // over the slots end at once.
    uniform_slots = nullptr;
    num_uniform_slots = 0;
    free(live_uniforms);
    live_uniforms = nullptr;
    num_live_uniforms = 0;
    live_uniforms_capacity = 0;
    uniforms_optimized = false;
    for (int s = 0; s < NUM_SUBROUTINE_STAGES; ++s) {
        subroutine_uniform_counts[s] = 0;
        free(subroutine_indices[s]);
        subroutine_indices[s] = nullptr;
    }
    delete location_cache;
    location_cache = nullptr;
    // These pointers led to records that were just deleted; left in place, the next built-in
    // setter would write to freed memory.
    memset(builtin_uniforms, 0, sizeof(builtin_uniforms));
    builtin_checked_bits = 0;
}

// Returns a blank record owned by the slot list, or null when out of memory. The caller fills in
// the kind and the name or key. Slots are taken from the front and records are deleted only in
// kill_uniforms, so used slots have no gaps; the other loops rely on this when they stop at the
// first null.
GpuProgramUniform* GpuProgramData::get_new_uniform() {
    GpuProgramHold hold(this);
    uint32_t slot = 0;
    while (slot < num_uniform_slots && uniform_slots[slot])
        ++slot;
    if (slot == num_uniform_slots) {
        // Grows by four: with 4 slots all taken, slot is 4, the new array has 8 entries, the 4 old
        // pointers are copied and slots 4 to 7 stay null from calloc. The records themselves do
        // not move, so pointers to them remain valid.
        uint32_t grown = num_uniform_slots + 4;
        GpuProgramUniform** fresh =
            static_cast<GpuProgramUniform**>(calloc(grown, sizeof(GpuProgramUniform*)));
        if (!fresh) return nullptr;
        if (uniform_slots) memcpy(fresh, uniform_slots, num_uniform_slots * sizeof(GpuProgramUniform*));
        free(uniform_slots);
        uniform_slots = fresh;
        num_uniform_slots = grown;
    }
    GpuProgramUniform* u = new (std::nothrow) GpuProgramUniform;
    // If the record could not be allocated this stores null again, so the slot stays free and the
    // list stays without gaps.
    uniform_slots[slot] = u;
    // Its location is not known yet, nor is it in the draws' list.
    uniforms_optimized = false;
    return u;
}

// A linear search over the used slots. Two names that agree in their first 63 characters lead to
// the same record.
GpuProgramUniform* GpuProgramData::find_uniform(const char* n) const {
    GpuProgramHold hold(this);
    if (!n) return nullptr;
    for (uint32_t i = 0; i < num_uniform_slots && uniform_slots[i]; ++i) {
        if (strncmp(uniform_slots[i]->name, n, NAME_COMPARE) == 0) return uniform_slots[i];
    }
    return nullptr;
}

// The counterpart of find_uniform for records made by the gpu_buffer_ setters. Both kinds share
// one slot list, and the match is on buffer_key alone.
GpuProgramUniform* GpuProgramData::find_uniform_v2(uint32_t key) const {
    GpuProgramHold hold(this);
    for (uint32_t i = 0; i < num_uniform_slots && uniform_slots[i]; ++i) {
        if (uniform_slots[i]->buffer_key == key) return uniform_slots[i];
    }
    return nullptr;
}

// Flags all records so that their stored values are sent again, even floats that did not change.
// Returns 0 only when there is no slot array; a list without records still gives 1.
int GpuProgramData::need_bind_uniforms() {
    GpuProgramHold hold(this);
    if (!uniform_slots) return 0;
    for (uint32_t i = 0; i < num_uniform_slots && uniform_slots[i]; ++i)
        uniform_slots[i]->upload_needed = true;
    uniforms_optimized = false;
    return 1;
}

// Stricter than calling _uniforms_optimization_ok directly: a single record whose location is
// still -1 is enough to refuse, while the direct call accepts such records and leaves them out of
// the live list.
int GpuProgramData::_check_uniforms_optimization() {
    GpuProgramHold hold(this);
    for (uint32_t i = 0; i < num_uniform_slots && uniform_slots[i]; ++i) {
        if (uniform_slots[i]->location == -1) {
            uniforms_optimized = false;
            return 0;
        }
    }
    _uniforms_optimization_ok();
    // The flag is read back because the call above can run out of memory and clear it.
    return uniforms_optimized ? 1 : 0;
}

void GpuProgramData::_uniforms_optimization_ok() {
    GpuProgramHold hold(this);
    // The remembered answers about built-in uniforms depend on the records' locations, which may
    // differ since the last time, so they must be worked out again.
    builtin_checked_bits = 0;
    // Sized by the number of slots and not by the records that have a location, so the loop that
    // fills the list below cannot run past its end.
    if (live_uniforms_capacity < num_uniform_slots) {
        // When realloc fails the old block is still valid and still held by live_uniforms, so it
        // is neither lost nor freed here.
        void* grown = realloc(live_uniforms, num_uniform_slots * sizeof(GpuProgramUniform*));
        if (!grown) {
            // Out of memory: the draws go over every record and the locations are resolved again.
            num_live_uniforms = 0;
            uniforms_optimized = false;
            return;
        }
        live_uniforms = static_cast<GpuProgramUniform**>(grown);
        live_uniforms_capacity = num_uniform_slots;
    }
    num_live_uniforms = 0;
    for (uint32_t i = 0; i < num_uniform_slots && uniform_slots[i]; ++i)
        if (uniform_slots[i]->location != -1) live_uniforms[num_live_uniforms++] = uniform_slots[i];
    uniforms_optimized = true;
}

// ---- Recording by name ----

namespace {

// The record of a name, or a new one of `kind` carrying the name; null for a null name or when out
// of memory.
GpuProgramUniform* record_for(GpuProgramData* d, const char* n, GPU_SHADER_UNIFORM kind) {
    // A name that already has a record keeps the kind it was first given; `kind` is used only for
    // a new one.
    if (!n) return nullptr;
    GpuProgramUniform* u = d->find_uniform(n);
    if (u) return u;
    u = d->get_new_uniform();
    if (!u) return nullptr;
    u->kind = kind;
    snprintf(u->name, sizeof(u->name), "%s", n);
    return u;
}

// Floats are re-sent only when they change, once the first upload happened.
bool floats_differ(const float* stored, const float* given, int count) {
    // An exact comparison without tolerance. A NaN differs from itself, so a value containing one
    // is sent again on each set.
    for (int i = 0; i < count; ++i) {
        if (stored[i] != given[i]) return true;
    }
    return false;
}

// The upload_count test matters for a new record: if the first value set equals what the storage
// already holds, say 0.0, the comparison alone would find no change and the value would not be
// flagged. When nothing changed, a flag raised earlier is left up.
void store_floats(GpuProgramUniform* u, const float* v, int count) {
    float* dst = &u->float_values.x;
    if (u->upload_count <= 0 || floats_differ(dst, v, count)) {
        memcpy(dst, v, sizeof(float) * static_cast<size_t>(count));
        u->upload_needed = true;
    }
}

// Same rule as store_floats, over all 16 elements: one changed element flags the whole matrix. `m`
// must point to at least 16 floats.
void store_matrix4f(GpuProgramUniform* u, const float* m) {
    if (u->upload_count <= 0 || floats_differ(u->matrix4f.m, m, 16)) {
        memcpy(u->matrix4f.m, m, sizeof(float) * 16);
        u->upload_needed = true;
    }
}

} // namespace

namespace {

// Unlike floats, ints are not compared with the stored value: each set raises the flag. Only the
// first `count` components are written, and the others keep what they held.
int store_ints(GpuProgramUniform* u, const int* v, int count) {
    int* dst = &u->int_values.x;
    for (int i = 0; i < count; ++i)
        dst[i] = v[i];
    u->upload_needed = true;
    return 1;
}

// As with ints there is no comparison, so setting the same double twice asks for two uploads.
int store_doubles(GpuProgramUniform* u, const double* v, int count) {
    double* dst = &u->double_values.x;
    for (int i = 0; i < count; ++i)
        dst[i] = v[i];
    u->upload_needed = true;
    return 1;
}

// Writes all four components; the setters for fewer pass 0 for the rest, so no value from an
// earlier, wider set stays behind.
int store_uints(GpuProgramUniform* u, uint32_t a, uint32_t b, uint32_t c, uint32_t e) {
    u->uint_values[0] = a;
    u->uint_values[1] = b;
    u->uint_values[2] = c;
    u->uint_values[3] = e;
    u->upload_needed = true;
    return 1;
}

} // namespace

// Returns 0 only for a null name or when no record could be allocated. Whether the program really
// has such a uniform is not checked here.
int GpuProgramData::set_uniform_1i(const char* n, int v0) {
    GpuProgramHold hold(this);
    GpuProgramUniform* u = record_for(this, n, GPU_SHADER_UNIFORM_1I);
    if (!u) return 0;
    const int v[1] = {v0};
    return store_ints(u, v, 1);
}

int GpuProgramData::set_uniform_2i(const char* n, int v0, int v1) {
    GpuProgramHold hold(this);
    GpuProgramUniform* u = record_for(this, n, GPU_SHADER_UNIFORM_2I);
    if (!u) return 0;
    const int v[2] = {v0, v1};
    return store_ints(u, v, 2);
}

int GpuProgramData::set_uniform_3i(const char* n, int v0, int v1, int v2) {
    GpuProgramHold hold(this);
    GpuProgramUniform* u = record_for(this, n, GPU_SHADER_UNIFORM_3I);
    if (!u) return 0;
    const int v[3] = {v0, v1, v2};
    return store_ints(u, v, 3);
}

int GpuProgramData::set_uniform_4i(const char* n, int v0, int v1, int v2, int v3) {
    GpuProgramHold hold(this);
    GpuProgramUniform* u = record_for(this, n, GPU_SHADER_UNIFORM_4I);
    if (!u) return 0;
    const int v[4] = {v0, v1, v2, v3};
    return store_ints(u, v, 4);
}

// Returns 1 even when the value was equal and nothing was flagged: the result tells that the value
// is recorded, not that an upload will follow.
int GpuProgramData::set_uniform_1f(const char* n, float v0) {
    GpuProgramHold hold(this);
    GpuProgramUniform* u = record_for(this, n, GPU_SHADER_UNIFORM_1F);
    if (!u) return 0;
    const float v[1] = {v0};
    store_floats(u, v, 1);
    return 1;
}

int GpuProgramData::set_uniform_2f(const char* n, float v0, float v1) {
    GpuProgramHold hold(this);
    GpuProgramUniform* u = record_for(this, n, GPU_SHADER_UNIFORM_2F);
    if (!u) return 0;
    const float v[2] = {v0, v1};
    store_floats(u, v, 2);
    return 1;
}

int GpuProgramData::set_uniform_3f(const char* n, float v0, float v1, float v2) {
    GpuProgramHold hold(this);
    GpuProgramUniform* u = record_for(this, n, GPU_SHADER_UNIFORM_3F);
    if (!u) return 0;
    const float v[3] = {v0, v1, v2};
    store_floats(u, v, 3);
    return 1;
}

int GpuProgramData::set_uniform_4f(const char* n, float v0, float v1, float v2, float v3) {
    GpuProgramHold hold(this);
    GpuProgramUniform* u = record_for(this, n, GPU_SHADER_UNIFORM_4F);
    if (!u) return 0;
    const float v[4] = {v0, v1, v2, v3};
    store_floats(u, v, 4);
    return 1;
}

int GpuProgramData::set_uniform_1d(const char* n, double v0) {
    GpuProgramHold hold(this);
    GpuProgramUniform* u = record_for(this, n, GPU_SHADER_UNIFORM_1D);
    if (!u) return 0;
    const double v[1] = {v0};
    return store_doubles(u, v, 1);
}

int GpuProgramData::set_uniform_2d(const char* n, double v0, double v1) {
    GpuProgramHold hold(this);
    GpuProgramUniform* u = record_for(this, n, GPU_SHADER_UNIFORM_2D);
    if (!u) return 0;
    const double v[2] = {v0, v1};
    return store_doubles(u, v, 2);
}

int GpuProgramData::set_uniform_3d(const char* n, double v0, double v1, double v2) {
    GpuProgramHold hold(this);
    GpuProgramUniform* u = record_for(this, n, GPU_SHADER_UNIFORM_3D);
    if (!u) return 0;
    const double v[3] = {v0, v1, v2};
    return store_doubles(u, v, 3);
}

int GpuProgramData::set_uniform_4d(const char* n, double v0, double v1, double v2, double v3) {
    GpuProgramHold hold(this);
    GpuProgramUniform* u = record_for(this, n, GPU_SHADER_UNIFORM_4D);
    if (!u) return 0;
    const double v[4] = {v0, v1, v2, v3};
    return store_doubles(u, v, 4);
}

int GpuProgramData::set_uniform_1ui(const char* n, uint32_t v0) {
    GpuProgramHold hold(this);
    GpuProgramUniform* u = record_for(this, n, GPU_SHADER_UNIFORM_1UI);
    if (!u) return 0;
    // Cleared on each unsigned set, also for a record that already exists, where the int and float
    // scalar setters leave it alone. It stays false until _uniforms_optimization_ok succeeds
    // again.
    uniforms_optimized = false;
    return store_uints(u, v0, 0, 0, 0);
}

int GpuProgramData::set_uniform_2ui(const char* n, uint32_t v0, uint32_t v1) {
    GpuProgramHold hold(this);
    GpuProgramUniform* u = record_for(this, n, GPU_SHADER_UNIFORM_2UI);
    if (!u) return 0;
    uniforms_optimized = false;
    return store_uints(u, v0, v1, 0, 0);
}

int GpuProgramData::set_uniform_3ui(const char* n, uint32_t v0, uint32_t v1, uint32_t v2) {
    GpuProgramHold hold(this);
    GpuProgramUniform* u = record_for(this, n, GPU_SHADER_UNIFORM_3UI);
    if (!u) return 0;
    uniforms_optimized = false;
    return store_uints(u, v0, v1, v2, 0);
}

int GpuProgramData::set_uniform_4ui(const char* n, uint32_t v0, uint32_t v1, uint32_t v2, uint32_t v3) {
    GpuProgramHold hold(this);
    GpuProgramUniform* u = record_for(this, n, GPU_SHADER_UNIFORM_4UI);
    if (!u) return 0;
    uniforms_optimized = false;
    return store_uints(u, v0, v1, v2, v3);
}

int GpuProgramData::set_uniform_1ui64(const char* n, uint64_t v) {
    GpuProgramHold hold(this);
    GpuProgramUniform* u = record_for(this, n, GPU_SHADER_UNIFORM_1UI64);
    if (!u) return 0;
    u->uint64_value = v;
    u->upload_needed = true;
    return 1;
}

// Copies as many bytes as the record's matrix3f holds, so `m` must be at least that large. It is
// flagged on each call, without the comparison that the 4x4 float matrix gets.
int GpuProgramData::set_uniform_3x3f(const char* n, const float* m) {
    GpuProgramHold hold(this);
    // Tested before record_for, so a null matrix does not leave behind a new record without a
    // value.
    if (!m) return 0;
    GpuProgramUniform* u = record_for(this, n, GPU_SHADER_UNIFORM_MAT3F);
    if (!u) return 0;
    memcpy(u->matrix3f, m, sizeof(u->matrix3f));
    u->upload_needed = true;
    return 1;
}

int GpuProgramData::set_uniform_4x4f(const char* n, const float* m) {
    GpuProgramHold hold(this);
    if (!m) return 0;
    GpuProgramUniform* u = record_for(this, n, GPU_SHADER_UNIFORM_MAT4F);
    if (!u) return 0;
    store_matrix4f(u, m);
    return 1;
}

// ---- Built-in uniforms ----

namespace {

// Looks the record up by name once and then reuses the pointer. A null result is not remembered,
// so the search repeats until the record exists. After a built-in's name changes,
// forget_builtin_uniform must drop the pointer or values would still go to the record of the old
// name.
GpuProgramUniform* builtin_record(GpuProgramData* d, int which) {
    if (which < 0 || which >= GpuProgramData::NUM_BUILTIN_UNIFORMS) return nullptr;
    GpuProgramUniform*& cached = d->builtin_uniforms[which];
    if (!cached) cached = d->find_uniform(d->get_builtin_uniform_name(which));
    return cached;
}

} // namespace

void GpuProgramData::forget_builtin_uniform(int which) {
    GpuProgramHold hold(this);
    if (which < 0 || which >= NUM_BUILTIN_UNIFORMS) return;
    builtin_uniforms[which] = nullptr;
    // Only the checked bit is cleared: checked bits 111 in binary with `which` 1 become 101. The
    // wanted bit may stay stale, as it is read only while its checked bit is set.
    builtin_checked_bits = static_cast<uint8_t>(builtin_checked_bits & ~(1u << which));
}

// Tells whether setting this built-in is worth the work. No when it has no name or its record has
// no location in the program; yes when there is no record yet, as the setter has still to create
// one.
bool GpuProgramData::wants_builtin_uniform(int which) {
    GpuProgramHold hold(this);
    if (which < 0 || which >= NUM_BUILTIN_UNIFORMS) return false;
    // Before the locations are settled a -1 may just mean not looked up yet, so having a name is
    // enough and nothing is remembered.
    if (!uniforms_optimized) return get_builtin_uniform_name(which) != nullptr;
    // Example: `which` 2 gives bit 4. With wanted bits 001 and a record at location 3 they become
    // 101; with location -1 they stay 001. The sets are narrowed to eight bits, so an index above
    // 7 would not be kept.
    const unsigned bit = 1u << which;
    if (!(builtin_checked_bits & bit)) {
        const GpuProgramUniform* u = get_builtin_uniform_name(which) ? builtin_record(this, which) : nullptr;
        const bool wanted = get_builtin_uniform_name(which) && (!u || u->location != -1);
        builtin_wanted_bits =
            static_cast<uint8_t>(wanted ? builtin_wanted_bits | bit : builtin_wanted_bits & ~bit);
        builtin_checked_bits = static_cast<uint8_t>(builtin_checked_bits | bit);
    }
    return (builtin_wanted_bits & bit) != 0;
}

unsigned GpuProgramData::wanted_builtin_uniforms() {
    GpuProgramHold hold(this);
    // One bit for each built-in: three of them would give (1 << 3) - 1 = 7.
    constexpr unsigned all = (1u << NUM_BUILTIN_UNIFORMS) - 1;
    // The quick path once each answer is known. Otherwise the loop below asks one by one, which
    // also fills in the missing answers when the locations are settled.
    if (uniforms_optimized && (builtin_checked_bits & all) == all) return builtin_wanted_bits & all;
    unsigned wanted = 0;
    for (int which = 0; which < NUM_BUILTIN_UNIFORMS; ++which)
        if (wants_builtin_uniform(which)) wanted |= 1u << which;
    return wanted;
}

int GpuProgramData::set_builtin_uniform_4x4f(int which, const float* m) {
    GpuProgramHold hold(this);
    if (!m) return 0;
    GpuProgramUniform* u = builtin_record(this, which);
    if (!u) {
        forget_builtin_uniform(which); // a new record: the answer is asked again
        // Creates the record under the built-in's name, and the next call finds and caches it. An
        // index without a name gives null here, for which the setter returns 0.
        return set_uniform_4x4f(get_builtin_uniform_name(which), m);
    }
    store_matrix4f(u, m);
    return 1;
}

int GpuProgramData::set_builtin_uniform_4f(int which, float v0, float v1, float v2, float v3) {
    GpuProgramHold hold(this);
    GpuProgramUniform* u = builtin_record(this, which);
    if (!u) {
        // The remembered answer was given while there was no record, so it is dropped before one
        // is created.
        forget_builtin_uniform(which);
        return set_uniform_4f(get_builtin_uniform_name(which), v0, v1, v2, v3);
    }
    const float v[4] = {v0, v1, v2, v3};
    store_floats(u, v, 4);
    return 1;
}

int GpuProgramData::set_uniform_3x3d(const char* n, const double* m) {
    GpuProgramHold hold(this);
    if (!m) return 0;
    GpuProgramUniform* u = record_for(this, n, GPU_SHADER_UNIFORM_MAT3D);
    if (!u) return 0;
    memcpy(u->matrix3d, m, sizeof(u->matrix3d));
    u->upload_needed = true;
    return 1;
}

int GpuProgramData::set_uniform_4x4d(const char* n, const double* m) {
    GpuProgramHold hold(this);
    if (!m) return 0;
    GpuProgramUniform* u = record_for(this, n, GPU_SHADER_UNIFORM_MAT4D);
    if (!u) return 0;
    // Reads the full size of matrix4d.m from the caller and is flagged on each call; doubles are
    // not compared.
    memcpy(u->matrix4d.m, m, sizeof(u->matrix4d.m));
    u->upload_needed = true;
    return 1;
}

// ---- Arrays ----

namespace {

template <typename T>
int record_array(GpuProgramData* d, const char* n, GPU_SHADER_UNIFORM kind, const T* v, int count,
                 int components, T* GpuProgramUniform::*array, int GpuProgramUniform::*size) {
    // A null `v` is accepted with a count of 0, which empties the array. All arguments are checked
    // before record_for, so a refused call creates no record.
    if (!n || count < 0 || (!v && count > 0)) return 0;
    // Refuse before anything changes when the value count cannot be held in an int.
    if (count > 0x7fffffff / components) return 0;
    GpuProgramUniform* u = record_for(d, n, kind);
    if (!u) return 0;
    int values = count * components;
    // On failure array_count is not yet changed, so an existing record keeps a count that matches
    // its old array.
    if (!fit_array(&(u->*array), &(u->*size), values)) return 0;
    u->array_count = count;
    // The guard keeps memcpy from being called with null pointers when the count is 0.
    if (values > 0) memcpy(u->*array, v, sizeof(T) * static_cast<size_t>(values));
    u->upload_needed = true;
    return 1;
}

} // namespace

int GpuProgramData::set_uniform_1fv(const char* n, const float* v, int count) {
    GpuProgramHold hold(this);
    return record_array(this, n, GPU_SHADER_UNIFORM_1FV, v, count, 1, &GpuProgramUniform::float_array,
                        &GpuProgramUniform::float_array_size);
}
int GpuProgramData::set_uniform_2fv(const char* n, const float* v, int count) {
    GpuProgramHold hold(this);
    return record_array(this, n, GPU_SHADER_UNIFORM_2FV, v, count, 2, &GpuProgramUniform::float_array,
                        &GpuProgramUniform::float_array_size);
}
// `count` is the number of vectors, not of floats: a count of 5 reads 15 floats from `v`.
int GpuProgramData::set_uniform_3fv(const char* n, const float* v, int count) {
    GpuProgramHold hold(this);
    return record_array(this, n, GPU_SHADER_UNIFORM_3FV, v, count, 3, &GpuProgramUniform::float_array,
                        &GpuProgramUniform::float_array_size);
}
int GpuProgramData::set_uniform_4fv(const char* n, const float* v, int count) {
    GpuProgramHold hold(this);
    return record_array(this, n, GPU_SHADER_UNIFORM_4FV, v, count, 4, &GpuProgramUniform::float_array,
                        &GpuProgramUniform::float_array_size);
}
// Doubles go to their own array with its own size field, so a resize here leaves the record's
// float array alone.
int GpuProgramData::set_uniform_1dv(const char* n, const double* v, int count) {
    GpuProgramHold hold(this);
    return record_array(this, n, GPU_SHADER_UNIFORM_1DV, v, count, 1, &GpuProgramUniform::double_array,
                        &GpuProgramUniform::double_array_size);
}
int GpuProgramData::set_uniform_2dv(const char* n, const double* v, int count) {
    GpuProgramHold hold(this);
    return record_array(this, n, GPU_SHADER_UNIFORM_2DV, v, count, 2, &GpuProgramUniform::double_array,
                        &GpuProgramUniform::double_array_size);
}
int GpuProgramData::set_uniform_3dv(const char* n, const double* v, int count) {
    GpuProgramHold hold(this);
    return record_array(this, n, GPU_SHADER_UNIFORM_3DV, v, count, 3, &GpuProgramUniform::double_array,
                        &GpuProgramUniform::double_array_size);
}
int GpuProgramData::set_uniform_4dv(const char* n, const double* v, int count) {
    GpuProgramHold hold(this);
    return record_array(this, n, GPU_SHADER_UNIFORM_4DV, v, count, 4, &GpuProgramUniform::double_array,
                        &GpuProgramUniform::double_array_size);
}

// The int arrays clear the optimisation flag on every accepted call.
#define KSC_INT_ARRAY_SETTER(fn, kind_code, components)                                                      \
    int GpuProgramData::fn(const char* n, const int* v, int count) {                                         \
        int r = record_array(this, n, kind_code, v, count, components, &GpuProgramUniform::int_array,        \
                             &GpuProgramUniform::int_array_size);                                            \
        if (r) uniforms_optimized = false;                                                                   \
        return r;                                                                                            \
    }

KSC_INT_ARRAY_SETTER(set_uniform_1iv, GPU_SHADER_UNIFORM_1IV, 1)
KSC_INT_ARRAY_SETTER(set_uniform_2iv, GPU_SHADER_UNIFORM_2IV, 2)
KSC_INT_ARRAY_SETTER(set_uniform_3iv, GPU_SHADER_UNIFORM_3IV, 3)
KSC_INT_ARRAY_SETTER(set_uniform_4iv, GPU_SHADER_UNIFORM_4IV, 4)

#undef KSC_INT_ARRAY_SETTER

int GpuProgramData::set_uniform_1ui64v(const char* n, const uint64_t* v, int count) {
    GpuProgramHold hold(this);
    return record_array(this, n, GPU_SHADER_UNIFORM_1UI64V, v, count, 1, &GpuProgramUniform::uint64_array,
                        &GpuProgramUniform::uint64_array_size);
}

// ---- Subroutine selections ----

int GpuProgramData::set_uniform_subroutine(int stage, const char* uniform_name, const char* subroutine) {
    GpuProgramHold hold(this);
    if (!uniform_name || !subroutine || stage < 0 || stage >= NUM_SUBROUTINE_STAGES) return 0;
    GpuProgramUniform* u = find_uniform(uniform_name);
    if (u) {
        // Choosing the subroutine already selected is a success that changes nothing: no upload is
        // flagged and uniforms_optimized stays as it was.
        if (strncmp(u->subroutine_name, subroutine, NAME_COMPARE) == 0) return 1;
        snprintf(u->subroutine_name, sizeof(u->subroutine_name), "%s", subroutine);
        u->upload_needed = true;
    } else {
        u = get_new_uniform();
        if (!u) return 0;
        u->kind = GPU_SHADER_UNIFORM_SUBROUTINE;
        u->subroutine_stage = static_cast<GPU_SHADER_TYPE>(stage);
        snprintf(u->name, sizeof(u->name), "%s", uniform_name);
        snprintf(u->subroutine_name, sizeof(u->subroutine_name), "%s", subroutine);
        u->upload_needed = true;
        // Counted once, when the uniform's record is created; a later change of its subroutine
        // does not count again.
        ++subroutine_uniform_counts[stage];
    }
    uniforms_optimized = false;
    return 1;
}

// ---- Recording by key ----

namespace {

// The keyed form of record_for. The new record gets a key and no text name, and one that is found
// keeps its first kind.
GpuProgramUniform* keyed_record(GpuProgramData* d, uint32_t key, GPU_SHADER_UNIFORM kind) {
    GpuProgramUniform* u = d->find_uniform_v2(key);
    if (u) return u;
    u = d->get_new_uniform();
    if (!u) return nullptr;
    u->kind = kind;
    u->buffer_key = key;
    return u;
}

} // namespace

// The int is flagged on each call, while the keyed float setters below go through store_floats and
// skip a value that was already uploaded and did not change.
int GpuProgramData::gpu_buffer_set_uniform_1i(uint32_t key, int v0) {
    GpuProgramHold hold(this);
    GpuProgramUniform* u = keyed_record(this, key, GPU_SHADER_UNIFORM_1I);
    if (!u) return 0;
    u->int_values.x = v0;
    u->upload_needed = true;
    return 1;
}

int GpuProgramData::gpu_buffer_set_uniform_1f(uint32_t key, float v0) {
    GpuProgramHold hold(this);
    GpuProgramUniform* u = keyed_record(this, key, GPU_SHADER_UNIFORM_1F);
    if (!u) return 0;
    const float v[1] = {v0};
    store_floats(u, v, 1);
    return 1;
}

int GpuProgramData::gpu_buffer_set_uniform_4f(uint32_t key, float v0, float v1, float v2, float v3) {
    GpuProgramHold hold(this);
    GpuProgramUniform* u = keyed_record(this, key, GPU_SHADER_UNIFORM_4F);
    if (!u) return 0;
    const float v[4] = {v0, v1, v2, v3};
    store_floats(u, v, 4);
    return 1;
}

int GpuProgramData::gpu_buffer_set_uniform_4x4f(uint32_t key, const float* m) {
    GpuProgramHold hold(this);
    if (!m) return 0;
    GpuProgramUniform* u = keyed_record(this, key, GPU_SHADER_UNIFORM_MAT4F);
    if (!u) return 0;
    store_matrix4f(u, m);
    return 1;
}

// ---- Name caches ----

namespace {

using Recent = GpuProgramData::UniformLocationCache::Recent;

// Comparing addresses is cheap and comes first; the text is compared only when they match. If a
// caller reuses one buffer for "a_color" and then "b_color", the address matches but the text does
// not, so the old entry is passed over. Two entries may hold the same address with different
// names.
Recent* recent_entry(GpuProgramData::UniformLocationCache* c, const char* n) {
    for (Recent& r : c->recent)
        if (r.address == n && strcmp(r.name, n) == 0) return &r;
    return nullptr;
}

// Names longer than the copy holds are left to the map.
void remember_recent(GpuProgramData::UniformLocationCache* c, const char* n, int location) {
    // The copy holds 63 characters and the terminator. A longer name would be cut, and strcmp
    // could then never confirm it.
    if (strlen(n) >= sizeof(Recent::name)) return;
    Recent* r = recent_entry(c, n);
    if (!r) {
        r = &c->recent[c->next_recent];
        // With four entries the index runs 0, 1, 2, 3 and then (3 + 1) % 4 = 0 again.
        c->next_recent = (c->next_recent + 1) % GpuProgramData::UniformLocationCache::NUM_RECENT;
        r->address = n;
        snprintf(r->name, sizeof(r->name), "%s", n);
    }
    r->location = location;
}

} // namespace

// Recent entries are consulted before the map, so both must change; otherwise a lookup could still
// return the old location. No recent entry is added here: that happens on lookup.
int GpuProgramData::_update_uniform_location_cache(const char* n, int location) {
    GpuProgramHold hold(this);
    if (!location_cache || !n) return 0;
    // A name already known under other addresses gets the new location there too.
    for (Recent& r : location_cache->recent)
        if (r.address && strcmp(r.name, n) == 0) r.location = location;
    return cache_update(&location_cache->uniform_locations, n, location);
}

// The return value tells whether the name is cached, and `*location` what is cached. So true with
// -1 means the program is known to lack the name, while false means it has yet to be asked.
bool GpuProgramData::_find_uniform_location_in_cache(const char* n, int* location) const {
    GpuProgramHold hold(this);
    if (!location_cache || !n || !location) return false;
    if (const Recent* r = recent_entry(location_cache, n)) {
        *location = r->location;
        return true;
    }
    if (!cache_find(&location_cache->uniform_locations, n, location)) return false;
    // The next lookup with the same pointer is answered without building a std::string or
    // searching the map.
    remember_recent(location_cache, n, *location);
    return true;
}

// Goes straight to the map. Its -1 can mean either not cached or cached as missing; use
// _find_uniform_location_in_cache where the two must be told apart.
int GpuProgramData::_get_uniform_location_from_cache(const char* n) const {
    GpuProgramHold hold(this);
    int v = -1;
    if (location_cache && cache_find(&location_cache->uniform_locations, n, &v)) return v;
    return -1;
}

int GpuProgramData::_update_uniform_subroutine_location_cache(const char* n, int location) {
    GpuProgramHold hold(this);
    return location_cache ? cache_update(&location_cache->subroutine_uniform_locations, n, location) : 0;
}

int GpuProgramData::_get_uniform_subroutine_location_from_cache(const char* n) const {
    GpuProgramHold hold(this);
    int v = -1;
    if (location_cache && cache_find(&location_cache->subroutine_uniform_locations, n, &v)) return v;
    return -1;
}

int GpuProgramData::_update_subroutine_index_cache(const char* n, uint32_t index) {
    GpuProgramHold hold(this);
    return location_cache ? cache_update(&location_cache->subroutine_indices, n, index) : 0;
}

// All ones is the answer for a name that is not cached, as the index is unsigned and has no -1.
uint32_t GpuProgramData::_get_subroutine_index_from_cache(const char* n) const {
    GpuProgramHold hold(this);
    uint32_t v = 0xFFFFFFFFu;
    if (location_cache && cache_find(&location_cache->subroutine_indices, n, &v)) return v;
    return 0xFFFFFFFFu;
}

// True the first time a name is passed and false from then on, so a caller can print its message
// once. Also false for a null name or when there is no cache to remember it in.
bool GpuProgramData::_first_report_of_missing_uniform(const char* n) {
    GpuProgramHold hold(this);
    if (!location_cache || !n) return false;
    // The set's std::less<> compares the char pointer directly, so a repeated report builds no
    // std::string.
    if (location_cache->told_missing.find(n) != location_cache->told_missing.end()) return false;
    location_cache->told_missing.insert(n);
    return true;
}

void GpuProgramData::_clear_uniform_location_cache() {
    GpuProgramHold hold(this);
    if (location_cache) {
        // The map and the recent entries must be emptied together, since a leftover recent entry
        // would keep answering with a location from before. The location stored in each record is
        // not touched here.
        location_cache->uniform_locations.clear();
        for (Recent& r : location_cache->recent)
            r = Recent();
    }
    uniforms_optimized = false;
}

void GpuProgramData::_clear_uniform_subroutine_location_cache() {
    GpuProgramHold hold(this);
    if (location_cache) location_cache->subroutine_uniform_locations.clear();
    uniforms_optimized = false;
}

void GpuProgramData::_clear_subroutine_index_cache() {
    GpuProgramHold hold(this);
    if (location_cache) location_cache->subroutine_indices.clear();
    uniforms_optimized = false;
}

// Drops what was learned about names but keeps the records and their values. told_missing is left
// alone, so names already reported are not reported again.
void GpuProgramData::_clear_all_uniform_caches() {
    GpuProgramHold hold(this);
    _clear_uniform_location_cache();
    _clear_uniform_subroutine_location_cache();
    _clear_subroutine_index_cache();
    for (int s = 0; s < NUM_SUBROUTINE_STAGES; ++s) {
        // Only the index arrays go. The counts in subroutine_uniform_counts stay, because the
        // selections they count are still recorded; kill_uniforms resets both.
        free(subroutine_indices[s]);
        subroutine_indices[s] = nullptr;
    }
}

} // namespace ksc
