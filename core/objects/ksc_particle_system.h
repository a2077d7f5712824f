// CPU particle systems: a fixed pool of particle slots, emitters that bring dead slots back to life at
// a steady rate, actions applied to every live particle each update, and a point pool that draws the
// live particles as white points fading over their life.
#pragma once

#include "objects/ksc_object.h"
#include "base/ksc_vec.h"

#include <cstdint>

namespace ksc {

class Renderer;
class VertexPool;
class ParticlePool;

enum PARTICLE_EMITTER_TYPE : int {
    PARTICLE_EMITTER_POINT = 0,
};

enum PARTICLE_ACTION_TYPE : int {
    PARTICLE_ACTION_GRAVITY = 0,
    PARTICLE_ACTION_SIZE = 1,
};

// The per-particle arrays, handed out whole; every array has num_slots entries.
class ParticlePool {
public:
    ParticlePool() = default;
    virtual ~ParticlePool();
    ParticlePool(const ParticlePool&) = delete;
    ParticlePool& operator=(const ParticlePool&) = delete;

    // 1 when the arrays and the point pool exist; 0 (and an empty pool) when memory runs out.
    int alloc(unsigned int count);
    int free(Renderer* renderer);

    uint32_t num_slots = 0;
    float lifetime = 1.0f;
    uint32_t* indices = nullptr;
    vec3* positions = nullptr;
    vec3* velocities = nullptr;
    float* life = nullptr;
    float* sizes = nullptr;
    VertexPool* point_pool = nullptr;
    uint32_t spawn_cursor = 0;
    uint32_t num_spawned = 0;
    uint32_t* spawned_indices = nullptr;
    uint32_t num_spawned_2 = 0;
    uint32_t num_extra = 0;
    uint32_t* spawned_indices_2 = nullptr;
    uint32_t* extra_indices = nullptr;
    vec3* extra_vec3_a = nullptr;
    vec3* extra_vec3_b = nullptr;
};

class ParticleEmitter : public Object {
public:
    ParticleEmitter();
    ~ParticleEmitter() override;

    virtual void spawn_particle(ParticlePool* pool, unsigned int slot);
    virtual int get_num_particles_to_spawn(float dt);

    void set_emitter_type(PARTICLE_EMITTER_TYPE type);
    PARTICLE_EMITTER_TYPE get_emitter_type() const;
    void set_particle_rate(float rate);
    float get_particle_rate() const;
    void set_particle_speed(float speed);
    void set_particle_speed_variance(float variance);
    void set_spawn_positions(const vec3& minimum, const vec3& maximum);
    void set_spawn_directions(const vec3& minimum, const vec3& maximum);

private:
    void spawn_particle_point(ParticlePool* pool, unsigned int slot);

    struct ParticleEmitterData;
    ParticleEmitterData* _data;
};

class ParticleAction : public Object {
public:
    ParticleAction();
    ~ParticleAction() override;

    virtual void update_particle(ParticlePool* pool, unsigned int slot, float dt);
    virtual void update_particle_pool(ParticlePool* pool, float dt);

    void set_action_type(PARTICLE_ACTION_TYPE type);
    PARTICLE_ACTION_TYPE get_action_type() const;
    void set_gravity(const vec3& g);
    void set_gravity(float x, float y, float z);
    vec3 get_gravity() const;
    void add_size(float size);
    void update_particle_gravity(ParticlePool* pool, unsigned int slot, float dt);

private:
    void update_particle_pool_gravity(ParticlePool* pool, float dt);
    void update_particle_pool_size(ParticlePool* pool, float dt);

    struct ParticleActionData;
    ParticleActionData* _data;
};

class ParticleSystem : public Object {
public:
    ParticleSystem();
    ~ParticleSystem() override;

    int _cleanup(Renderer* renderer) override;
    int _update(float dt) override;
    int _render(Renderer* renderer) override;
    void set_opengl_2_3_rendering_states(bool state, Node* node = nullptr) override;

    // The first call makes the pool; later calls keep it.
    int initialize(unsigned int count);
    int terminate(Renderer* renderer);
    void set_particle_lifetime(float lifetime);
    float get_particle_lifetime() const;
    ParticlePool* get_particle_pool() const;

    ParticleEmitter* create_emitter();
    ParticleAction* create_action();
    int get_num_emitters() const;
    int get_num_actions() const;
    ParticleEmitter* get_emitter(int id) const;
    ParticleAction* get_action(int id) const;
    ParticleEmitter* get_emitter_by_index(int index) const;
    ParticleAction* get_action_by_index(int index) const;
    int kill_emitter(Renderer* renderer, int id);
    int kill_action(Renderer* renderer, int id);

    // Each does nothing before initialize.
    int process_particle_emitters(float dt);
    int spawn_particles_emitter(ParticleEmitter* emitter, float dt);
    void process_particle_actions(float dt);
    void update_particles_lifetime(float dt);
    int get_num_alive_particles() const;
    void vertex_pool_prepare_render();
    void vertex_pool_render(Renderer* renderer);

private:
    struct ParticleSystemData;
    ParticleSystemData* _data;
    ParticlePool* pool;
};

} // namespace ksc
