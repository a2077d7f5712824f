// Geometry stores, shared geometry buffers and GPU buffers on a real Mesa context: uploads, partial
// updates, layouts, draws read back as pixels, refused ranges, the owner-thread rule, storage and
// uniform buffers.
#include <gtest/gtest.h>

#include "kstest_log.h"
#include "gl_test_window.h"
#include "gl_window_on_thread.h"
#include "geometry/ksc_geometry_core.h"
#include "gpu/ksc_gpu_buffer.h"
#include "gpu/ksc_gpu_program.h"
#include "geometry/ksc_mega_geometry.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_buffers.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_data.h"
#include "geometry/ksc_vertex.h"
#include "geometry/ksc_vertex_attrib_array.h"
#include "meshes/ksc_mesh.h"
#include "objects/ksc_vertex_buffer.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_contexts.h"

#include <GL/glext.h>
#include <GL/glx.h>

#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using ksc::GeometryDrawHold;
using kstest::GLTestWindow;
using kstest::GLWindowOptions;
using kstest::WindowOnThread;

GLWindowOptions gl_version(int major, int minor) {
    GLWindowOptions o;
    o.gl_major = major;
    o.gl_minor = minor;
    return o;
}

struct Rgba {
    int r, g, b, a;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

const Rgba BLACK{0, 0, 0, 255};
const Rgba RED{255, 0, 0, 255};
const Rgba GREEN{0, 255, 0, 255};
const Rgba BLUE{0, 0, 255, 255};

// Window pixel of a point in normalised device coordinates of the 64 x 48 test window.
Rgba pixel_at(GLTestWindow& w, float x, float y) {
    unsigned char px[4] = {};
    const int ix = int((x + 1.0f) * 0.5f * 64.0f);
    const int iy = int((y + 1.0f) * 0.5f * 48.0f);
    EXPECT_EQ(w.renderer()->get_color_buffer_v2(px, ix, iy, 1, 1), 1);
    return Rgba{px[0], px[1], px[2], px[3]};
}

void clear(GLTestWindow& w) {
    w.renderer()->set_viewport(nullptr, 0, 0, 64, 48);
    w.renderer()->clear_color_buffer(0, 0, 0, 1);
    w.renderer()->clear_depth_buffer(1.0f);
}

// The square (x0, y0) to (x1, y1) as 4 interleaved vertices and 2 triangles: face 0 is the lower
// right half (0, 1, 2), face 1 the upper left half (0, 2, 3).
void make_quad(ksc::GeometryCore& g, float x0, float y0, float x1, float y1, const ksc::vec4& colour,
               bool wide = false) {
    ksc::GeometryCoreAllocParams p;
    p.num_vertices = 4;
    p.force_face_u32 = wide;
    p.use_vertex_particles = false;
    g.set_alloc_params(p);
    ASSERT_EQ(g.alloc_vertex_data(), 1);
    const float xy[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (uint32_t i = 0; i < 4; ++i) {
        g.set_position(i, ksc::vec3(xy[i][0], xy[i][1], 0));
        g.set_color(i, colour);
    }
    ASSERT_EQ(g.alloc_face_data(2, false), 1);
    g.set_face_indices(0, 0, 1, 2);
    g.set_face_indices(1, 0, 2, 3);
}

// Upload, update, bind, draw, unbind: the order a drawable follows each frame.
void draw_store(ksc::Renderer* r, ksc::GeometryCore& g) {
    r->vertex_buffer_gcore_upload(nullptr, &g);
    EXPECT_EQ(r->vertex_buffer_gcore_update(&g), 1);
    EXPECT_EQ(r->vertex_buffer_gcore_bind(&g), 1);
    r->vertex_buffer_gcore_draw(&g);
    EXPECT_EQ(r->vertex_buffer_gcore_unbind(&g), 1);
}

// Vertex bytes as the GPU holds them.
std::vector<unsigned char> read_vertex_buffer(ksc::Renderer* r, ksc::GeometryCore& g) {
    std::vector<unsigned char> bytes(g.vb()->size);
    r->gpu_buffer_bind(g.vb());
    EXPECT_EQ(r->gpu_buffer_sub_data_read(g.vb(), 0, g.vb()->size, bytes.data()), 1);
    r->gpu_buffer_unbind(g.vb());
    return bytes;
}

// A program feeding position and colour through the built-in generic attribute names.
const char COLOUR_PROGRAM[] = "[Vertex_Shader]\n#version 130\n"
                              "in vec4 ksl3d_Position;\nin vec4 ksl3d_Color;\nout vec4 c;\n"
                              "void main() { gl_Position = ksl3d_Position; c = ksl3d_Color; }\n"
                              "[Pixel_Shader]\n#version 130\nin vec4 c;\nvoid main() { gl_FragColor = c; }\n";

struct ProgramScope {
    ksc::Renderer* r;
    ksc::GpuProgram program;
    explicit ProgramScope(ksc::Renderer* renderer, const char* text) : r(renderer) {
        EXPECT_EQ(program.load_from_memory(r, text, uint32_t(strlen(text))), 1)
            << program.get_shaders_info_log();
    }
    ~ProgramScope() {
        program.unbind(r);
        program._cleanup(r);
    }
};

} // namespace

TEST(GeometryGl, IndexedQuadDrawsItsColourThroughEitherAttributePath) {
    struct Case {
        const char* what;
        int major, minor;
        bool program, vao;
    } cases[] = {{"GL 2.1 fixed-function arrays, no VAO", 2, 1, false, false},
                 {"GL 4.5 generic attributes, VAO", 4, 5, true, true},
                 {"GL 4.5 generic attributes, no VAO", 4, 5, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GLTestWindow w(gl_version(c.major, c.minor));
        ASSERT_TRUE(w.ok());
        ksc::RendererOpenGL* r = w.renderer();
        // Mesa may give a 2.1 request a newer context: the path without vertex-array objects is
        // chosen here directly.
        r->get_record()->vao_supported = c.vao;
        std::unique_ptr<ProgramScope> prog;
        if (c.program) {
            prog.reset(new ProgramScope(r, COLOUR_PROGRAM));
            ASSERT_EQ(prog->program.bind(r), 1);
        }

        ksc::GeometryCore g;
        make_quad(g, -0.5f, -0.5f, 0.5f, 0.5f, ksc::vec4(1, 0, 0, 1));
        g.set_use_generic_vertex_attribs_state(c.program);
        ASSERT_EQ(g.get_index_type_bits(), 16u);

        ASSERT_EQ(r->vertex_buffer_gcore_upload(nullptr, &g), 1);
        EXPECT_TRUE(g.is_vb_uploaded());
        EXPECT_TRUE(g.is_ib_uploaded());
        EXPECT_TRUE(g.is_ib_update_faces_list_needed());
        EXPECT_EQ(g.vb()->size, 256u);
        EXPECT_EQ(g.vb()->renderer_id, r->get_id());
        EXPECT_TRUE(g.check_thread());

        clear(w);
        draw_store(r, g);
        EXPECT_FALSE(g.is_update_interleaved_vertex_array_needed());
        EXPECT_FALSE(g.is_ib_update_faces_list_needed());
        EXPECT_EQ(pixel_at(w, 0, 0), RED);
        EXPECT_EQ(pixel_at(w, -0.95f, -0.95f), BLACK);
        EXPECT_EQ(pixel_at(w, 0.8f, 0.8f), BLACK);

        std::vector<unsigned char> gpu = read_vertex_buffer(r, g);
        EXPECT_EQ(memcmp(gpu.data(), g.get_vertex_ptr(), 256), 0);

        // A later upload does nothing; a change of colour is written by the next update.
        const unsigned int vbo = g.vb()->buffer_object;
        for (uint32_t i = 0; i < 4; ++i)
            g.set_color(i, 0, 1, 0, 1);
        clear(w);
        draw_store(r, g);
        EXPECT_EQ(g.vb()->buffer_object, vbo);
        EXPECT_EQ(pixel_at(w, 0, 0), GREEN);

        // Without normals fed, the colour still comes from its own place in the vertex.
        g.assign_vertex_attrib_name_and_location(2, nullptr, -1);
        if (c.vao) {
            r->vertex_buffer_gcore_kill(&g); // a VAO keeps the layout it was made with
        }
        for (uint32_t i = 0; i < 4; ++i)
            g.set_normal(i, ksc::vec4(0.5f, 0.5f, 0.5f, 1));
        g.set_color(0, 0, 0, 1, 1);
        g.set_color(1, 0, 0, 1, 1);
        g.set_color(2, 0, 0, 1, 1);
        g.set_color(3, 0, 0, 1, 1);
        clear(w);
        draw_store(r, g);
        EXPECT_EQ(pixel_at(w, 0, 0), BLUE);

        EXPECT_EQ(r->vertex_buffer_gcore_kill(&g), 1);
        EXPECT_FALSE(g.is_vb_uploaded());
        EXPECT_FALSE(g.is_ib_uploaded());
        EXPECT_EQ(g.get_ibo(), 0u);
        EXPECT_FALSE(g.vb()->is_allocated());
        EXPECT_EQ(g.get_num_vertex_array_objects(), 0u);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST(GeometryGl, ChangedAttributeRangesAreWrittenAtTheirPackedPlace) {
    GLTestWindow w(gl_version(4, 5));
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    ProgramScope prog(r, COLOUR_PROGRAM);
    ASSERT_EQ(prog.program.bind(r), 1);

    // Separate arrays: position (0) and colour (3) feed the program by location.
    ksc::GeometryCore g;
    ksc::GeometryCoreAllocParams p;
    p.num_vertices = 4;
    p.use_separate_arrays = true;
    g.set_alloc_params(p);
    ASSERT_EQ(g.alloc_vertex_data(), 1);
    const float xy[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (uint32_t i = 0; i < 4; ++i) {
        g.set_position(i, ksc::vec3(xy[i][0], xy[i][1], 0));
        g.set_color(i, ksc::vec4(1, 0, 0, 1));
    }
    ASSERT_EQ(g.alloc_face_data(2, false), 1);
    g.set_face_indices(0, 0, 1, 2);
    g.set_face_indices(1, 0, 2, 3);
    clear(w);
    draw_store(r, g);
    EXPECT_EQ(pixel_at(w, 0, 0), RED);
    EXPECT_FALSE(g.is_update_separate_vertex_arrays_needed());

    for (uint32_t i = 0; i < 4; ++i)
        g.set_color(i, ksc::vec4(0, 1, 0, 1));
    clear(w);
    draw_store(r, g);
    EXPECT_EQ(pixel_at(w, 0.5f, 0.5f), GREEN);

    // Only the update range goes to the GPU: elements 2 and 3 of the colour array.
    for (uint32_t i = 0; i < 4; ++i)
        g.set_color(i, ksc::vec4(0, 0, 1, 1));
    ASSERT_EQ(g.set_vertex_attrib_update_range(3, 2, 2), 1);
    ASSERT_EQ(r->vertex_buffer_gcore_update(&g), 1);
    EXPECT_FALSE(g.get_vertex_attrib_array(3)->is_update_needed());
    std::vector<unsigned char> gpu = read_vertex_buffer(r, g);
    const uint32_t colour_at = g.get_vertex_attrib_array_offset(3);
    ASSERT_EQ(colour_at, 3u * 64u);
    float got[4][4];
    memcpy(got, gpu.data() + colour_at, sizeof(got));
    EXPECT_EQ(got[1][1], 1.0f) << "element 1 keeps the green written before";
    EXPECT_EQ(got[1][2], 0.0f);
    EXPECT_EQ(got[2][2], 1.0f) << "element 2 is the new blue";
    EXPECT_EQ(got[3][2], 1.0f);

    // A range past the elements set behind the store's back is refused and the mark stays.
    kstest::LogCapture log;
    g.get_vertex_attrib_array(3)->set_update_range(3, 5);
    g.get_vertex_attrib_array(3)->update_needed(true);
    r->vertex_buffer_gcore_update(&g);
    EXPECT_TRUE(log.contains("attribute array 3 not written: update range 3 + 5 past its 4 elements"));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    r->vertex_buffer_gcore_kill(&g);
}

TEST(GeometryGl, UserArrayRangeLandsAfterTheInterleavedArray) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    ksc::GeometryCore g;
    ksc::GeometryCoreAllocParams p;
    p.num_vertices = 100;
    p.num_user_attribs = 1;
    g.set_alloc_params(p);
    ASSERT_EQ(g.alloc_vertex_data(), 1);
    ASSERT_EQ(r->vertex_buffer_gcore_upload(nullptr, &g), 0) << "no faces: the index buffer cannot be made";
    ASSERT_TRUE(g.is_vb_uploaded());
    ASSERT_EQ(r->vertex_buffer_gcore_update(&g), 1);

    for (uint32_t i = 0; i < 100; ++i)
        g.set_vertex_attrib_element(0, i, ksc::vec4(float(i), 1, 2, 3));
    ASSERT_EQ(g.set_vertex_attrib_update_range(0, 5, 3), 1);
    ASSERT_EQ(r->vertex_buffer_gcore_update(&g), 1);
    std::vector<unsigned char> gpu = read_vertex_buffer(r, g);
    ASSERT_EQ(gpu.size(), 6400u + 1600u);
    // Bytes 6480 to 6527 come from byte 80 of the array; the rest of the array was written
    // whole by the first update, when its elements were still (0, 0, 0, 1).
    const unsigned char* cpu =
        static_cast<const unsigned char*>(g.get_vertex_attrib_array(0)->get_data_ptr());
    EXPECT_EQ(memcmp(gpu.data() + 6480, cpu + 80, 48), 0);
    float before[4], after[4];
    memcpy(before, gpu.data() + 6464, 16);
    memcpy(after, gpu.data() + 6528, 16);
    EXPECT_EQ(before[0], 0.0f);
    EXPECT_EQ(before[3], 1.0f);
    EXPECT_EQ(after[0], 0.0f);
    r->vertex_buffer_gcore_kill(&g);
}

TEST(GeometryGl, SubsetsDrawOnlyTheirFaces) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    ksc::GeometryCore g;
    make_quad(g, -1, -1, 1, 1, ksc::vec4(0, 0, 1, 1), true);
    g.use_gl2_built_in_vertex_attribs_set_state(true);
    ksc::MaterialSubset* s = g.alloc_material_subsets(3);
    ASSERT_NE(s, nullptr);
    s[0].first_face = 0;
    s[0].last_face = 0;
    s[1].first_face = 1;
    s[1].last_face = 1;
    // s[2] keeps its constructed range: no face.

    struct Case {
        int subset;
        Rgba lower_right, upper_left;
    } cases[] = {{0, BLUE, BLACK}, {1, BLACK, BLUE}, {2, BLACK, BLACK}};
    for (const Case& c : cases) {
        SCOPED_TRACE("subset " + std::to_string(c.subset));
        g.set_active_subset(&s[c.subset]);
        clear(w);
        draw_store(r, g);
        EXPECT_EQ(pixel_at(w, 0.5f, -0.5f), c.lower_right);
        EXPECT_EQ(pixel_at(w, -0.5f, 0.5f), c.upper_left);
    }

    kstest::LogCapture log;
    s[0].last_face = 2; // past the two faces
    g.set_active_subset(&s[0]);
    clear(w);
    draw_store(r, g);
    EXPECT_TRUE(log.contains("draw refused: subset faces 0 to 2 of 2"));
    EXPECT_EQ(pixel_at(w, 0.5f, -0.5f), BLACK);
    g.set_active_subset(nullptr);
    clear(w);
    draw_store(r, g);
    EXPECT_EQ(pixel_at(w, 0.5f, -0.5f), BLUE);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    r->vertex_buffer_gcore_kill(&g);
}

TEST(GeometryGl, RangesPastTheBuffersAreRefused) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    kstest::LogCapture log;

    // No faces: the draw range must lie inside the vertices.
    ksc::GeometryCore strip;
    ksc::GeometryCoreAllocParams p;
    p.num_vertices = 4;
    strip.set_alloc_params(p);
    ASSERT_EQ(strip.alloc_vertex_data(), 1);
    const float xy[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (uint32_t i = 0; i < 4; ++i) {
        strip.set_position(i, ksc::vec3(xy[i][0], xy[i][1], 0));
        strip.set_color(i, ksc::vec4(0, 1, 0, 1));
    }
    strip.set_primitive_type(ksc::PRIMITIVE_TRIANGLE_STRIP);
    strip.use_gl2_built_in_vertex_attribs_set_state(true);
    strip.set_vertex_draw_range(1, 4);
    clear(w);
    draw_store(r, strip);
    EXPECT_TRUE(log.contains("draw refused: vertices 1 to 5 past the 4 it can serve"));
    EXPECT_EQ(pixel_at(w, 0, 0), BLACK);
    strip.set_vertex_draw_range(0, 4);
    clear(w);
    draw_store(r, strip);
    EXPECT_EQ(pixel_at(w, 0, 0), GREEN);

    // A face naming a vertex the buffer does not hold.
    ksc::GeometryCore quad;
    make_quad(quad, -1, -1, 1, 1, ksc::vec4(1, 0, 0, 1));
    quad.use_gl2_built_in_vertex_attribs_set_state(true);
    quad.set_face_indices(1, 0, 2, 40000);
    clear(w);
    draw_store(r, quad);
    EXPECT_TRUE(log.contains("its indices reach vertex 40000, the vertex buffer serves 4"));
    EXPECT_EQ(pixel_at(w, 0.5f, -0.5f), BLACK);
    quad.set_face_indices(1, 0, 2, 3);
    quad.ib_update_faces_list_set_state(true);
    clear(w);
    draw_store(r, quad);
    EXPECT_EQ(pixel_at(w, 0.5f, -0.5f), RED);

    // More faces than the index buffer was made for: the buffer grows with them.
    quad.alloc_face_data(4, false);
    for (uint32_t f = 0; f < 4; ++f)
        quad.set_face_indices(f, 0, 1 + f % 2, 2 + f % 2);
    quad.ib_update_faces_list_set_state(true);
    clear(w);
    draw_store(r, quad);
    EXPECT_EQ(quad.get_ibo_size(), 24u);

    // Buffer transfers past the end.
    unsigned char bytes[64] = {};
    r->gpu_buffer_bind(quad.vb());
    EXPECT_EQ(r->gpu_buffer_sub_data_write(quad.vb(), 250, 8, bytes), 0);
    EXPECT_EQ(r->gpu_buffer_sub_data_read(quad.vb(), 0, 257, bytes), 0);
    r->gpu_buffer_unbind(quad.vb());
    EXPECT_TRUE(log.contains("write of 8 bytes at offset 250 refused (buffer of 256 bytes)"));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    r->vertex_buffer_gcore_kill(&quad);
    r->vertex_buffer_gcore_kill(&strip);
}

TEST(GeometryGl, SlabsOfOneSharedBufferAllDraw) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    ksc::MegaGeometry mega;
    ASSERT_EQ(mega.alloc_vb(r, 100, false), 1);
    ASSERT_EQ(mega.alloc_ib(r, 100), 1);
    mega.get_geometry()->use_gl2_built_in_vertex_attribs_set_state(true);

    ksc::GeometryCore left, right, top;
    make_quad(left, -1, -1, -0.1f, 0, ksc::vec4(1, 0, 0, 1), true);
    make_quad(right, 0.1f, -1, 1, 0, ksc::vec4(0, 1, 0, 1), true);
    // Faceless: one triangle drawn as an array range.
    ksc::GeometryCoreAllocParams p;
    p.num_vertices = 3;
    top.set_alloc_params(p);
    ASSERT_EQ(top.alloc_vertex_data(), 1);
    top.set_position(0, ksc::vec3(-1, 0.2f, 0));
    top.set_position(1, ksc::vec3(1, 0.2f, 0));
    top.set_position(2, ksc::vec3(0, 1, 0));
    for (uint32_t i = 0; i < 3; ++i)
        top.set_color(i, ksc::vec4(0, 0, 1, 1));

    ksc::GeometrySlab* slabs[3] = {mega.alloc_slab(&left), mega.alloc_slab(&right), mega.alloc_slab(&top)};
    for (ksc::GeometrySlab* s : slabs) {
        ASSERT_NE(s, nullptr);
        mega.upload_slab(s);
    }
    EXPECT_EQ(slabs[1]->first_vertex, 4u);
    EXPECT_EQ(slabs[2]->first_vertex, 8u);
    EXPECT_EQ(slabs[2]->num_faces, 0u);
    mega.upload(r);

    clear(w);
    mega.bind(r);
    for (ksc::GeometrySlab* s : slabs)
        mega.draw_slab(r, s);
    mega.unbind(r);
    EXPECT_EQ(pixel_at(w, -0.5f, -0.5f), RED);
    EXPECT_EQ(pixel_at(w, 0.5f, -0.5f), GREEN);
    EXPECT_EQ(pixel_at(w, 0, 0.5f), BLUE);
    EXPECT_EQ(pixel_at(w, 0, -0.5f), BLACK);

    // A slab whose source is gone is not drawn.
    kstest::LogCapture log;
    ksc::GeometrySlab* gone = nullptr;
    {
        ksc::GeometryCore temporary;
        make_quad(temporary, -1, -1, 1, 1, ksc::vec4(1, 1, 1, 1), true);
        gone = mega.alloc_slab(&temporary);
        ASSERT_NE(gone, nullptr);
        mega.upload_slab(gone);
    }
    mega.upload(r);
    clear(w);
    mega.bind(r);
    mega.draw_slab(r, gone);
    mega.unbind(r);
    EXPECT_TRUE(log.contains("draw refused: its geometry no longer exists"));
    EXPECT_EQ(pixel_at(w, 0, 0), BLACK);

    mega.killall_slabs();
    EXPECT_EQ(mega.cleanup(r), 1);
    EXPECT_FALSE(mega.get_geometry()->is_vb_uploaded());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(GeometryGl, OnlyTheOwnerThreadReleasesTheBuffers) {
    GLTestWindow w;
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    ksc::GeometryCore g;
    make_quad(g, -1, -1, 1, 1, ksc::vec4(0, 1, 0, 1));
    g.use_gl2_built_in_vertex_attribs_set_state(true);
    clear(w);
    draw_store(r, g);
    ASSERT_EQ(pixel_at(w, 0, 0), GREEN);

    int other_result = -1;
    std::thread([&] { other_result = r->vertex_buffer_gcore_kill(&g); }).join();
    EXPECT_EQ(other_result, 0);
    EXPECT_TRUE(g.is_vb_uploaded());
    EXPECT_TRUE(g.vb()->is_allocated());
    clear(w);
    draw_store(r, g);
    EXPECT_EQ(pixel_at(w, 0, 0), GREEN);

    EXPECT_EQ(r->vertex_buffer_gcore_kill(&g), 1);
    EXPECT_FALSE(g.vb()->is_allocated());
    ksc::GeometryCore never;
    EXPECT_EQ(r->vertex_buffer_gcore_kill(&never), 1);
    EXPECT_EQ(r->vertex_buffer_gcore_kill(nullptr), 0);
}

TEST(GeometryGl, StorageBufferFilledByComputeReadsBackThroughTypedGetters) {
    GLTestWindow w(gl_version(4, 5));
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    const char* compute = "[Compute_Shader]\n#version 430\nlayout(local_size_x = 1) in;\n"
                          "layout(std430, binding = 0) buffer Out { vec4 v; uint u; };\n"
                          "void main() { v = vec4(1.5, -2.0, 3.25, 4.0); u = 7u; }\n";
    ProgramScope prog(r, compute);
    ASSERT_NE(prog.program.get_data_ptr()->gpu_program_object, 0u);

    ksc::GpuBuffer buf;
    ASSERT_EQ(
        buf.alloc(r, ksc::GPU_BUFFER_SHADER_STORAGE, ksc::BUFFER_OBJECT_USAGE_DYNAMIC_COPY, 32, nullptr), 1);
    EXPECT_EQ(buf.get_data()->offset_alignment > 0, true);
    buf.bind_base(r, 0);
    EXPECT_EQ(buf.get_data()->binding_point, 0);
    ASSERT_EQ(prog.program.bind(r), 1);
    ASSERT_EQ(prog.program.run_compute(r, 1, 1, 1), 1);
    r->get_record()->gl_funcs.glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);

    void* p = buf.map(r, "GL_READ_ONLY");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(buf.map(r, "GL_READ_WRITE"), p) << "a mapped buffer answers its address again";
    float x = 0, y = 0, z = 0, v4 = 0;
    EXPECT_EQ(buf.get_value_4f(r, 0, &x, &y, &z, &v4), 1);
    EXPECT_EQ(x, 1.5f);
    EXPECT_EQ(y, -2.0f);
    EXPECT_EQ(z, 3.25f);
    EXPECT_EQ(v4, 4.0f);
    uint32_t u = 0;
    EXPECT_EQ(buf.get_value_1ui(r, 16, &u), 1);
    EXPECT_EQ(u, 7u);
    {
        kstest::LogCapture log;
        EXPECT_EQ(buf.get_value_4f(r, 24, &x, &y, &z, &v4), 0);
        EXPECT_TRUE(log.contains("get_value_4f refused"));
    }
    buf.unmap(r);
    EXPECT_EQ(buf.get_mapped_ptr(), nullptr);
    EXPECT_EQ(buf.get_value_1ui(r, 16, &u), 0);

    // A mapped range limits the typed access to its own bytes.
    buf.bind(r);
    ASSERT_NE(buf.map_range(r, 16, 4, "GL_MAP_READ_BIT"), nullptr);
    EXPECT_EQ(buf.get_value_1ui(r, 0, &u), 1);
    EXPECT_EQ(u, 7u);
    EXPECT_EQ(buf.get_value_1ui(r, 4, &u), 0);
    buf.unmap(r);
    buf.unbind(r);
    EXPECT_EQ(buf.free(r), 1);
    EXPECT_EQ(buf.free(r), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(GeometryGl, UniformBuffersTakeTheDriversAlignment) {
    GLTestWindow w(gl_version(4, 5));
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    GLint alignment = 0;
    glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
    ASSERT_GT(alignment, 0);

    const char* text = "[Vertex_Shader]\n#version 140\nin vec4 ksl3d_Position;\n"
                       "void main() { gl_Position = ksl3d_Position; }\n"
                       "[Pixel_Shader]\n#version 140\nlayout(std140) uniform Block { vec4 tint; };\n"
                       "out vec4 o;\nvoid main() { o = tint; }\n";
    ProgramScope prog(r, text);
    ASSERT_EQ(prog.program.bind(r), 1);
    ksc::GpuProgramData* pd = prog.program.get_data_ptr();

    // The caller's 16 bytes live in a block of exactly that size: GL must not read past it.
    float* tint = static_cast<float*>(malloc(16));
    tint[0] = 0;
    tint[1] = 0;
    tint[2] = 1;
    tint[3] = 1;
    ksc::GpuBuffer ub;
    ASSERT_EQ(ub.alloc_uniform_buffer(r, ksc::BUFFER_OBJECT_USAGE_DYNAMIC_DRAW, pd, "Block", tint), 1);
    EXPECT_EQ(ub.get_data()->size, uint32_t(alignment > 16 ? alignment : 16));
    EXPECT_EQ(ub.get_data()->offset_alignment, alignment);
    EXPECT_EQ(ub.get_data()->type, ksc::GPU_BUFFER_UNIFORM);
    EXPECT_GE(ub.get_data()->block_index, 0);

    // Smaller than the alignment: raised, with the caller's bytes at the start.
    ksc::GpuBuffer small;
    ASSERT_EQ(small.alloc(r, ksc::GPU_BUFFER_UNIFORM, ksc::BUFFER_OBJECT_USAGE_STATIC_DRAW, 4, tint + 2), 1);
    EXPECT_EQ(small.get_data()->size, uint32_t(alignment > 4 ? alignment : 4));
    float first = 0;
    small.bind(r);
    EXPECT_EQ(small.sub_data_read(r, 0, 4, &first), 1);
    small.unbind(r);
    EXPECT_EQ(first, 1.0f);
    free(tint);

    // The block's contents reach the program.
    ksc::GeometryCore g;
    make_quad(g, -1, -1, 1, 1, ksc::vec4(1, 1, 1, 1));
    ub.bind_base(r, 0);
    clear(w);
    draw_store(r, g);
    EXPECT_EQ(pixel_at(w, 0, 0), BLUE);
    const float green[4] = {0, 1, 0, 1};
    ub.bind(r);
    EXPECT_EQ(ub.sub_data_write(r, 0, 16, const_cast<float*>(green)), 1);
    ub.unbind(r);
    clear(w);
    draw_store(r, g);
    EXPECT_EQ(pixel_at(w, 0, 0), GREEN);

    ksc::GpuBuffer missing;
    EXPECT_EQ(
        missing.alloc_uniform_buffer(r, ksc::BUFFER_OBJECT_USAGE_STATIC_DRAW, pd, "NoSuchBlock", nullptr), 0);
    EXPECT_FALSE(missing.get_data()->is_allocated());
    r->vertex_buffer_gcore_kill(&g);
    ub.free(r);
    small.free(r);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(GeometryGl, AllocationUsagesStorageFlagsAndCounters) {
    GLTestWindow w(gl_version(4, 5));
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    const ksc::KSC_Renderer_OpenGL_Func& gl = r->get_record()->gl_funcs;
    kstest::LogCapture log;
    auto parameter = [&](ksc::GpuBuffer& b, GLenum name) {
        GLint v = 0;
        gl.glBindBuffer(ksc::_get_GL_buffer_type(b.get_data()->type), b.get_data()->buffer_object);
        gl.glGetBufferParameteriv(ksc::_get_GL_buffer_type(b.get_data()->type), name, &v);
        return v;
    };

    // A forced usage replaces the one asked for; the record keeps what was asked.
    EXPECT_EQ(r->gpu_buffer_set_global_usage(ksc::GPU_BUFFER_VERTEX, ksc::BUFFER_OBJECT_USAGE_DYNAMIC_DRAW),
              1);
    EXPECT_EQ(r->gpu_buffer_get_global_usage(ksc::GPU_BUFFER_VERTEX), ksc::BUFFER_OBJECT_USAGE_DYNAMIC_DRAW);
    EXPECT_EQ(r->gpu_buffer_set_global_usage(ksc::GPU_BUFFER_TYPE(7), ksc::BUFFER_OBJECT_USAGE_STREAM_DRAW),
              0);
    EXPECT_EQ(r->gpu_buffer_get_global_usage(ksc::GPU_BUFFER_TYPE(7)), ksc::BUFFER_OBJECT_USAGE_NONE);
    ksc::GpuBuffer vbuf;
    ASSERT_EQ(vbuf.alloc(r, ksc::GPU_BUFFER_VERTEX, ksc::BUFFER_OBJECT_USAGE_STATIC_DRAW, 64, nullptr), 1);
    EXPECT_EQ(parameter(vbuf, GL_BUFFER_USAGE), GL_DYNAMIC_DRAW);
    EXPECT_EQ(vbuf.get_data()->usage, ksc::BUFFER_OBJECT_USAGE_STATIC_DRAW);
    r->force_buffer_object_usage(ksc::BUFFER_OBJECT_USAGE_NONE, ksc::BUFFER_OBJECT_USAGE_NONE);
    // Allocating again changes nothing, not even the size.
    const unsigned int name = vbuf.get_data()->buffer_object;
    EXPECT_EQ(vbuf.alloc(r, ksc::GPU_BUFFER_INDEX, ksc::BUFFER_OBJECT_USAGE_STREAM_DRAW, 128, nullptr), 1);
    EXPECT_EQ(vbuf.get_data()->buffer_object, name);
    EXPECT_EQ(vbuf.get_data()->size, 64u);

    // Immutable storage with the default flags: dynamic storage and write mapping.
    ksc::GpuBuffer fixed;
    EXPECT_EQ(fixed.set_state("immutable_storage", true), 1);
    ASSERT_EQ(
        fixed.alloc(r, ksc::GPU_BUFFER_SHADER_STORAGE, ksc::BUFFER_OBJECT_USAGE_STATIC_DRAW, 64, nullptr), 1);
    EXPECT_EQ(parameter(fixed, GL_BUFFER_IMMUTABLE_STORAGE), GL_TRUE);
    EXPECT_EQ(parameter(fixed, GL_BUFFER_STORAGE_FLAGS), 0x102);

    // Range-map words are found anywhere in the text.
    vbuf.bind(r);
    ASSERT_NE(vbuf.map_range(r, 16, 32, "GL_MAP_WRITE_BIT|GL_MAP_INVALIDATE_RANGE_BIT"), nullptr);
    EXPECT_EQ(parameter(vbuf, GL_BUFFER_ACCESS_FLAGS), 0x6);
    EXPECT_EQ(vbuf.get_data()->mapped_size, 32u);
    vbuf.unmap(r);
    vbuf.unbind(r);

    // Atomic counters: 4 bytes at index x 4.
    ksc::GpuBuffer counters;
    ASSERT_EQ(
        counters.alloc(r, ksc::GPU_BUFFER_ATOMIC_COUNTER, ksc::BUFFER_OBJECT_USAGE_DYNAMIC_DRAW, 16, nullptr),
        1);
    counters.bind(r);
    EXPECT_EQ(counters.atomic_counter_set_value(r, 3, 7), 1);
    uint32_t value = 0;
    EXPECT_EQ(counters.atomic_counter_get_value(r, 3, &value), 1);
    EXPECT_EQ(value, 7u);
    uint32_t raw[4] = {};
    EXPECT_EQ(counters.sub_data_read(r, 0, 16, raw), 1);
    EXPECT_EQ(raw[3], 7u);
    EXPECT_EQ(counters.atomic_counter_set_value(r, 4, 1), 0);
    EXPECT_TRUE(log.contains("atomic counter 4 refused: the buffer holds 16 bytes"));
    EXPECT_EQ(counters.atomic_counter_get_value(r, 0, nullptr), 0);
    counters.unbind(r);

    // Copies between buffers stay inside both.
    ksc::GpuBuffer a, b;
    const uint32_t numbers[4] = {1, 2, 3, 4};
    ASSERT_EQ(a.alloc(r, ksc::GPU_BUFFER_VERTEX, ksc::BUFFER_OBJECT_USAGE_STATIC_DRAW, 16,
                      const_cast<uint32_t*>(numbers)),
              1);
    ASSERT_EQ(b.alloc(r, ksc::GPU_BUFFER_SHADER_STORAGE, ksc::BUFFER_OBJECT_USAGE_STATIC_DRAW, 16, nullptr),
              1);
    a.bind(r);
    b.bind(r);
    EXPECT_EQ(a.copy(r, &b, 4, 0, 8), 1);
    EXPECT_EQ(a.copy(r, &b, 12, 0, 8), 0);
    uint32_t copied[2] = {};
    EXPECT_EQ(b.sub_data_read(r, 0, 8, copied), 1);
    EXPECT_EQ(copied[0], 2u);
    EXPECT_EQ(copied[1], 3u);
    a.unbind(r);
    b.unbind(r);

    // A kind the renderer does not know is refused before any GL object is made.
    ksc::GpuBuffer odd;
    EXPECT_EQ(odd.alloc(r, ksc::GPU_BUFFER_TYPE(9), ksc::BUFFER_OBJECT_USAGE_STATIC_DRAW, 16, nullptr), 0);
    EXPECT_FALSE(odd.get_data()->is_allocated());
    EXPECT_TRUE(log.contains("allocation refused: unknown buffer type 9"));

    // Storage buffers on bare names.
    const float init[4] = {9, 8, 7, 6};
    unsigned int ssbo =
        r->shader_storage_buffer_create(16, ksc::BUFFER_OBJECT_USAGE_DYNAMIC_DRAW, const_cast<float*>(init));
    ASSERT_NE(ssbo, 0u);
    float* mapped = static_cast<float*>(r->shader_storage_buffer_map(ssbo));
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(mapped[2], 7.0f);
    r->shader_storage_buffer_unmap(ssbo);
    EXPECT_EQ(r->shader_storage_buffer_kill(ssbo), 1);
    EXPECT_EQ(r->shader_storage_buffer_kill(0), 0);

    for (ksc::GpuBuffer* buf : {&vbuf, &fixed, &counters, &a, &b})
        EXPECT_EQ(buf->free(r), 1);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Every operation on a named GPU buffer reaches that buffer whatever another buffer of its kind left
// bound, and leaves that binding as it was: copies (between two buffers of one kind too), range
// mappings and their flush, the mapping without the named-buffer entry points, and counters.
TEST(GeometryGl, BufferOperationsReachTheBufferTheyNameWhateverIsBound) {
    GLTestWindow w(gl_version(4, 5));
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    ksc::KSC_Renderer_OpenGL_Func& gl = r->get_record()->gl_funcs;
    // What a buffer holds, read through a target no operation uses.
    auto contents = [&](ksc::GpuBuffer& b) {
        std::vector<uint32_t> words(4);
        gl.glBindBuffer(GL_COPY_READ_BUFFER, b.get_data()->buffer_object);
        gl.glGetBufferSubData(GL_COPY_READ_BUFFER, 0, 16, words.data());
        gl.glBindBuffer(GL_COPY_READ_BUFFER, 0);
        return words;
    };
    using Words = std::vector<uint32_t>;
    struct Case {
        const char* what;
        ksc::GPU_BUFFER_TYPE type;
        GLenum binding;
        std::function<void(ksc::GpuBuffer& a, ksc::GpuBuffer& b)> run;
        Words a, b; // what the two named buffers hold afterwards
    };
    const Case cases[] = {
        {"a copy between two storage buffers",
         ksc::GPU_BUFFER_SHADER_STORAGE,
         GL_SHADER_STORAGE_BUFFER_BINDING,
         [&](ksc::GpuBuffer& a, ksc::GpuBuffer& b) { EXPECT_EQ(a.copy(r, &b, 4, 0, 8), 1); },
         {1, 2, 3, 4},
         {2, 3, 7, 8}},
        {"a range mapped, written and flushed",
         ksc::GPU_BUFFER_UNIFORM,
         GL_UNIFORM_BUFFER_BINDING,
         [&](ksc::GpuBuffer&, ksc::GpuBuffer& b) {
             auto* p =
                 static_cast<uint32_t*>(b.map_range(r, 4, 8, "GL_MAP_WRITE_BIT GL_MAP_FLUSH_EXPLICIT_BIT"));
             ASSERT_NE(p, nullptr);
             p[0] = 40;
             p[1] = 41;
             r->gpu_buffer_flush_mapped_range(b.get_data(), 0, 8);
             b.unmap(r);
         },
         {1, 2, 3, 4},
         {5, 40, 41, 8}},
        {"a mapping without the named-buffer entry points",
         ksc::GPU_BUFFER_SHADER_STORAGE,
         GL_SHADER_STORAGE_BUFFER_BINDING,
         [&](ksc::GpuBuffer&, ksc::GpuBuffer& b) {
             const auto map = gl.glMapNamedBuffer;
             const auto unmap = gl.glUnmapNamedBuffer;
             gl.glMapNamedBuffer = nullptr;
             gl.glUnmapNamedBuffer = nullptr;
             auto* p = static_cast<uint32_t*>(b.map(r, "GL_READ_WRITE"));
             EXPECT_NE(p, nullptr);
             if (p) p[3] = p[0] * 10;
             b.unmap(r);
             gl.glMapNamedBuffer = map;
             gl.glUnmapNamedBuffer = unmap;
         },
         {1, 2, 3, 4},
         {5, 6, 7, 50}},
        {"counters set and read",
         ksc::GPU_BUFFER_ATOMIC_COUNTER,
         GL_ATOMIC_COUNTER_BUFFER_BINDING,
         [&](ksc::GpuBuffer&, ksc::GpuBuffer& b) {
             EXPECT_EQ(b.atomic_counter_set_value(r, 2, 70), 1);
             uint32_t value = 0;
             EXPECT_EQ(b.atomic_counter_get_value(r, 1, &value), 1);
             EXPECT_EQ(value, 6u);
         },
         {1, 2, 3, 4},
         {5, 6, 70, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t first[4] = {1, 2, 3, 4}, second[4] = {5, 6, 7, 8}, third[4] = {9, 9, 9, 9};
        ksc::GpuBuffer a, b, other;
        ASSERT_EQ(a.alloc(r, c.type, ksc::BUFFER_OBJECT_USAGE_DYNAMIC_DRAW, 16, const_cast<uint32_t*>(first)),
                  1);
        ASSERT_EQ(
            b.alloc(r, c.type, ksc::BUFFER_OBJECT_USAGE_DYNAMIC_DRAW, 16, const_cast<uint32_t*>(second)), 1);
        ASSERT_EQ(
            other.alloc(r, c.type, ksc::BUFFER_OBJECT_USAGE_DYNAMIC_DRAW, 16, const_cast<uint32_t*>(third)),
            1);
        ASSERT_EQ(a.get_data()->size, 16u) << "the words checked are the buffer's first 16 bytes";
        for (const bool bound_other : {true, false}) {
            SCOPED_TRACE(bound_other ? "another buffer bound" : "nothing bound");
            r->gpu_buffer_unbind(other.get_data());
            if (bound_other) other.bind(r);
            GLint before = -1, after = -1;
            glGetIntegerv(c.binding, &before);
            c.run(a, b);
            glGetIntegerv(c.binding, &after);
            EXPECT_EQ(before, after) << "the binding was not put back";
            EXPECT_EQ(contents(a), c.a);
            EXPECT_EQ(contents(b), c.b);
            EXPECT_EQ(contents(other), (Words{9, 9, 9, 9}));
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            // The next round starts from the same bytes.
            r->gpu_buffer_bind(b.get_data());
            EXPECT_EQ(b.sub_data_write(r, 0, 16, const_cast<uint32_t*>(second)), 1);
        }
        r->gpu_buffer_unbind(other.get_data());
        for (ksc::GpuBuffer* buf : {&a, &b, &other})
            EXPECT_EQ(buf->free(r), 1);
    }
}

TEST(GeometryGl, RawVertexBuffersDrawThroughTheirAttributeTable) {
    GLTestWindow w(gl_version(4, 5));
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    ProgramScope prog(r, COLOUR_PROGRAM);
    ASSERT_EQ(prog.program.bind(r), 1);

    // Per vertex: x, y as floats, then a colour as floats; one triangle over the whole window.
    unsigned int vbo = r->vertex_buffer_create(3 * 24, ksc::BUFFER_OBJECT_USAGE_STATIC_DRAW);
    ASSERT_NE(vbo, 0u);
    float* v = static_cast<float*>(r->vertex_buffer_map(vbo));
    ASSERT_NE(v, nullptr);
    const float data[3][6] = {{-1, -1, 0, 1, 0, 1}, {3, -1, 0, 1, 0, 1}, {-1, 3, 0, 1, 0, 1}};
    memcpy(v, data, sizeof(data));
    r->vertex_buffer_unmap(vbo);

    ksc::VertexAttrib attribs[2];
    attribs[0].location = 0;
    attribs[0].num_components = 2;
    attribs[0].value_type = 1;
    attribs[0].stride = 24;
    attribs[1].location = 3;
    attribs[1].num_components = 4;
    attribs[1].value_type = 1;
    attribs[1].stride = 24;
    attribs[1].offset = 8;
    clear(w);
    r->vertex_buffer_bind_vbo_gl(vbo);
    r->vertex_buffer_enable_attribs(attribs, 2);
    r->draw_triangles(3, 0);
    r->vertex_buffer_disable_attribs(attribs, 2);
    r->vertex_buffer_bind_vbo_gl(0);
    EXPECT_EQ(pixel_at(w, 0, 0), GREEN);
    EXPECT_EQ(r->vertex_buffer_kill(vbo), 1);
    EXPECT_EQ(r->vertex_buffer_kill(0), 0);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// A store's vertex array stays bound after its draw so that the next draw binds its own at once;
// whatever comes next and could write into it or read the bindings finds array 0 instead.
TEST(GeometryGl, TheArrayLeftBoundAfterADrawTakesNoOtherWrites) {
    GLTestWindow w(gl_version(4, 5));
    ASSERT_TRUE(w.ok());
    ksc::RendererOpenGL* r = w.renderer();
    ASSERT_TRUE(r->get_record()->vao_supported);
    ProgramScope prog(r, COLOUR_PROGRAM);
    ASSERT_EQ(prog.program.bind(r), 1);

    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    const GLint position = r->get_record()->gl_funcs.glGetAttribLocation(GLuint(program), "ksl3d_Position");
    ASSERT_GE(position, 0);
    const auto get_vertex_attrib_iv = reinterpret_cast<PFNGLGETVERTEXATTRIBIVPROC>(
        glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glGetVertexAttribiv")));
    ASSERT_NE(get_vertex_attrib_iv, nullptr);
    const GLuint raw_vbo = r->vertex_buffer_create(96, ksc::BUFFER_OBJECT_USAGE(0));
    ksc::VertexAttrib attrib;
    attrib.location = position;
    attrib.num_components = 2;
    attrib.value_type = 1;
    attrib.stride = 8;
    struct Step {
        const char* what;
        std::function<void()> run;
    } steps[] = {{"an index buffer bound by hand", [&] { r->vertex_buffer_bind_ibo_gl(0); }},
                 {"an index-kind GPU buffer made, bound and written",
                  [&] {
                      ksc::GpuBufferData data;
                      ASSERT_EQ(r->gpu_buffer_alloc(nullptr, &data, ksc::GPU_BUFFER_INDEX,
                                                    ksc::BUFFER_OBJECT_USAGE_STATIC_DRAW, 16, nullptr),
                                1);
                      r->gpu_buffer_bind(&data);
                      uint16_t zeros[8] = {};
                      EXPECT_EQ(r->gpu_buffer_sub_data_write(&data, 0, sizeof zeros, zeros), 1);
                      r->gpu_buffer_unbind(&data);
                      r->gpu_buffer_free(&data);
                  }},
                 {"another store with 32-bit indices uploaded",
                  [&] {
                      ksc::GeometryCore other;
                      make_quad(other, 0.6f, 0.6f, 0.9f, 0.9f, ksc::vec4(0, 0, 1, 1), true);
                      other.set_use_generic_vertex_attribs_state(true);
                      ASSERT_EQ(r->vertex_buffer_gcore_upload(nullptr, &other), 1);
                      EXPECT_EQ(r->vertex_buffer_gcore_update(&other), 1);
                      r->vertex_buffer_gcore_kill(&other);
                  }},
                 {"attributes set on a raw buffer",
                  [&] {
                      r->vertex_buffer_bind_vbo_gl(raw_vbo);
                      r->vertex_buffer_enable_attribs(&attrib, 1);
                      r->vertex_buffer_disable_attribs(&attrib, 1);
                      r->vertex_buffer_bind_vbo_gl(0);
                  }},
                 {"the bindings read", [&] {
                      int bound = -1;
                      r->gl_get_integerv_1i(GL_VERTEX_ARRAY_BINDING, &bound);
                      EXPECT_EQ(bound, 0);
                  }}};

    ksc::GeometryCore g;
    make_quad(g, -0.5f, -0.5f, 0.5f, 0.5f, ksc::vec4(1, 0, 0, 1));
    g.set_use_generic_vertex_attribs_state(true);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        clear(w);
        draw_store(r, g);
        GLint bound = 0;
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
        EXPECT_EQ(GLuint(bound), r->get_vertex_array_object(&g));
        step.run();

        // The store's array still holds its index buffer and its position source, and draws.
        r->get_record()->gl_funcs.glBindVertexArray(r->get_vertex_array_object(&g));
        GLint ibo = 0, source = 0;
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &ibo);
        get_vertex_attrib_iv(GLuint(position), GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &source);
        r->get_record()->gl_funcs.glBindVertexArray(0);
        EXPECT_EQ(GLuint(ibo), g.get_ibo());
        EXPECT_EQ(GLuint(source), g.vb()->buffer_object);
        clear(w);
        draw_store(r, g);
        EXPECT_EQ(pixel_at(w, 0, 0), RED);
        EXPECT_EQ(pixel_at(w, 0.75f, 0.75f), BLACK);
    }
    r->vertex_buffer_gcore_kill(&g);
    r->vertex_buffer_kill(raw_vbo);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

namespace {

bool is_vertex_array(GLTestWindow& w, unsigned int name) {
    return w.renderer()->get_record()->gl_funcs.glIsVertexArray(name) == GL_TRUE;
}

bool is_buffer(unsigned int name) {
    static const auto query = reinterpret_cast<GLboolean (*)(GLuint)>(
        glXGetProcAddress(reinterpret_cast<const GLubyte*>("glIsBuffer")));
    return query && query(name) == GL_TRUE;
}

} // namespace

// One mesh drawn by three windows, each on its own thread and context (sharing the first one's
// buffers, as engine windows do): each context draws it through an array of its own, made the first
// time it draws, two of them through a program's generic attributes and one through the fixed-
// function arrays. When the store is freed on its owner's thread, the other contexts' arrays are
// deleted in those contexts at their next bind, or go with a context that ended first.
TEST(GeometryGl, OneMeshDrawnInThreeContextsThroughArraysOfTheirOwn) {
    GLWindowOptions first_options = gl_version(4, 5);
    WindowOnThread first(first_options);
    ASSERT_TRUE(first.ok());
    GLWindowOptions shared = gl_version(4, 5);
    shared.share_window = first.render_window();
    WindowOnThread second(shared);
    std::unique_ptr<WindowOnThread> third(new WindowOnThread(shared));
    ASSERT_TRUE(second.ok());
    ASSERT_TRUE(third->ok());

    ksc::Mesh mesh;
    ksc::GeometryCore& store = *mesh.get_mesh_data();
    make_quad(store, -0.5f, -0.5f, 0.5f, 0.5f, ksc::vec4(1, 0, 0, 1));
    ksc::GeometryCore other;
    make_quad(other, 0.6f, 0.6f, 0.9f, 0.9f, ksc::vec4(0, 0, 1, 1));
    other.set_use_generic_vertex_attribs_state(false);

    // Each window draws the quad as a frame does and reads it back; the generic ones through
    // their own program.
    struct Drawer {
        WindowOnThread* window;
        bool generic;
        std::unique_ptr<ProgramScope> program;
        unsigned int array = 0;
        uint64_t context = 0;
        int bad_frames = 0;
    };
    Drawer drawers[] = {{&first, true, nullptr}, {&second, false, nullptr}, {third.get(), true, nullptr}};
    auto draw_frame = [&mesh](GLTestWindow& w, Drawer& d) {
        ksc::RendererOpenGL* r = w.renderer();
        if (d.generic && !d.program) d.program.reset(new ProgramScope(r, COLOUR_PROGRAM));
        if (d.generic) d.program->program.bind(r);
        clear(w);
        mesh.render_geometry(r);
        if (d.generic) d.program->program.unbind(r);
        return pixel_at(w, 0, 0) == RED && pixel_at(w, 0.8f, 0.8f) == BLACK;
    };
    for (Drawer& d : drawers) {
        d.window->run([&](GLTestWindow& w) {
            EXPECT_TRUE(draw_frame(w, d));
            d.array = w.renderer()->get_vertex_array_object(&store);
            d.context = ksc::gl_contexts::current();
            GLint bound = 0;
            glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
            EXPECT_EQ(GLuint(bound), d.array);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        });
        EXPECT_NE(d.array, 0u);
    }
    EXPECT_EQ(store.get_num_vertex_array_objects(), 3u);
    EXPECT_NE(drawers[0].context, drawers[1].context);
    EXPECT_NE(drawers[1].context, drawers[2].context);

    // All three draw it at the same time, frame after frame; the fixed-function window without
    // arrays, so that each of its draws sets the layout up and takes it down again.
    for (Drawer& d : drawers)
        d.window->start([&](GLTestWindow& w) {
            const bool arrays = w.renderer()->get_record()->vao_supported;
            if (!d.generic) w.renderer()->get_record()->vao_supported = false;
            for (int frame = 0; frame < 400; ++frame)
                d.bad_frames += draw_frame(w, d) ? 0 : 1;
            w.renderer()->get_record()->vao_supported = arrays;
        });
    for (Drawer& d : drawers) {
        d.window->finish();
        EXPECT_EQ(d.bad_frames, 0);
    }

    // The second window also draws another store, whose array stays.
    second.run([&](GLTestWindow& w) {
        GeometryDrawHold hold(&other);
        draw_store(w.renderer(), other);
    });
    // The third window ends: its context, and its array with it, are gone.
    third->run([&](GLTestWindow&) { drawers[2].program.reset(); });
    third.reset();
    EXPECT_FALSE(ksc::gl_contexts::alive(drawers[2].context));

    // The owner frees the store: its own array at once, the second window's in that context.
    first.run([&](GLTestWindow& w) {
        drawers[0].program.reset();
        EXPECT_EQ(w.renderer()->vertex_buffer_gcore_kill(&store), 1);
        EXPECT_FALSE(is_vertex_array(w, drawers[0].array));
    });
    EXPECT_EQ(store.get_num_vertex_array_objects(), 0u);
    second.run([&](GLTestWindow& w) {
        EXPECT_TRUE(is_vertex_array(w, drawers[1].array));
        {
            GeometryDrawHold hold(&other);
            draw_store(w.renderer(), other);
        }
        EXPECT_FALSE(is_vertex_array(w, drawers[1].array));
        EXPECT_EQ(pixel_at(w, 0.75f, 0.75f), BLUE);
        EXPECT_EQ(w.renderer()->vertex_buffer_gcore_kill(&other), 1);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    });
}

// A store one window's draw uploaded is freed by a worker whose context shares that window's objects
// (a worker window killing what the window drew): its buffers are deleted there, not left for ever.
// A context of another share group leaves them: their names mean other buffers there.
TEST(GeometryGl, AStoreIsFreedInAContextSharingItsBuffersOnly) {
    WindowOnThread window(gl_version(4, 5));
    ASSERT_TRUE(window.ok());
    GLWindowOptions shared = gl_version(4, 5);
    shared.share_window = window.render_window();
    WindowOnThread worker(shared);
    WindowOnThread stranger(gl_version(4, 5));
    ASSERT_TRUE(worker.ok());
    ASSERT_TRUE(stranger.ok());

    ksc::GeometryCore store;
    make_quad(store, -0.5f, -0.5f, 0.5f, 0.5f, ksc::vec4(1, 0, 0, 1));
    store.set_use_generic_vertex_attribs_state(false);
    GLuint buffer = 0;
    window.run([&](GLTestWindow& w) {
        {
            GeometryDrawHold hold(&store);
            draw_store(w.renderer(), store);
        }
        buffer = store.vb()->buffer_object;
        EXPECT_TRUE(is_buffer(buffer));
    });
    ASSERT_NE(buffer, 0u);
    stranger.run([&](GLTestWindow& w) { EXPECT_EQ(w.renderer()->vertex_buffer_gcore_kill(&store), 0); });
    window.run([&](GLTestWindow&) { EXPECT_TRUE(is_buffer(buffer)); });
    worker.run([&](GLTestWindow& w) { EXPECT_EQ(w.renderer()->vertex_buffer_gcore_kill(&store), 1); });
    EXPECT_FALSE(store.is_vb_uploaded());
    window.run([&](GLTestWindow&) { EXPECT_FALSE(is_buffer(buffer)); });
}

// A store's index buffer is made by the upload that first finds faces, which may run in another
// context than the one its vertices went up in. Each buffer is freed by the contexts that share the
// one it was made in: the window's kill frees an index buffer a worker of its group made, and leaves
// one a context of another group made (its name there is another buffer of the window's), which
// that context frees.
TEST(GeometryGl, EachBufferOfAStoreIsFreedByTheContextsSharingTheOneItWasMadeIn) {
    WindowOnThread window(gl_version(4, 5));
    ASSERT_TRUE(window.ok());
    GLWindowOptions shared = gl_version(4, 5);
    shared.share_window = window.render_window();
    WindowOnThread worker(shared);
    WindowOnThread stranger(gl_version(4, 5));
    ASSERT_TRUE(worker.ok());
    ASSERT_TRUE(stranger.ok());

    struct Case {
        const char* faces_uploaded_by;
        WindowOnThread* indexer;
        bool window_frees_the_indices;
    };
    const Case cases[] = {{"a worker sharing the window's objects", &worker, true},
                          {"a context of another group", &stranger, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faces_uploaded_by);
        ksc::GeometryCore store;
        ksc::GeometryCoreAllocParams p;
        p.num_vertices = 4;
        p.use_vertex_particles = false;
        store.set_alloc_params(p);
        ASSERT_EQ(store.alloc_vertex_data(), 1);
        window.run([&](GLTestWindow& w) {
            GeometryDrawHold hold(&store);
            w.renderer()->vertex_buffer_gcore_upload(nullptr, &store);
            EXPECT_TRUE(store.is_vb_uploaded());
            EXPECT_FALSE(store.is_ib_uploaded());
        });
        // The faces come later, and go up in the other context; buffers made there before give the
        // index buffer a name past the window's last, which the window's next buffers reach.
        std::vector<unsigned int> own;
        window.run([&](GLTestWindow& w) {
            own.push_back(w.renderer()->vertex_buffer_create(16, ksc::BUFFER_OBJECT_USAGE_STATIC_DRAW));
        });
        unsigned int indices = 0;
        std::vector<unsigned int> spare;
        c.indexer->run([&](GLTestWindow& w) {
            while (spare.size() < 64 && (spare.empty() || spare.back() <= own.back()))
                spare.push_back(w.renderer()->vertex_buffer_create(16, ksc::BUFFER_OBJECT_USAGE_STATIC_DRAW));
            ASSERT_EQ(store.alloc_face_data(2, false), 1);
            store.set_face_indices(0, 0, 1, 2);
            store.set_face_indices(1, 0, 2, 3);
            GeometryDrawHold hold(&store);
            w.renderer()->vertex_buffer_gcore_upload(nullptr, &store);
            indices = store.get_ibo();
            EXPECT_TRUE(is_buffer(indices));
        });
        ASSERT_NE(indices, 0u);
        // The window's buffer of that name, where the group differs.
        window.run([&](GLTestWindow& w) {
            if (c.window_frees_the_indices) return;
            while (own.back() < indices && own.size() < 128)
                own.push_back(w.renderer()->vertex_buffer_create(16, ksc::BUFFER_OBJECT_USAGE_STATIC_DRAW));
            ASSERT_EQ(own.back(), indices);
        });
        const GLuint vertices = store.vb()->buffer_object;

        window.run([&](GLTestWindow& w) {
            EXPECT_EQ(w.renderer()->vertex_buffer_gcore_kill(&store), c.window_frees_the_indices ? 1 : 0);
            EXPECT_FALSE(is_buffer(vertices));
            EXPECT_FALSE(store.is_vb_uploaded());
            EXPECT_EQ(store.is_ib_uploaded(), !c.window_frees_the_indices);
            for (unsigned int name : own) {
                EXPECT_TRUE(is_buffer(name)) << name;
                w.renderer()->vertex_buffer_kill(name);
            }
        });
        c.indexer->run([&](GLTestWindow& w) {
            EXPECT_EQ(is_buffer(indices), !c.window_frees_the_indices);
            EXPECT_EQ(w.renderer()->vertex_buffer_gcore_kill(&store), 1);
            EXPECT_FALSE(is_buffer(indices));
            EXPECT_FALSE(store.is_ib_uploaded());
            for (unsigned int name : spare)
                w.renderer()->vertex_buffer_kill(name);
        });
    }
}

namespace {

// Green wherever the raw buffer's positions (location 0, four floats) reach.
const char GREEN_PROGRAM[] = "[Vertex_Shader]\n#version 330\n"
                             "layout(location = 0) in vec4 p;\nvoid main() { gl_Position = p; }\n"
                             "[Pixel_Shader]\n#version 330\nout vec4 o;\n"
                             "void main() { o = vec4(0, 1, 0, 1); }\n";

GLuint bound_vertex_array() {
    GLint bound = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    return GLuint(bound);
}

} // namespace

// A raw vertex buffer a worker made and bound is bound and drawn by the window its context shares
// objects with: each context binds an array of its own (an array name of one context is none, or
// another store's, in another), and the worker's free deletes its own array at once and the
// window's in the window, at its next bind.
TEST(GeometryGl, ARawVertexBufferBoundInTwoContextsBindsAnArrayOfEach) {
    WindowOnThread window(gl_version(4, 5));
    ASSERT_TRUE(window.ok());
    GLWindowOptions shared = gl_version(4, 5);
    shared.share_window = window.render_window();
    WindowOnThread worker(shared);
    ASSERT_TRUE(worker.ok());

    ksc::VertexBuffer vb;
    ksc::ContextVertexArrays* arrays = nullptr;
    GLuint worker_array = 0;
    worker.run([&](GLTestWindow& w) {
        ksc::RendererOpenGL* r = w.renderer();
        ASSERT_EQ(vb.alloc(r, 3 * 16, 1), 1);
        vb.set_vertex_attrib_data(0, 0, 1, 4, 16, 0);
        ASSERT_NE(vb.map(r, "GL_WRITE_ONLY"), nullptr);
        const float corners[3][2] = {{-1, -1}, {3, -1}, {-1, 3}}; // the whole window
        for (unsigned int i = 0; i < 3; ++i)
            EXPECT_EQ(vb.set_value_4f(r, 16 * i, corners[i][0], corners[i][1], 0, 1), 1);
        vb.unmap(r);
        vb.bind(r);
        vb.unbind(r);
        arrays = &vb.get_gpu_buffer()->get_data()->vertex_arrays;
        worker_array = arrays->get(ksc::gl_contexts::current());
        EXPECT_TRUE(is_vertex_array(w, worker_array));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    });
    ASSERT_NE(arrays, nullptr);

    // The window draws a store of its own around the buffer's draw: that store's array keeps its
    // layout.
    ksc::GeometryCore store;
    make_quad(store, 0.6f, 0.6f, 0.9f, 0.9f, ksc::vec4(0, 0, 1, 1));
    GLuint window_array = 0;
    window.run([&](GLTestWindow& w) {
        ksc::RendererOpenGL* r = w.renderer();
        ProgramScope colour(r, COLOUR_PROGRAM);
        ProgramScope green(r, GREEN_PROGRAM);
        auto draw_own = [&] {
            colour.program.bind(r);
            GeometryDrawHold hold(&store);
            draw_store(r, store);
            colour.program.unbind(r);
        };
        clear(w);
        draw_own();
        const GLuint store_array = r->get_vertex_array_object(&store);

        green.program.bind(r);
        vb.bind(r);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        window_array = arrays->get(ksc::gl_contexts::current());
        EXPECT_EQ(bound_vertex_array(), window_array);
        EXPECT_TRUE(is_vertex_array(w, window_array));
        EXPECT_NE(window_array, store_array);
        vb.draw_triangles(r, 3, 0, ksc::PRIMITIVE_TRIANGLES);
        vb.unbind(r);
        green.program.unbind(r);
        EXPECT_EQ(pixel_at(w, 0, 0), GREEN);

        clear(w);
        draw_own();
        EXPECT_EQ(pixel_at(w, 0.75f, 0.75f), BLUE);
        EXPECT_EQ(pixel_at(w, 0, 0), BLACK);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    });
    EXPECT_EQ(arrays->count(), 2u);

    worker.run([&](GLTestWindow& w) {
        EXPECT_EQ(vb.free(w.renderer()), 1);
        EXPECT_FALSE(is_vertex_array(w, worker_array));
    });
    window.run([&](GLTestWindow& w) {
        EXPECT_TRUE(is_vertex_array(w, window_array));
        {
            GeometryDrawHold hold(&store);
            draw_store(w.renderer(), store);
        }
        EXPECT_FALSE(is_vertex_array(w, window_array));
        EXPECT_EQ(w.renderer()->vertex_buffer_gcore_kill(&store), 1);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    });
}
