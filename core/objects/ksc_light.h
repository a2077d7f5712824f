// A light source: an index, three colours, a radius and the base names of the uniforms it sets.
#pragma once

#include "objects/ksc_object.h"

namespace ksc {

class Renderer;
struct LightData;

// The position is the object's local position. bind sends the values either to the fixed-function
// light of the same index or, as uniforms "<base name>_<index>", to the program active in the renderer.
class Light : public Object {
public:
    Light();
    ~Light() override;

    LightData* get_light_data();

    void set_index(unsigned int index);
    unsigned int get_index() const;
    void set_ambient(const vec4& c);
    void set_ambient(float r, float g, float b, float a);
    void set_diffuse(const vec4& c);
    void set_diffuse(float r, float g, float b, float a);
    void set_specular(const vec4& c);
    void set_specular(float r, float g, float b, float a);
    const vec4& get_ambient() const;
    const vec4& get_diffuse() const;
    const vec4& get_specular() const;
    void set_radius(float radius);
    float get_radius() const;

    // A copy of the text is kept; null means the value is not sent. Composed names are cut at 127
    // characters.
    void set_position_uniform_name(const char* name);
    void set_radius_uniform_name(const char* name);
    void set_ambient_uniform_name(const char* name);
    void set_diffuse_uniform_name(const char* name);
    void set_specular_uniform_name(const char* name);
    const char* get_position_uniform_name() const;
    const char* get_radius_uniform_name() const;
    const char* get_ambient_uniform_name() const;
    const char* get_diffuse_uniform_name() const;
    const char* get_specular_uniform_name() const;

    // On by default: bind uses the fixed-function light instead of uniforms.
    void enable_fixed_pipeline(bool state);
    bool is_fixed_pipeline_enabled() const;
    void bind(Renderer* renderer);

private:
    LightData* _light_data;
};

} // namespace ksc
