/*
 * Holds a light's colours, radius and uniform names, and sends them to the renderer when bound.
 * Binding takes one of two paths: the fixed pipeline gets the three colours under the light's
 * index, while a shader program gets uniforms whose names end in that index. Setters only store,
 * so a change reaches the GPU at the next bind.
 */
#include "objects/ksc_light.h"

#include "gpu/ksc_renderer.h"

#include <cstdio>
#include <string>

namespace ksc {

// A name is either set or absent; absent means the value is not sent.
struct OptionalName {
    std::string text;
    bool set = true;

    explicit OptionalName(const char* t) : text(t) {}
    void assign(const char* t) {
        // A std::string must not be built from a null pointer, so absence lives in the flag and
        // the text is merely emptied.
        set = (t != nullptr);
        text = t ? t : "";
    }
    // The pointer belongs to the stored string and may dangle once the name is assigned again or
    // the light is deleted.
    const char* get() const { return set ? text.c_str() : nullptr; }
};

struct LightData {
    unsigned int index = 0;
    float radius = 10000.0f;
    OptionalName position_uniform_name{"ksc_light_position"};
    OptionalName radius_uniform_name{"ksc_light_radius"};
    vec4 ambient{0.2f, 0.2f, 0.2f, 1.0f};
    OptionalName ambient_uniform_name{"ksc_light_ambient"};
    vec4 diffuse{1.0f, 1.0f, 0.8f, 1.0f};
    OptionalName diffuse_uniform_name{"ksc_light_diffuse"};
    vec4 specular{0.6f, 0.6f, 0.6f, 1.0f};
    OptionalName specular_uniform_name{"ksc_light_specular"};
    bool fixed_pipeline = true;
};

Light::Light() : _light_data(new LightData) {
    set_type(NODE_TYPE_LIGHT);
}

Light::~Light() {
    delete _light_data;
}

LightData* Light::get_light_data() {
    // The light keeps ownership and deletes this block in its destructor, so callers must neither
    // free it nor hold it longer than the light.
    return _light_data;
}

void Light::set_index(unsigned int index) {
    _light_data->index = index;
}
unsigned int Light::get_index() const {
    return _light_data->index;
}
void Light::set_ambient(const vec4& c) {
    _light_data->ambient = c;
}
void Light::set_ambient(float r, float g, float b, float a) {
    _light_data->ambient.set(r, g, b, a);
}
void Light::set_diffuse(const vec4& c) {
    _light_data->diffuse = c;
}
void Light::set_diffuse(float r, float g, float b, float a) {
    _light_data->diffuse.set(r, g, b, a);
}
void Light::set_specular(const vec4& c) {
    _light_data->specular = c;
}
void Light::set_specular(float r, float g, float b, float a) {
    _light_data->specular.set(r, g, b, a);
}
const vec4& Light::get_ambient() const {
    return _light_data->ambient;
}
const vec4& Light::get_diffuse() const {
    return _light_data->diffuse;
}
const vec4& Light::get_specular() const {
    return _light_data->specular;
}
void Light::set_radius(float radius) {
    // Reaches shader programs only; the fixed-pipeline path of the bind does not send it.
    _light_data->radius = radius;
}
float Light::get_radius() const {
    return _light_data->radius;
}

void Light::set_position_uniform_name(const char* name) {
    _light_data->position_uniform_name.assign(name);
}
void Light::set_radius_uniform_name(const char* name) {
    _light_data->radius_uniform_name.assign(name);
}
void Light::set_ambient_uniform_name(const char* name) {
    _light_data->ambient_uniform_name.assign(name);
}
void Light::set_diffuse_uniform_name(const char* name) {
    _light_data->diffuse_uniform_name.assign(name);
}
void Light::set_specular_uniform_name(const char* name) {
    _light_data->specular_uniform_name.assign(name);
}
const char* Light::get_position_uniform_name() const {
    return _light_data->position_uniform_name.get();
}
const char* Light::get_radius_uniform_name() const {
    return _light_data->radius_uniform_name.get();
}
const char* Light::get_ambient_uniform_name() const {
    return _light_data->ambient_uniform_name.get();
}
const char* Light::get_diffuse_uniform_name() const {
    return _light_data->diffuse_uniform_name.get();
}
const char* Light::get_specular_uniform_name() const {
    return _light_data->specular_uniform_name.get();
}

void Light::enable_fixed_pipeline(bool state) {
    _light_data->fixed_pipeline = state;
}
bool Light::is_fixed_pipeline_enabled() const {
    return _light_data->fixed_pipeline;
}

void Light::bind(Renderer* renderer) {
    if (!renderer) return;
    LightData& d = *_light_data;
    // This path passes neither position nor radius and needs no active program, so it returns
    // before looking for one.
    if (d.fixed_pipeline) {
        renderer->light_set_colors(d.index, d.ambient, d.diffuse, d.specular);
        return;
    }
    GpuProgramData* program = renderer->gpu_program_get_active_program();
    if (!program) return;
    // One buffer serves every name, so each composed name has to be used before the next is
    // composed.
    char name[128];
    auto compose = [&](const OptionalName& base) {
        if (!base.set) return false;
        // A base of ksc_light_radius with index 2 becomes ksc_light_radius_2, which lets several
        // lights feed one program. Names longer than 127 characters are cut to fit the buffer.
        snprintf(name, sizeof(name), "%s_%u", base.text.c_str(), d.index);
        return true;
    };
    auto send4 = [&](const OptionalName& base, const vec4& v) {
        // An absent name makes compose return false without touching the buffer, so the check also
        // prevents sending this value under the previous uniform's name.
        if (compose(base)) renderer->gpu_program_set_uniform_4f(program, name, v.x, v.y, v.z, v.w);
    };
    // The position is the node's own, read at each bind, so a moved light must be bound again for
    // the program to see it.
    send4(d.position_uniform_name, get_position());
    if (compose(d.radius_uniform_name)) renderer->gpu_program_set_uniform_1f(program, name, d.radius);
    send4(d.ambient_uniform_name, d.ambient);
    send4(d.diffuse_uniform_name, d.diffuse);
    send4(d.specular_uniform_name, d.specular);
}

} // namespace ksc
