// Small wire shapes drawn as polylines: a segment, a box, a bone, a ring, a curve over caller values
// and a pyramid. Box, bone, circle and pyramid regenerate their vertices at the build pass after a
// parameter change; their update operations edit the existing vertices at once.
#pragma once

#include "base/ksc_bounding_volume.h"
#include "objects/ksc_polyline.h"
#include "base/ksc_vec.h"

namespace ksc {

class Line : public Polyline {
public:
    Line();
    Line(const vec3& start, const vec3& end);
    ~Line() override;

    int set_start_position(const vec3& p);
    int set_start_position(float x, float y, float z);
    int set_end_position(const vec3& p);
    int set_end_position(float x, float y, float z);
    const vec3& get_start_position() const { return start_position; }
    const vec3& get_end_position() const { return end_position; }
    void set_start_color(const vec4& c);
    void set_start_color(float r, float g, float b, float a);
    void set_end_color(const vec4& c);
    void set_end_color(float r, float g, float b, float a);
    // Moves the drawn end point along the segment; the stored end points stay.
    void set_start_factor(float f);
    void set_end_factor(float f);

private:
    vec3 start_position;
    vec3 end_position;
};

class Box : public Polyline {
public:
    Box();
    ~Box() override;

    int build(Node* node = nullptr) override;
    int _build() override;

    void set_build_params(float width, float height, float depth, float r, float g, float b, float a);
    void update_size(float width, float height, float depth);
    void update_size_from_bv(const BoundingVolume& bv);
    void update_color(float r, float g, float b, float a);

private:
    void _update_geometry();
    void _update_geometry_v2(const vec4& center);

    float width = 10.0f, height = 10.0f, depth = 10.0f;
    vec4 color{0.0f, 0.0f, 0.0f, 1.0f};
    bool rebuild = true;
};

class Bone : public Polyline {
public:
    Bone();
    ~Bone() override;

    int build(Node* node = nullptr) override;
    int _build() override;

    void set_build_params(float radius, unsigned int num_segments, float length, float r, float g, float b,
                          float a);
    void update_color(float r, float g, float b, float a);
    // 0 for a bone built without a tip.
    int update_bone_length(float length);
    unsigned int get_num_segments() const { return num_segments; }

private:
    float radius = 2.0f;
    unsigned int num_segments = 10;
    float length = 10.0f;
    vec4 color{0.0f, 0.0f, 0.0f, 1.0f};
    bool rebuild = true;
};

class Circle : public Polyline {
public:
    Circle();
    ~Circle() override;

    int build(Node* node = nullptr) override;
    int _build() override;

    // plane 0: XZ, 1: XY, 2: YZ.
    void set_params(int plane, float radius, unsigned int num_segments, float r, float g, float b, float a);
    void update_radius(float radius);
    void update_color(float r, float g, float b, float a);
    unsigned int get_num_segments() const { return num_segments; }

private:
    void _update_radius();

    float radius = 10.0f;
    int plane = 0;
    unsigned int num_segments = 10;
    vec4 color{0.0f, 0.0f, 0.0f, 1.0f};
    bool rebuild = true;
};

// A line strip whose vertices follow an array of values the caller keeps.
class Curve : public Polyline {
public:
    Curve();
    ~Curve() override;

    int _cleanup(Renderer* renderer) override;

    int alloc(unsigned int n);
    int free();
    // 0 without values, for an index past them or a null pointer.
    int set_value(unsigned int i, const vec4& v);
    int set_value(unsigned int i, const vec3& v);
    int set_value(unsigned int i, float x, float y, float z, float w);
    int set_value(unsigned int i, float* xyzw);
    unsigned int get_num_points() const;
    // Null, (0, 0, 0, 1) or (0, 0, 0) without values or for an index past them.
    vec4* get_value_vec4_ptr(unsigned int i);
    float* get_value_xyzw_ptr(unsigned int i);
    vec4 get_value_vec4(unsigned int i) const;
    vec3 get_value_vec3(unsigned int i) const;

private:
    unsigned int num_points = 0;
    vec4* values = nullptr;
};

class Pyramid : public Polyline {
public:
    Pyramid();
    ~Pyramid() override;

    int build(Node* node = nullptr) override;
    int _build() override;

    void set_params(float base_size, float length, float r, float g, float b, float a);
    void set_params_v2(float base_size, float length, float base_height, float r, float g, float b, float a);
    void update_length(float length);

private:
    void _update_positions();

    float base_size = 4.0f;
    float length = 10.0f;
    float base_height = 0.0f;
    vec4 color{0.0f, 0.0f, 0.0f, 1.0f};
    bool rebuild = true;
};

} // namespace ksc
