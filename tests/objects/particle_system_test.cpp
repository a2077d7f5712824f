// Particle systems on the CPU side: spawn rates, the shared slot scan, actions, lifetimes and the
// points handed to the point pool.
#include <gtest/gtest.h>

#include "objects/ksc_particle_system.h"
#include "objects/ksc_vertex_pool.h"

namespace {

// Runs `steps` updates of dt and answers the particles spawned.
int run(ksc::ParticleSystem& s, int steps, float dt) {
    // Adds up what the emitters report, not what is still alive.
    int spawned = 0;
    for (int i = 0; i < steps; ++i) {
        // Each step spawns, then applies the actions, then ages, so a new particle is already
        // moved and aged in the step that creates it.
        spawned += s.process_particle_emitters(dt);
        s.process_particle_actions(dt);
        s.update_particles_lifetime(dt);
    }
    return spawned;
}

} // namespace

TEST(ParticleSystem, RateFiftyOverOneSecond) {
    ksc::ParticleSystem s;
    ASSERT_EQ(1, s.initialize(100));
    // Longer than the simulated second, so nothing dies and the alive count equals the spawn
    // count.
    s.set_particle_lifetime(5.0f);
    s.create_emitter();
    // An emitter's default rate is 50 per second: 100 steps of 0.01 s make 50 particles, although
    // a single step asks for just half a particle.
    EXPECT_EQ(50, run(s, 100, 0.01f));
    EXPECT_EQ(50, s.get_num_alive_particles());
    EXPECT_TRUE(s.is_type_of(ksc::NODE_TYPE_PARTICLE_SYSTEM));
}

TEST(ParticleSystem, RemainderCarriesOver) {
    ksc::ParticleEmitter e;
    EXPECT_EQ(0, e.get_num_particles_to_spawn(0.016f)); // 0.8 carried
    EXPECT_EQ(1, e.get_num_particles_to_spawn(0.016f)); // 1.6: one now, 0.6 carried
    // Changing the rate keeps the fraction already carried: 16.5 + 0.6 = 17.1, so 17 come out.
    e.set_particle_rate(1000.0f);
    EXPECT_EQ(17, e.get_num_particles_to_spawn(0.0165f)); // 16.5 + 0.6
}

TEST(ParticleSystem, FullPoolStopsAndDropsTheRest) {
    ksc::ParticleSystem s;
    ASSERT_EQ(1, s.initialize(10));
    // Long enough that no slot comes free during the test.
    s.set_particle_lifetime(100.0f);
    s.create_emitter()->set_particle_rate(1000.0f);
    EXPECT_EQ(10, run(s, 1, 0.1f)); // 100 asked, 10 slots
    EXPECT_EQ(10, s.get_num_alive_particles());
    // The pool is still full, so the particles that found no slot earlier do not turn up later.
    EXPECT_EQ(0, run(s, 5, 0.1f));
    EXPECT_EQ(10, s.get_num_alive_particles());
    EXPECT_EQ(10u, s.get_particle_pool()->num_slots);

    // A second initialize keeps the pool.
    EXPECT_EQ(1, s.initialize(200));
    EXPECT_EQ(10u, s.get_particle_pool()->num_slots);
}

TEST(ParticleSystem, EmittersShareOneScan) {
    ksc::ParticleSystem s;
    ASSERT_EQ(1, s.initialize(10));
    s.create_emitter()->set_particle_rate(30.0f);
    s.create_emitter()->set_particle_rate(20.0f);
    // 30 * 0.1 = 3 from the first emitter and 2 from the second.
    EXPECT_EQ(5, s.process_particle_emitters(0.1f));
    const ksc::ParticlePool* p = s.get_particle_pool();
    EXPECT_EQ(5u, p->num_spawned);
    // The cursor runs on from one emitter to the next: the second starts at slot 3, where the
    // first stopped, so no slot is handed out twice.
    EXPECT_EQ(5u, p->spawn_cursor);
    for (uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(i, p->spawned_indices[i]);
        EXPECT_EQ(i, p->spawned_indices_2[i]);
    }
}

TEST(ParticleSystem, ListsAndLookups) {
    ksc::ParticleSystem s;
    ksc::ParticleEmitter* e = s.create_emitter();
    ksc::ParticleAction* a = s.create_action();
    EXPECT_EQ(e, s.get_emitter(e->getid()));
    EXPECT_EQ(a, s.get_action_by_index(0));
    EXPECT_EQ(nullptr, s.get_emitter_by_index(-1));
    // An emitter's id finds no action, and below an action's id removes no emitter.
    EXPECT_EQ(nullptr, s.get_action(e->getid()));
    EXPECT_EQ(0, s.kill_emitter(nullptr, a->getid()));
    EXPECT_EQ(1, s.kill_emitter(nullptr, e->getid()));
    EXPECT_EQ(0, s.get_num_emitters());
    EXPECT_EQ(1, s.get_num_actions());
    // Nothing before initialize.
    EXPECT_EQ(0, s.process_particle_emitters(1.0f));
    EXPECT_EQ(0, s.get_num_alive_particles());
    // Must simply return when there is no pool to read from.
    s.vertex_pool_prepare_render();
    EXPECT_EQ(nullptr, s.get_particle_pool());
}

