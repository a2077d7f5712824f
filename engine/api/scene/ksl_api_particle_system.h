// Particle-system calls of the scripting API. The calls that take no window id (their unnamed first
// parameter is not read) work in window 0. A system id must name a particle system of the window;
// emitters and actions are found through the window's particle systems that own them. Each call
// returns 1, or 0 with nothing changed when the window, the system, the emitter or the action is
// missing.
#pragma once

#include "api/ksl_api_frame.h"

// A pool of `count` particles (up to the mesh vertex limit, refused with a line), each living
// `lifetime` seconds from its spawn; 0 only without an engine core; a missing window leaves the system in the
// scene but in no window.
KSL_API_C int ksl_ps_create(int window_id, int* id, unsigned count, float lifetime);
// A point emitter of the system, spawning at the emitter's position: answers its id. It starts at 50
// particles a second with speed 2 (give or take 1), offsets drawn in -0.5..0.5 and directions in -1..1
// per axis.
KSL_API_C int ksl_ps_create_emitter_point(int, int id, int* emitter_id);
// A gravity action of the system (default gravity 0, -9.81, 0): answers its id.
KSL_API_C int ksl_ps_create_action_gravity(int, int id, int* action_id);
// A size action of the system, sizing particles along their life by its size keys: answers its id.
KSL_API_C int ksl_ps_create_action_size(int, int id, int* action_id);
// One step of dt seconds: emitters, actions, life, then the system's own update.
KSL_API_C int ksl_ps_process_particles(int, int id, float dt);
// Lets the system's emitters spawn the particles due over dt seconds.
KSL_API_C int ksl_ps_process_particle_emitters(int, int id, float dt);
// Runs the system's actions on its live particles for dt seconds: gravity adds its acceleration
// times dt to each particle's velocity, then moves the particle by its velocity times dt (particles
// move only while a gravity action runs); size sets each particle's size from its remaining life.
KSL_API_C int ksl_ps_process_particle_actions(int, int id, float dt);
// Ages the system's particles by dt seconds; those past their lifetime die.
KSL_API_C int ksl_ps_update_particles_lifetime(int, int id, float dt);
// Draws the system's live particles in window 0.
KSL_API_C int ksl_ps_render_particles(int, int id);
// The number of the system's live particles.
KSL_API_C int ksl_ps_get_num_alive_particles(int, int id, unsigned* count);
// The emitter's rate in particles per second (the fractions of a step carry over to the next) and
// the speed, in scene units per second, it gives them: a new particle's velocity is its drawn
// direction times that speed, give or take up to 1 (the speed's default spread).
KSL_API_C int ksl_ps_emitter_set_particle_rate_and_speed(int window_id, int emitter_id, float rate,
                                                         float speed);
// New particles take a direction drawn per axis between minimum and maximum; it is not made unit
// length, so its length scales the emitter's speed.
KSL_API_C int ksl_ps_emitter_set_spawn_directions(int window_id, int emitter_id, float* minimum,
                                                  float* maximum);
// New particles start at the emitter's position plus an offset drawn per axis between minimum and
// maximum.
KSL_API_C int ksl_ps_emitter_set_spawn_positions(int window_id, int emitter_id, float* minimum,
                                                 float* maximum);
// The acceleration a gravity action gives the particles, in scene units per second per second.
KSL_API_C int ksl_ps_action_set_gravity(int window_id, int action_id, float* gravity);
// Adds a size key to a size action: the first key is the size at death, the last the size at birth,
// the others spread between.
KSL_API_C int ksl_ps_action_add_size(int window_id, int action_id, float size);
