// The line drawable: an object whose position-and-colour vertices live in a reference-counted store
// that several polylines may draw, with one line primitive over a draw range of the vertices, and a
// wide-line builder that lays points out as a line strip with adjacency for a geometry stage.
#pragma once

#include "geometry/ksc_geometry_core.h"
#include "objects/ksc_object.h"
#include "gpu/ksc_renderer_types.h"
#include "base/ksc_vec.h"

namespace ksc {

class Renderer;

// Line primitive of a polyline; any other value draws separate lines.
enum LINE_RENDER_MODE : int {
    LINE_RENDER_MODE_LINES = 0,
    LINE_RENDER_MODE_LINE_STRIP = 1,
    LINE_RENDER_MODE_LINE_LOOP = 2,
    LINE_RENDER_MODE_LINES_ADJACENCY = 3,
    LINE_RENDER_MODE_LINE_STRIP_ADJACENCY = 4,
};

// The primitive a line render mode draws with.
PRIMITIVE_TYPE line_render_mode_to_primitive(LINE_RENDER_MODE mode);

// Store of polylines: four standard attribute arrays of one vec4 per vertex, drawn as a line strip
// until the polyline chooses otherwise.
class PolylineData : public GeometryCore {
public:
    PolylineData();
    ~PolylineData() override;
};

class Polyline : public Object {
public:
    struct PolylineWidelineData {
        float line_width = 1.0f;
        vec4* points = nullptr; // capacity + 2 entries once wideline_initialize ran
        int num_emitted = 0;
        int num_points = 0;
        int capacity = 0; // points the store has room for
    };

    Polyline();
    // Lets go of a store that the node life cycle did not release (GPU buffers are released only
    // through _cleanup with a renderer).
    ~Polyline() override;

    // ---- Node and object overrides ----
    int _cleanup(Renderer* renderer) override;
    int _build() override;
    int _render(Renderer* renderer) override;
    int get_renderer_id() const override;
    void render_geometry(Renderer* renderer) override;
    void render_geometry_prepare(Renderer* renderer) override;
    void render_geometry_draw(Renderer* renderer) override;
    void render_geometry_finish(Renderer* renderer) override;
    void set_tessellation_state(bool state, Node* node = nullptr) override;
    int get_num_vertices(Node* node = nullptr) override;
    void set_vertices_color(const vec4& color, Node* node = nullptr) override;
    void set_vertices_color(float r, float g, float b, float a, Node* node = nullptr) override;

    // ---- The store ----
    int init_polyline_data(Renderer* renderer);
    // Lets go of the current store (the last holder frees it, its GPU buffers through the renderer
    // when one is given) and takes one reference on `data` (may be null).
    int _set_polyline_data(Renderer* renderer, PolylineData* data);
    int share_polyline_data(Renderer* renderer, Polyline* other);
    int cleanup_polyline_data(Renderer* renderer);
    GeometryCore* get_polyline_data() const;
    int free_polyline_data();
    int alloc_vertex_data(unsigned int n);

    // ---- Set-up: 0 when the store could not allocate ----
    int initialize(unsigned int n, LINE_RENDER_MODE mode);
    int initialize_v2(unsigned int n, PRIMITIVE_TYPE type);

    // ---- Vertices (an index past the vertices changes nothing) ----
    vec4 get_vertex_position(unsigned int i); // w is always 1
    int set_vertex_position(unsigned int i, const vec4& p);
    int set_vertex_position(unsigned int i, const vec3& p);
    int set_vertex_position(unsigned int i, float x, float y, float z);
    int set_vertex_position(unsigned int i, float x, float y, float z, float w);
    // `count` packed vec4 from `src`, written from vertex `first`, cut at the last vertex.
    int set_vertices_position(float* src, unsigned int first, unsigned int count);
    vec4 get_vertex_color(unsigned int i);
    int set_vertex_color(unsigned int i, const vec4& c);
    int set_vertices_color(float* src, unsigned int first, unsigned int count);

    // ---- Draw range, kept inside the vertices ----
    void set_vertex_start_offset(int first);
    int get_vertex_start_offset() const;
    // `end` vertices are left out at the end of the store.
    void set_vertex_end_offset(int end);
    int get_vertex_end_offset() const;

    // ---- The GPU vertex buffer ----
    void* map_vertex_buffer(Renderer* renderer);
    int unmap_vertex_buffer(Renderer* renderer);
    void* get_mapped_vertex_buffer() const;

    // ---- Wide lines ----
    int wideline_initialize(Renderer* renderer, unsigned int n, float width);
    void wideline_set_line_width(Renderer* renderer, float width);
    float wideline_get_line_width() const;
    int wideline_reset_points();
    // The vertex index p received; -1 before wideline_initialize, for the first point and once the
    // n points of wideline_initialize are used.
    int wideline_add_point(const vec4& p, const vec4& color);
    int wideline_set_point_attribs(unsigned int i, const vec4& p, const vec4& color);

private:
    void _write_vertex(unsigned int i, const vec4& p, const vec4& color);

    PolylineData* polyline_data;
    PolylineWidelineData* wideline_data;
};

} // namespace ksc
