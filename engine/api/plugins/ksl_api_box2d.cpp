/*
 * Exposes the 2D physics plug-in as plain functions that return integers. Calls that yield an id
 * or a count share the create helper, which checks the output pointer, acquires the plug-in, runs
 * the operation and stores its result. Stopping and applying a transform only peek, so they do
 * nothing when no plug-in is loaded.
 */
#include "api/plugins/ksl_api_box2d.h"

#include "ksl_engine_services.h"

#include "api/plugins/iface/ksc_box2d_plugin.h"

// These three macros are the input of the include that follows and must be set before it.
#define KSL_PLUGIN_FAMILY box2d
#define KSL_PLUGIN_INTERFACE ksc::Box2DPlugin
#define KSC_PLUGIN_TABLE "api/plugins/iface/ksc_box2d_plugin.inc"
#include "api/common/ksl_api_plugin_define.inc"

namespace {

ksc::Box2DPlugin* acquired() {
    return ksl::api::plugin_as<ksc::Box2DPlugin>(ksl_box2d_get_plugin());
}

ksc::Box2DPlugin* peeked() {
    return ksl::api::plugin_as<ksc::Box2DPlugin>(ksl_box2d_peek_plugin());
}

// A creator: nothing is made for a null out-parameter; else the operation's id goes through it.
template <class Make> int create(int* out, Make&& make) {
    // Tested before acquiring, so a null pointer neither loads the plug-in nor creates an object
    // whose id would be lost. The result 1 means that the operation ran; whether it succeeded
    // shows only in the stored value.
    if (!out) return 0;
    ksc::Box2DPlugin* plugin = acquired();
    if (!plugin) return 0;
    *out = make(plugin);
    return 1;
}

} // namespace

int ksl_box2d_load_plugin() {
    return ksl_box2d_get_plugin() ? 1 : 0;
}

// Any non-zero result of the plug-in becomes 1, so a returned 5 is reported as 1.
int ksl_box2d_start() {
    ksc::Box2DPlugin* plugin = acquired();
    return plugin && plugin->start() ? 1 : 0;
}

int ksl_box2d_stop() {
    ksc::Box2DPlugin* plugin = peeked();
    return plugin && plugin->stop() ? 1 : 0;
}

int ksl_box2d_world_init(int* world) {
    return create(world, [](ksc::Box2DPlugin* p) {
        // The settings are a local with default values, and the pointer to them is valid only
        // during this call.
        ksc::box2d_world_conf conf;
        return p->world_init(&conf);
    });
}

// The lambda may capture the arguments by reference because create runs it before returning.
int ksl_box2d_world_create_actor(int world, int* actor, float x, float y, const char* text) {
    return create(actor, [&](ksc::Box2DPlugin* p) { return p->world_create_actor(world, x, y, text); });
}

int ksl_box2d_world_create_actor_box(int world, int* actor, float a, float b, float c, float d,
                                     const char* text, float e, float f, float g) {
    return create(actor, [&](ksc::Box2DPlugin* p) {
        return p->world_create_actor_box(world, a, b, c, d, text, e, f, g);
    });
}

// Takes one float fewer before the text than the box does; the letters skip d so that e, f and g
// keep their place after it.
int ksl_box2d_world_create_actor_circle(int world, int* actor, float a, float b, float c, const char* text,
                                        float e, float f, float g) {
    return create(actor, [&](ksc::Box2DPlugin* p) {
        return p->world_create_actor_circle(world, a, b, c, text, e, f, g);
    });
}

int ksl_box2d_world_create_actor_triangle(int world, int* actor, float x, float y, float* p0, float* p1,
                                          float* p2, const char* text, float e, float f, float g) {
    return create(actor, [&](ksc::Box2DPlugin* p) {
        return p->world_create_actor_triangle(world, x, y, p0, p1, p2, text, e, f, g);
    });
}

int ksl_box2d_world_create_actor_quad(int world, int* actor, float x, float y, float* p0, float* p1,
                                      float* p2, float* p3, const char* text, float e, float f, float g) {
    return create(actor, [&](ksc::Box2DPlugin* p) {
        return p->world_create_actor_quad(world, x, y, p0, p1, p2, p3, text, e, f, g);
    });
}

// The object is looked up in window 0, and the plug-in's own result is returned, not reduced to 0
// or 1.
int ksl_box2d_actor_apply_transform(int actor, int object) {
    ksc::Box2DPlugin* plugin = peeked();
    if (!plugin) return 0;
    return plugin->actor_apply_transform(actor,
                                         ksl::KernelServices::get()->fetch_win3d_KSC_object(0, object));
}

// Creates nothing but uses the helper for its checks: count is required, while point goes to the
// plug-in untested.
int ksl_box2d_actor_read_contacts(int actor, int* count, float* point) {
    return create(count, [&](ksc::Box2DPlugin* p) { return p->actor_read_contacts(actor, point); });
}

int ksl_box2d_world_create_joint_distance(int world, int* joint, int actor_a, int actor_b, float* anchor_a,
                                          float* anchor_b) {
    return create(joint, [&](ksc::Box2DPlugin* p) {
        return p->world_create_joint_distance(world, actor_a, actor_b, anchor_a, anchor_b);
    });
}
