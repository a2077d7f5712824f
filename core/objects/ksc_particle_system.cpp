/*
 * Simulates particles in a fixed number of slots and draws the live ones as vertices. A slot is
 * alive while its life is above zero, and this one value links all the steps: emitters fill dead
 * slots, actions change live ones, and ageing lowers life until the slot can be taken again. The
 * system owns the pool and holds the emitters and actions it creates until they are killed or it
 * is terminated. Without a successful initialize there is no pool, and updating or drawing
 * particles does nothing.
 */
#include "objects/ksc_particle_system.h"

#include "base/ksc_math.h"
#include "gpu/ksc_renderer.h"
#include "objects/ksc_vertex_pool.h"

#include <cmath>
#include <new>
#include <vector>

namespace ksc {

// ---- ParticlePool ----

ParticlePool::~ParticlePool() {
    // After an explicit free(renderer) the pointers are null and nothing is left to do here.
    free(nullptr);
}

namespace {

// A count of 0 still allocates one element. The empty parentheses make number arrays start at
// zero. The flag is only ever lowered, so a single flag can gather the outcome of a whole row of
// allocations.
template <typename T> T* new_array(unsigned int count, bool* ok) {
    T* a = new (std::nothrow) T[count ? count : 1]();
    if (!a) *ok = false;
    return a;
}

} // namespace

// Drops the former contents first, so a pool can be allocated again with another count. It ends
// either with everything in place or with everything freed and a result of 0.
int ParticlePool::alloc(unsigned int count) {
    free(nullptr);
    bool ok = true;
    indices = new_array<uint32_t>(count, &ok);
    positions = new_array<vec3>(count, &ok);
    velocities = new_array<vec3>(count, &ok);
    life = new_array<float>(count, &ok);
    sizes = new_array<float>(count, &ok);
    spawned_indices = new_array<uint32_t>(count, &ok);
    spawned_indices_2 = new_array<uint32_t>(count, &ok);
    extra_indices = new_array<uint32_t>(count, &ok);
    extra_vec3_a = new_array<vec3>(count, &ok);
    extra_vec3_b = new_array<vec3>(count, &ok);
    // Made only when all the arrays exist; otherwise point_pool keeps the null that free gave it,
    // and the next test stops before init_pool is called on it.
    if (ok) point_pool = new (std::nothrow) VertexPool;
    if (!ok || !point_pool || !point_pool->init_pool(count, true, 3)) {
        // A pool without all its arrays would be written out of bounds by the first update.
        free(nullptr);
        return 0;
    }
    // Set only once the arrays exist. The loops over the slots are bounded by num_slots, so a pool
    // that failed to allocate offers them no slots.
    num_slots = count;
    lifetime = 1.0f;
    for (unsigned int i = 0; i < count; ++i) {
        indices[i] = i;
        life[i] = 0.0f;
        // Separate variables fix the order of the random draws; as constructor arguments they
        // could be evaluated in any order.
        const float x = Math::rnd(-10.0f, 10.0f);
        const float y = Math::rnd(-10.0f, 10.0f);
        const float z = Math::rnd(-10.0f, 10.0f);
        positions[i] = vec3(x, y, z);
        sizes[i] = 1.0f;
    }
    spawn_cursor = num_spawned = num_spawned_2 = num_extra = 0;
    return 1;
}

int ParticlePool::free(Renderer* renderer) {
    num_slots = num_spawned = num_spawned_2 = spawn_cursor = 0;
    delete[] indices;
    delete[] positions;
    delete[] velocities;
    delete[] life;
    delete[] sizes;
    delete[] spawned_indices;
    delete[] spawned_indices_2;
    delete[] extra_indices;
    delete[] extra_vec3_a;
    delete[] extra_vec3_b;
    // Clearing the pointers makes a second call harmless, which is needed because terminate calls
    // free and then deletes the pool, whose destructor calls free again.
    indices = spawned_indices = spawned_indices_2 = extra_indices = nullptr;
    positions = velocities = extra_vec3_a = extra_vec3_b = nullptr;
    life = sizes = nullptr;
    if (point_pool) point_pool->release(renderer);
    point_pool = nullptr;
    return 1;
}

// ---- ParticleEmitter ----

struct ParticleEmitter::ParticleEmitterData {
    // The fraction of a particle still owed from earlier updates; it is below 1 after each call of
    // get_num_particles_to_spawn.
    float spawn_remainder = 0.0f;
    PARTICLE_EMITTER_TYPE type = PARTICLE_EMITTER_POINT;
    float rate = 50.0f;
    float speed = 2.0f;
    float speed_variance = 1.0f;
    vec3 position_min{-0.5f, -0.5f, -0.5f};
    vec3 position_max{0.5f, 0.5f, 0.5f};
    vec3 direction_min{-1.0f, -1.0f, -1.0f};
    vec3 direction_max{1.0f, 1.0f, 1.0f};
};

ParticleEmitter::ParticleEmitter() : _data(new ParticleEmitterData) {
    set_type(NODE_TYPE_PARTICLE_EMITTER);
}

ParticleEmitter::~ParticleEmitter() {
    delete _data;
}

void ParticleEmitter::set_emitter_type(PARTICLE_EMITTER_TYPE type) {
    _data->type = type;
}
PARTICLE_EMITTER_TYPE ParticleEmitter::get_emitter_type() const {
    return _data->type;
}
void ParticleEmitter::set_particle_rate(float rate) {
    _data->rate = rate;
}
float ParticleEmitter::get_particle_rate() const {
    return _data->rate;
}
void ParticleEmitter::set_particle_speed(float speed) {
    _data->speed = speed;
}
void ParticleEmitter::set_particle_speed_variance(float variance) {
    _data->speed_variance = variance;
}
void ParticleEmitter::set_spawn_positions(const vec3& minimum, const vec3& maximum) {
    _data->position_min = minimum;
    _data->position_max = maximum;
}
void ParticleEmitter::set_spawn_directions(const vec3& minimum, const vec3& maximum) {
    _data->direction_min = minimum;
    _data->direction_max = maximum;
}

// Turns the rate into whole particles and carries the fraction over, so that short updates do not
// lose it. At a rate of 50 and a dt of 0.016 each call is worth 0.8: the first returns 0 and keeps
// 0.8, the second reaches 1.6, returns 1 and keeps 0.6. Each call changes the remainder, so it
// should be made once per update.
int ParticleEmitter::get_num_particles_to_spawn(float dt) {
    const float amount = _data->rate * dt;
    float n = floorf(amount);
    _data->spawn_remainder += amount - n;
    if (_data->spawn_remainder >= 1.0f) {
        const float whole = floorf(_data->spawn_remainder);
        n += whole;
        _data->spawn_remainder -= whole;
    }
    return static_cast<int>(n);
}

void ParticleEmitter::spawn_particle(ParticlePool* pool, unsigned int slot) {
    if (_data->type == PARTICLE_EMITTER_POINT) spawn_particle_point(pool, slot);
}

// Sets position and velocity only; the caller, spawn_particles_emitter, gives the slot its life.
void ParticleEmitter::spawn_particle_point(ParticlePool* pool, unsigned int slot) {
    if (!pool || slot >= pool->num_slots) return;
    const ParticleEmitterData& d = *_data;
    const vec4& origin = get_position();
    // The draws run in this order: position x, y, z, direction x, y, z, speed.
    const float px = origin.x + Math::rnd(d.position_min.x, d.position_max.x);
    const float py = origin.y + Math::rnd(d.position_min.y, d.position_max.y);
    const float pz = origin.z + Math::rnd(d.position_min.z, d.position_max.z);
    const float dx = Math::rnd(d.direction_min.x, d.direction_max.x);
    const float dy = Math::rnd(d.direction_min.y, d.direction_max.y);
    const float dz = Math::rnd(d.direction_min.z, d.direction_max.z);
    // With the default speed 2 and variance 1 this lies between 1 and 3. The direction is not
    // normalised, so its length scales the velocity too: a direction of (1, 1, 1) moves faster
    // than (1, 0, 0) at the same speed.
    const float speed = d.speed + Math::rnd(-d.speed_variance, d.speed_variance);
    pool->positions[slot] = vec3(px, py, pz);
    pool->velocities[slot] = vec3(dx * speed, dy * speed, dz * speed);
}

// ---- ParticleAction ----

struct ParticleAction::ParticleActionData {
    PARTICLE_ACTION_TYPE type = PARTICLE_ACTION_GRAVITY;
    vec3 gravity{0.0f, -9.81f, 0.0f};
    // Used by the size action alone, and ordered from death to birth.
    std::vector<float> size_keys;
};

ParticleAction::ParticleAction() : _data(new ParticleActionData) {
    set_type(NODE_TYPE_PARTICLE_ACTION);
}

ParticleAction::~ParticleAction() {
    delete _data;
}

void ParticleAction::set_action_type(PARTICLE_ACTION_TYPE type) {
    _data->type = type;
}
PARTICLE_ACTION_TYPE ParticleAction::get_action_type() const {
    return _data->type;
}
void ParticleAction::set_gravity(const vec3& g) {
    _data->gravity = g;
}
void ParticleAction::set_gravity(float x, float y, float z) {
    _data->gravity = vec3(x, y, z);
}
vec3 ParticleAction::get_gravity() const {
    return _data->gravity;
}
void ParticleAction::add_size(float size) {
    _data->size_keys.push_back(size);
}

void ParticleAction::update_particle(ParticlePool*, unsigned int, float) {}
void ParticleAction::update_particle_gravity(ParticlePool*, unsigned int, float) {}

void ParticleAction::update_particle_pool(ParticlePool* pool, float dt) {
    if (!pool) return;
    if (_data->type == PARTICLE_ACTION_GRAVITY)
        update_particle_pool_gravity(pool, dt);
    else if (_data->type == PARTICLE_ACTION_SIZE)
        update_particle_pool_size(pool, dt);
}

void ParticleAction::update_particle_pool_gravity(ParticlePool* pool, float dt) {
    const vec3& g = _data->gravity;
    for (uint32_t i = 0; i < pool->num_slots; ++i) {
        if (pool->life[i] <= 0.0f) continue;
        vec3& v = pool->velocities[i];
        v = vec3(v.x + g.x * dt, v.y + g.y * dt, v.z + g.z * dt);
        vec3& p = pool->positions[i];
        p = vec3(p.x + v.x * dt, p.y + v.y * dt, p.z + v.z * dt);
    }
}

// The last key is the size at birth, the first the size at death.
void ParticleAction::update_particle_pool_size(ParticlePool* pool, float) {
    const std::vector<float>& keys = _data->size_keys;
    const uint32_t n = static_cast<uint32_t>(keys.size());
    if (n == 0) return;
    for (uint32_t i = 0; i < pool->num_slots; ++i) {
        if (pool->life[i] <= 0.0f) continue;
        // Maps the remaining life to a place among the keys. With keys {0, 4, 2}, a lifetime of 2
        // and a life of 1.5, t is 0.75 * 2 = 1.5, which lies halfway between keys 1 and 2 and
        // gives size 3.
        const float t = (pool->life[i] / pool->lifetime) * float(n - 1);
        // Converting a float that does not fit into uint32_t is undefined, so the range is checked
        // before the cast. The negated test also sends NaN to index 0, which t <= 0 would not.
        const uint32_t c = !(t > 0.0f) ? 0 : t >= 4294967295.0f ? 0xFFFFFFFFu : static_cast<uint32_t>(t);
        // The upper neighbour stops at the last key, so a newborn particle, with t equal to n - 1,
        // gets that key exactly. A life longer than the lifetime can push c past the keys, and
        // then the fixed size below applies.
        const uint32_t c2 = c + 1 < n - 1 ? c + 1 : n - 1;
        if (c < n && c2 < n)
            pool->sizes[i] = keys[c] + (keys[c2] - keys[c]) * (t - float(c));
        else
            pool->sizes[i] = 100.0f;
    }
}

// ---- ParticleSystem ----

struct ParticleSystem::ParticleSystemData {
    // Each pointer is held until kill_by_id or terminate releases it; the getters hand it out
    // without giving up that hold.
    std::vector<ParticleEmitter*> emitters;
    std::vector<ParticleAction*> actions;
    float particle_lifetime = 1.0f;
};

ParticleSystem::ParticleSystem() : _data(new ParticleSystemData), pool(nullptr) {
    set_type(NODE_TYPE_PARTICLE_SYSTEM);
}

ParticleSystem::~ParticleSystem() {
    terminate(nullptr);
    delete _data;
}

// A second call succeeds without looking at count, so changing the number of slots takes a
// terminate first. The pool is published only after alloc has succeeded, so a non-null pool always
// has its arrays.
int ParticleSystem::initialize(unsigned int count) {
    if (pool) return 1;
    ParticlePool* p = new (std::nothrow) ParticlePool;
    if (!p) return 0;
    if (!p->alloc(count)) {
        delete p;
        return 0;
    }
    p->lifetime = _data->particle_lifetime;
    pool = p;
    return 1;
}

// Removes the emitters and actions as well as the pool, so they have to be created again after a
// new initialize. Lists are emptied and the pointer cleared, which lets the destructor repeat the
// call after _cleanup.
int ParticleSystem::terminate(Renderer* renderer) {
    for (ParticleEmitter* e : _data->emitters)
        e->release(renderer);
    _data->emitters.clear();
    for (ParticleAction* a : _data->actions)
        a->release(renderer);
    _data->actions.clear();
    if (pool) {
        pool->free(renderer);
        delete pool;
        pool = nullptr;
    }
    return 1;
}

// Stored twice because the size action sees only the pool, while spawning and drawing read the
// system's value; the two must stay equal. Particles already alive keep the life they were given.
void ParticleSystem::set_particle_lifetime(float lifetime) {
    _data->particle_lifetime = lifetime;
    if (pool) pool->lifetime = lifetime;
}

float ParticleSystem::get_particle_lifetime() const {
    return _data->particle_lifetime;
}

ParticlePool* ParticleSystem::get_particle_pool() const {
    return pool;
}

ParticleEmitter* ParticleSystem::create_emitter() {
    ParticleEmitter* e = new ParticleEmitter;
    _data->emitters.push_back(e);
    return e;
}

ParticleAction* ParticleSystem::create_action() {
    ParticleAction* a = new ParticleAction;
    _data->actions.push_back(a);
    return a;
}

int ParticleSystem::get_num_emitters() const {
    return static_cast<int>(_data->emitters.size());
}
int ParticleSystem::get_num_actions() const {
    return static_cast<int>(_data->actions.size());
}

namespace {

template <typename T> T* find_by_id(const std::vector<T*>& list, int id) {
    for (T* m : list)
        if (m->getid() == id) return m;
    return nullptr;
}

template <typename T> T* at_index(const std::vector<T*>& list, int index) {
    // A negative index becomes a very large unsigned number, -1 turning into 4294967295, so the
    // one comparison rejects both ends.
    const unsigned int i = static_cast<unsigned int>(index);
    return i < list.size() ? list[i] : nullptr;
}

template <typename T> int kill_by_id(std::vector<T*>& list, Renderer* renderer, int id) {
    for (auto it = list.begin(); it != list.end(); ++it) {
        if ((*it)->getid() != id) continue;
        T* m = *it;
        // The entry leaves the list before the release, so the list never holds a pointer that has
        // been let go. Erasing invalidates the iterator, which is why the pointer is copied first
        // and the loop is left at once.
        list.erase(it);
        m->release(renderer);
        return 1;
    }
    return 0;
}

} // namespace

ParticleEmitter* ParticleSystem::get_emitter(int id) const {
    return find_by_id(_data->emitters, id);
}
ParticleAction* ParticleSystem::get_action(int id) const {
    return find_by_id(_data->actions, id);
}
ParticleEmitter* ParticleSystem::get_emitter_by_index(int index) const {
    return at_index(_data->emitters, index);
}
ParticleAction* ParticleSystem::get_action_by_index(int index) const {
    return at_index(_data->actions, index);
}
int ParticleSystem::kill_emitter(Renderer* renderer, int id) {
    return kill_by_id(_data->emitters, renderer, id);
}
int ParticleSystem::kill_action(Renderer* renderer, int id) {
    return kill_by_id(_data->actions, renderer, id);
}

int ParticleSystem::process_particle_emitters(float dt) {
    if (!pool) return 0;
    // Each update searches from slot 0 again, and the spawned lists describe the current update
    // only.
    pool->spawn_cursor = pool->num_spawned = pool->num_spawned_2 = 0;
    int total = 0;
    for (ParticleEmitter* e : _data->emitters)
        total += spawn_particles_emitter(e, dt);
    return total;
}

// Emitters of one update share one scan of the slots through the spawn cursor; what a full pool
// cannot take is dropped, not deferred.
int ParticleSystem::spawn_particles_emitter(ParticleEmitter* emitter, float dt) {
    if (!pool || !emitter) return 0;
    const int k = emitter->get_num_particles_to_spawn(dt);
    if (k < 1) return 0;
    ParticlePool& p = *pool;
    uint32_t scanned = 0;
    int j = 0;
    // Passing over live slots counts as scanning, so the next emitter starts after the last slot
    // looked at. Each slot is visited at most once per update, which keeps the spawned lists
    // within their count entries.
    for (uint32_t slot = p.spawn_cursor; slot < p.num_slots && j < k; ++slot) {
        ++scanned;
        if (p.life[slot] > 0.0f) continue;
        p.spawned_indices[p.num_spawned + j] = p.indices[slot];
        p.spawned_indices_2[p.num_spawned_2 + j] = p.indices[slot];
        emitter->spawn_particle(pool, slot);
        p.life[slot] = _data->particle_lifetime;
        ++j;
    }
    // Moved on only after the loop, since the writes above use the old counts plus j.
    p.spawn_cursor += scanned;
    p.num_spawned += uint32_t(j);
    p.num_spawned_2 += uint32_t(j);
    return j;
}

void ParticleSystem::process_particle_actions(float dt) {
    if (!pool) return;
    for (ParticleAction* a : _data->actions)
        a->update_particle_pool(pool, dt);
}

// Dead slots go on falling below zero, so a dead slot has to be recognised by life <= 0 and not by
// equality.
void ParticleSystem::update_particles_lifetime(float dt) {
    if (!pool) return;
    for (uint32_t i = 0; i < pool->num_slots; ++i)
        pool->life[i] -= dt;
}

int ParticleSystem::get_num_alive_particles() const {
    if (!pool) return 0;
    int n = 0;
    for (uint32_t i = 0; i < pool->num_slots; ++i)
        if (pool->life[i] > 0.0f) ++n;
    return n;
}

// The order matters: a new particle is already moved, sized and aged by dt in the update that
// creates it, and one that runs out here is free for the emitters of the next update.
int ParticleSystem::_update(float dt) {
    process_particle_emitters(dt);
    process_particle_actions(dt);
    update_particles_lifetime(dt);
    return Node::_update(dt);
}

// Packs the live particles at the front of the vertex pool, so m, not the slot number, is the
// vertex index. The size travels in the w of the position. Alpha comes to life / lifetime: a life
// of 0.5 out of 2 gives 1 - 1.5 / 2 = 0.25, a fade towards death.
void ParticleSystem::vertex_pool_prepare_render() {
    if (!pool || !pool->point_pool) return;
    VertexPool* vp = pool->point_pool;
    const float lifetime = _data->particle_lifetime;
    int m = 0;
    for (uint32_t i = 0; i < pool->num_slots; ++i) {
        const float life = pool->life[i];
        if (life <= 0.0f) continue;
        const vec3& p = pool->positions[i];
        vp->set_vertex_position(uint32_t(m), vec4(p.x, p.y, p.z, pool->sizes[i]));
        vp->set_vertex_color(uint32_t(m), vec4(1.0f, 1.0f, 1.0f, 1.0f - (lifetime - life) / lifetime));
        ++m;
    }
    vp->set_render_start_offset(0);
    // Vertices past m still hold data from earlier draws; this count keeps them from being drawn.
    vp->set_render_num_vertices(m);
}

void ParticleSystem::vertex_pool_render(Renderer* renderer) {
    if (pool && pool->point_pool) pool->point_pool->_render(renderer);
}

int ParticleSystem::_render(Renderer* renderer) {
    vertex_pool_prepare_render();
    vertex_pool_render(renderer);
    return 1;
}

// Terminates while a renderer is at hand, as the destructor can only pass null on to the releases.
int ParticleSystem::_cleanup(Renderer* renderer) {
    terminate(renderer);
    return Object::_cleanup(renderer);
}

void ParticleSystem::set_opengl_2_3_rendering_states(bool state, Node* node) {
    if (pool && pool->point_pool) pool->point_pool->set_opengl_2_3_rendering_states(state, nullptr);
    Object::set_opengl_2_3_rendering_states(state, node);
}

} // namespace ksc
