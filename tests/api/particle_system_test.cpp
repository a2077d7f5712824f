// kz_ps on a real window: spawning by rate over many small steps, a pool that fills and stays full
// while its particles live, emitters and actions reached through their system only, drawing, and
// the listing up to its end marker.
#include <gtest/gtest.h>

#include "api_harness.h"
#include "module_listing.h"

#include "api/scene/ksl_api_particle_system.h"

#include <string>
#include <vector>

namespace {

class ParticleSystemApiTest : public kstest::ApiTest {};

TEST_F(ParticleSystemApiTest, ListingStopsAtItsMarker) {
    const std::vector<std::string> names = kstest::module_listing(log, "ps");
    ASSERT_EQ(11u, names.size());
    EXPECT_EQ("kz_ps.action_set_gravity", names.front());
    EXPECT_EQ("kz_ps.update_particles_lifetime", names.back());
    EXPECT_EQ(1, integer_of("return kz_ps.emitter_set_spawn_positions and 1 or 0"));
}

TEST_F(ParticleSystemApiTest, RateFiftyOverAHundredStepsOfOneHundredth) {
    ASSERT_TRUE(run("P = kz_ps.create(200, 100)\nE = kz_ps.create_emitter_point(P)\n"
                    "kz_ps.emitter_set_particle_rate_and_speed(E, 50, 1)"))
        << error;
    EXPECT_EQ(0, integer_of("return kz_ps.get_num_alive_particles(P)"));
    const std::vector<double> counts =
        numbers_of("local a = {}\nfor i = 1, 100 do\n"
                   "  kz_ps.process_particles(P, 0.01)\n"
                   "  if i <= 4 then a[#a + 1] = kz_ps.get_num_alive_particles(P) end\n"
                   "end\na[#a + 1] = kz_ps.get_num_alive_particles(P)\n"
                   "return table.unpack(a)");
    ASSERT_EQ(5u, counts.size());
    EXPECT_EQ(50, counts[4]);
    EXPECT_LE(counts[3] - counts[0], 2) << "about one every other step";
}

TEST_F(ParticleSystemApiTest, FullPoolStaysFullWhileItsParticlesLive) {
    ASSERT_TRUE(run("P = kz_ps.create(10, 100)\nE = kz_ps.create_emitter_point(P)\n"
                    "kz_ps.emitter_set_particle_rate_and_speed(E, 1000, 1)\n"
                    "G = kz_ps.create_action_gravity(P)\nkz_ps.action_set_gravity(G, 0, -1, 0)\n"
                    "S = kz_ps.create_action_size(P)\nkz_ps.action_add_size(S, 4)"))
        << error;
    EXPECT_EQ(10, integer_of("kz_ps.process_particles(P, 1)\nreturn kz_ps.get_num_alive_particles(P)"));
    EXPECT_EQ(10, integer_of("kz_ps.process_particles(P, 1)\nreturn kz_ps.get_num_alive_particles(P)"));
    // Ids of other kinds are no emitters or actions.
    ASSERT_TRUE(run("C = kz_camera.create_persp(60, 1, 1, 10)")) << error;
    const int camera = static_cast<int>(integer_of("return C"));
    float v[3] = {1, 2, 3};
    EXPECT_EQ(0, ksl_ps_emitter_set_spawn_positions(0, camera, v, v));
    EXPECT_EQ(0, ksl_ps_action_set_gravity(0, static_cast<int>(integer_of("return E")), v));
    EXPECT_EQ(1, ksl_ps_action_set_gravity(0, static_cast<int>(integer_of("return G")), v));
    EXPECT_EQ(0, ksl_ps_create_emitter_point(0, camera, nullptr));
    EXPECT_EQ(1, ksl_ps_render_particles(0, static_cast<int>(integer_of("return P"))));
    // A pool above the limit is refused with a line, and so is a count no unsigned holds.
    EXPECT_EQ(0, integer_of("return kz_ps.create(4294967295, 1)"));
    EXPECT_TRUE(log.contains("ps create"));
    EXPECT_EQ(0, integer_of("return kz_ps.create(-1, 1)"));
    EXPECT_TRUE(log.contains("create: argument 1 (-1) lies outside 0 to 4294967295"));
}

} // namespace