TEST(ParticleSystem, GravityAndSizeActions) {
    ksc::ParticleSystem s;
    ASSERT_EQ(1, s.initialize(4));
    s.set_particle_lifetime(2.0f);
    ksc::ParticleEmitter* e = s.create_emitter();
    e->set_particle_rate(10.0f);
    // Speed, variance and spawn area are all zero, so gravity alone moves the particle.
    e->set_particle_speed(0.0f);
    e->set_particle_speed_variance(0.0f);
    e->set_spawn_positions(ksc::vec3(0, 0, 0), ksc::vec3(0, 0, 0));
    ksc::ParticleAction* gravity = s.create_action();
    ksc::ParticleAction* size = s.create_action();
    // The other action keeps its default type, which is gravity.
    size->set_action_type(ksc::PARTICLE_ACTION_SIZE);
    size->add_size(4.0f);
    size->add_size(1.0f);

    EXPECT_EQ(1, s.process_particle_emitters(0.1f));
    s.process_particle_actions(0.1f);
    const ksc::ParticlePool* p = s.get_particle_pool();
    EXPECT_NEAR(-0.981f, p->velocities[0].y, 1e-5f);
    // Velocity is updated first and the position then uses the new value: -9.81 * 0.1 = -0.981,
    // and -0.981 * 0.1 = -0.0981.
    EXPECT_NEAR(-0.0981f, p->positions[0].y, 1e-6f);
    EXPECT_FLOAT_EQ(1.0f, p->sizes[0]); // the last key at birth
    s.get_particle_pool()->life[0] = 0.01f;
    // A step of 0 recomputes the size without ageing. Life over lifetime is 0.01 / 2 = 0.005, and
    // 4 + 0.005 * (1 - 4) = 3.985.
    size->update_particle_pool(s.get_particle_pool(), 0.0f);
    EXPECT_NEAR(3.985f, p->sizes[0], 1e-3f); // close to the first key at death

    // Shortening the lifetime puts live particles past the keys: they take size 100.
    s.set_particle_lifetime(0.5f);
    // 1.5 / 0.5 = 3 lies past the two keys, whereas 0.7 / 0.5 = 1.4 below still gives the last
    // key's size.
    s.get_particle_pool()->life[0] = 1.5f;
    size->update_particle_pool(s.get_particle_pool(), 0.0f);
    EXPECT_FLOAT_EQ(100.0f, p->sizes[0]);
    s.get_particle_pool()->life[0] = 0.7f;
    size->update_particle_pool(s.get_particle_pool(), 0.0f);
    EXPECT_FLOAT_EQ(1.0f, p->sizes[0]);
    EXPECT_FLOAT_EQ(-9.81f, gravity->get_gravity().y);
}

TEST(ParticleSystem, LivePointsFadeIntoThePool) {
    ksc::ParticleSystem s;
    ASSERT_EQ(1, s.initialize(5));
    s.set_particle_lifetime(2.0f);
    ksc::ParticlePool* p = s.get_particle_pool();
    // Slots 1 and 3 live and the rest keep a life of 0. The live ones are packed into vertices 0
    // and 1, so slot 3 is read back at vertex 1.
    p->life[1] = 2.0f;
    p->life[3] = 1.0f;
    p->positions[3] = ksc::vec3(1, 2, 3);
    s.vertex_pool_prepare_render();
    ksc::VertexPool* vp = p->point_pool;
    EXPECT_EQ(2, vp->get_vertex_pool_data()->get_draw_count());
    EXPECT_FLOAT_EQ(1.0f, vp->get_vertex_color(0).w);
    // Alpha is life over lifetime: 1 / 2 = 0.5.
    EXPECT_FLOAT_EQ(0.5f, vp->get_vertex_color(1).w);
    EXPECT_FLOAT_EQ(3.0f, vp->get_vertex_position(1).z);

    // A lifetime of 0 spawns slots that are never alive.
    ksc::ParticleSystem zero;
    ASSERT_EQ(1, zero.initialize(5));
    zero.set_particle_lifetime(0.0f);
    zero.create_emitter()->set_particle_rate(100.0f);
    // Spawning still counts the 5 slots it filled, but their life starts at 0.
    EXPECT_EQ(5, zero.process_particle_emitters(0.05f));
    EXPECT_EQ(0, zero.get_num_alive_particles());
}
