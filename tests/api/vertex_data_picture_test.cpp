// Vertex data a script writes shows in the next frame: every entry that writes the positions or the
// colours of a point pool, a raw vertex buffer or a mesh, called after a frame drew the object,
// moves or recolours what the following frame shows.
#include <gtest/gtest.h>

#include "api_harness.h"

#include <string>

namespace {

using Rgba = std::array<unsigned char, 4>;

// The clear colour of draw(), so black at a region's pixel means that the object does not cover
// it. All three colours use only the channel values 0 and 1, which an 8-bit target stores exactly
// as 0 and 255, so the test can compare pixels for equality without a tolerance.
const Rgba kBlack = {0, 0, 0, 255};
// The start colour of every object, and also what a moved object must still show in region B: a
// write of positions that damaged the colours would fail there.
const Rgba kRed = {255, 0, 0, 255};
// Differs from red in two channels, so a write that set only one of them, giving black or yellow,
// does not pass as recoloured.
const Rgba kGreen = {0, 255, 0, 255};

// Every object starts red in region A, the bottom-left quarter of the window (x and y from -1 to 0;
// pixel (8, 8) of the 32 x 32 window lies inside it), and a write either moves it by +1 in x and y
// to region B (pixel (24, 24)) or turns it green. The position's w scales x and y, so that the
// entries that write w alone move the object too (w -1 takes A to B).
const char* const kScene = R"lua(
VS = [[#version 330
layout(location = 0) in vec4 ksl3d_Position;
layout(location = 3) in vec4 ksl3d_Color;
out vec4 v_color;
void main() {
    gl_Position = vec4(ksl3d_Position.xy * ksl3d_Position.w, 0.0, 1.0);
    v_color = ksl3d_Color;
}]]
PS = [[#version 330
in vec4 v_color;
out vec4 color;
void main() { color = v_color; }]]
PROG = kz_gpu_program.create(VS, PS)
-- The centres of pixels (8, 8) and (24, 24).
PA = 8.5 / 16 - 1
PB = PA + 1
AU = 1.4959788e11

-- Quad meshes over [lo, hi] in x and y; their corners go round, as the quad's two faces expect.
function corners(lo, hi) return {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}} end
function each_b_corner(f) for i, c in ipairs(corners(0, 1)) do f(i - 1, c[1], c[2]) end end
function each_vertex(f) for v = 0, 3 do f(v) end end
-- `separate` gives the mesh separate vertex arrays, one per attribute.
function new_quad(lo, separate)
  kz_mesh.set_vertex_alloc_params_separate_vertex_arrays(separate and 1 or 0)
  local m = kz_mesh.create_quad(1, 1)
  kz_mesh.set_vertex_alloc_params_separate_vertex_arrays(0)
  for i, c in ipairs(corners(lo or -1, (lo or -1) + 1)) do
    kz_mesh.set_vertex_position(m, i - 1, c[1], c[2], 0, 1)
    kz_mesh.set_vertex_color(m, i - 1, 1, 0, 0, 1)
  end
  return m
end
-- Staged user geometry of a red quad in region A, which the next build makes the mesh's (and
-- consumes).
function stage(m)
  for i, c in ipairs(corners(-1, 0)) do
    kz_mesh.user_geometry_add_vertex(m, c[1], c[2], 0)
    kz_mesh.user_geometry_set_vertex_color(m, i - 1, 1, 0, 0, 1)
  end
  kz_mesh.user_geometry_add_face(m, 0, 1, 2)
  kz_mesh.user_geometry_add_face(m, 2, 3, 0)
end
function new_staged_quad()
  local m = kz_mesh.create_v2()
  stage(m)
  kz_mesh.build(m)
  return m
end
-- A GPU buffer holding the vertices of `mesh`, or only their positions one every `stride` bytes.
function buffer_of(mesh, stride)
  local g = kz_gpu_buffer.create('SHADER_STORAGE', 'GL_DYNAMIC_COPY', 4096, '')
  if stride then kz_mesh.vertices_position_to_gpu_buffer(mesh, g, 0, stride)
  else kz_mesh.vertices_to_gpu_buffer(mesh, g, 0, 0) end
  return g
end

-- A pool of one point at the centre of pixel (8, 8); `separate` gives it separate arrays.
function new_pool(separate)
  local p = separate and kz_vertex_pool.create_v2(1, 1, 4) or kz_vertex_pool.create(1)
  kz_vertex_pool.vertex_set_position(p, 0, PA, PA, 0, 1)
  kz_vertex_pool.vertex_set_color(p, 0, 1, 0, 0, 1)
  return p
end
-- The same point of an n-body pool, shown at the bodies' positions scaled by 20 / AU.
function new_nbody_pool()
  local p = kz_vertex_pool.nbody_create(1)
  kz_vertex_pool.nbody_set_position(p, 0, PA * AU / 20, PA * AU / 20, 0, 1)
  kz_vertex_pool.nbody_run_gravitational_simulation_step(p, 0, 20)
  kz_vertex_pool.vertex_set_color(p, 0, 1, 0, 0, 1)
  return p
end

-- Three vertices of a position and a colour, four floats each: 32 bytes a vertex.
TRI_A = {{-1, -1}, {0.2, -1}, {-1, 0.2}}
TRI_B = {{1, 1}, {-0.2, 1}, {1, -0.2}}
function new_vb()
  local b = kz_vb.create(96, 2)
  kz_vb.set_vertex_attrib_data(b, 0, 0, 1, 4, 32, 0)
  kz_vb.set_vertex_attrib_data(b, 1, 3, 1, 4, 32, 16)
  kz_vb.map(b, 'GL_READ_WRITE')
  for i, v in ipairs(TRI_A) do
    kz_vb.set_value_4f(b, 32 * (i - 1), v[1], v[2], 0, 1)
    kz_vb.set_value_4f(b, 32 * (i - 1) + 16, 1, 0, 0, 1)
  end
  kz_vb.unmap(b)
  return b
end
-- `f` for each vertex of B's triangle, between a mapping and its end.
function vb_write(b, f)
  kz_vb.map(b, 'GL_READ_WRITE')
  for i, v in ipairs(TRI_B) do f(32 * (i - 1), v[1], v[2]) end
  kz_vb.unmap(b)
end

function draw(kind, id)
  kz_renderer.clear_color_depth_buffers(0, 0, 0, 1, 1)
  kz_renderer.set_depth_test_state(0)
  kz_gpu_program.bind(PROG)
  if kind == 'pool' then
    kz_vertex_pool.render(id, 0, 1)
  elseif kind == 'vb' then
    kz_vb.bind(id)
    kz_vb.draw_triangles(id, 3, 0, 0)
    kz_vb.unbind(id)
  else
    kz_object.render(id)
  end
end
)lua";

// The Lua globals of kScene outlive the chunk that defines them, and the test relies on this: one
// chunk makes an object and draws it, a second writes to it, a third draws it again. The shapes
// are chosen so that one pixel per region is enough. A quad fills its region, a pool's point sits
// on the pixel's centre, and the vertex buffer's triangle A holds the points with x + y below
// -0.8, where pixel (8, 8) has -0.9375. Triangle B is A turned by half a circle, which keeps its
// winding.
class VertexDataPictureTest : public kstest::ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        // Builds PROG and the helper functions once for the whole test. A failure is fatal, so the
        // loop over the cases never starts without them.
        ASSERT_TRUE(run(kScene)) << error;
    }
    // 32 pixels span -1 to 1, so a pixel's centre lies at (i + 0.5) / 16 - 1. For 8 that is
    // -0.46875, the PA of the script. Both coordinates are equal, so the point stays on the
    // diagonal.
    Rgba at_a() { return pixel(8, 8); }
    // 24.5 / 16 - 1 is 0.53125, which is PA + 1 and so PB. Turning region A by half a circle, as a
    // w of -1 does, also covers this pixel, because A's square from -1 to 0 becomes the square
    // from 0 to 1.
    Rgba at_b() { return pixel(24, 24); }
};

// Selects which pixels are checked after the write: a move needs both regions, a recolouring only
// region A.
enum Effect { kMoves, kRecolours };

// Both strings are Lua source, pasted into chunks by the test. A new entry of the API is covered
// by adding a row, with no new C++ code, as long as the object starts red in region A and the
// write has one of the two effects.
struct Case {
    // Runs as a chunk of its own, so it reaches the object only through the global X, and locals
    // such as a helper pool or buffer end with it. It may call several entries, for example a map,
    // a write and an unmap, where the write shows only through the whole sequence.
    const char* write; // the entry's calls on object X, made by `make`
    // Pasted after "K, X = ", so it must be exactly two expressions, the kind first. draw() knows
    // 'pool' and 'vb' by name and renders any other kind, here 'mesh', through kz_object.render.
    const char* make;  // the kind and the id of a new object, red in region A
    Effect effect;
};

// Some rows need more than the one call under test. An n-body pool is shown scaled by 20 / AU, so
// its row stores PB * AU / 20 and runs a step to bring it to PB. A build consumes the staged
// geometry, so those rows stage the quad again first. The 4x4f row writes 64 bytes, two vertices,
// at 0 and at 32: the second vertex is written twice with the same values, because a write at 64
// would end at 128, past the 96 bytes.
const Case kCases[] = {
    // Point pools with interleaved vertices.
    {"kz_vertex_pool.vertex_set_position(X, 0, PB, PB, 0, 1)", "'pool', new_pool()", kMoves},
    {"kz_vertex_pool.vertex_setpos(X, 0, PB, PB, 0, 1)", "'pool', new_pool()", kMoves},
    {"kz_vertex_pool.vertex_set_position_fast(X, 0, PB, PB, 0, 1)", "'pool', new_pool()", kMoves},
    {"kz_vertex_pool.vertex_setpos_ptr(kz_node.getptr(X), 0, PB, PB, 0, 1)", "'pool', new_pool()", kMoves},
    {"kz_vertex_pool.vertex_set_position_ptr(kz_node.getptr(X), 0, PB, PB, 0, 1)", "'pool', new_pool()",
     kMoves},
    {"kz_vertex_pool.update_vertices_position(X, 1, {{x = PB, y = PB, z = 0, w = 1}})", "'pool', new_pool()",
     kMoves},
    {"kz_vertex_pool.vb_map(X)\nkz_vertex_pool.vb_set_vertex_position(X, 0, PB, PB, 0, 1)\n"
     "kz_vertex_pool.vb_unmap(X)",
     "'pool', new_pool()", kMoves},
    {"kz_vertex_pool.vb_map(X)\nkz_vertex_pool.vb_set_vertex_position_ptr(kz_node.getptr(X), 0, PB, PB, 0, "
     "1)\n"
     "kz_vertex_pool.vb_unmap(X)",
     "'pool', new_pool()", kMoves},
    {"local p = new_pool()\nkz_vertex_pool.vertex_set_position(p, 0, PB, PB, 0, 1)\n"
     "local g = kz_gpu_buffer.create('SHADER_STORAGE', 'GL_DYNAMIC_COPY', 4096, '')\n"
     "kz_vertex_pool.vertices_to_gpu_buffer(p, g)\nkz_vertex_pool.vertices_from_gpu_buffer(X, g)",
     "'pool', new_pool()", kMoves},
    {"kz_vertex_pool.nbody_set_position(X, 0, PB * AU / 20, PB * AU / 20, 0, 1)\n"
     "kz_vertex_pool.nbody_run_gravitational_simulation_step(X, 0, 20)",
     "'pool', new_nbody_pool()", kMoves},
    {"kz_vertex_pool.vertex_set_color(X, 0, 0, 1, 0, 1)", "'pool', new_pool()", kRecolours},
    {"kz_vertex_pool.vertex_setcol(X, 0, 0, 1, 0, 1)", "'pool', new_pool()", kRecolours},
    {"kz_vertex_pool.vertex_setcol_ptr(kz_node.getptr(X), 0, 0, 1, 0, 1)", "'pool', new_pool()", kRecolours},
    {"kz_vertex_pool.vertex_set_color_ptr(kz_node.getptr(X), 0, 0, 1, 0, 1)", "'pool', new_pool()",
     kRecolours},
    {"kz_vertex_pool.update_vertices_color(X, 1, {{x = 0, y = 1, z = 0, w = 1}})", "'pool', new_pool()",
     kRecolours},
    {"kz_vertex_pool.vb_map(X)\nkz_vertex_pool.vb_set_vertex_color(X, 0, 0, 1, 0, "
     "1)\nkz_vertex_pool.vb_unmap(X)",
     "'pool', new_pool()", kRecolours},
    {"kz_vertex_pool.vb_map(X)\nkz_vertex_pool.vb_set_vertex_color_ptr(kz_node.getptr(X), 0, 0, 1, 0, 1)\n"
     "kz_vertex_pool.vb_unmap(X)",
     "'pool', new_pool()", kRecolours},
    // Point pools with separate arrays.
    {"kz_vertex_pool.vertex_set_position(X, 0, PB, PB, 0, 1)", "'pool', new_pool(true)", kMoves},
    {"kz_vertex_pool.vertex_set_color(X, 0, 0, 1, 0, 1)", "'pool', new_pool(true)", kRecolours},

    // Raw vertex buffers, written through their mapping; the float 1.0 is 1065353216 as bits.
    {"vb_write(X, function(at, x, y) kz_vb.set_value_1f(X, at, x) kz_vb.set_value_1f(X, at + 4, y) end)",
     "'vb', new_vb()", kMoves},
    {"vb_write(X, function(at, x, y) kz_vb.set_value_2f(X, at, x, y) end)", "'vb', new_vb()", kMoves},
    {"vb_write(X, function(at, x, y) kz_vb.set_value_3f(X, at, x, y, 0) end)", "'vb', new_vb()", kMoves},
    {"vb_write(X, function(at, x, y) kz_vb.set_value_4f(X, at, x, y, 0, 1) end)", "'vb', new_vb()", kMoves},
    {"local b = TRI_B\nkz_vb.map(X, 'GL_READ_WRITE')\n"
     "kz_vb.set_value_4x4f(X, 0, b[1][1], b[1][2], 0, 1, 1, 0, 0, 1, b[2][1], b[2][2], 0, 1, 1, 0, 0, 1)\n"
     "kz_vb.set_value_4x4f(X, 32, b[2][1], b[2][2], 0, 1, 1, 0, 0, 1, b[3][1], b[3][2], 0, 1, 1, 0, 0, 1)\n"
     "kz_vb.unmap(X)",
     "'vb', new_vb()", kMoves},
    {"vb_write(X, function(at) kz_vb.set_value_4f(X, at + 16, 0, 1, 0, 1) end)", "'vb', new_vb()",
     kRecolours},
    {"vb_write(X, function(at) kz_vb.set_value_1ui(X, at + 16, 0) kz_vb.set_value_1ui(X, at + 20, "
     "1065353216) "
     "end)",
     "'vb', new_vb()", kRecolours},

    // Meshes.
    {"each_b_corner(function(v, x, y) kz_mesh.set_vertex_position(X, v, x, y, 0, 1) end)",
     "'mesh', new_quad()", kMoves},
    {"each_vertex(function(v) kz_mesh.set_vertex_position_w(X, v, -1) end)", "'mesh', new_quad()", kMoves},
    {"each_b_corner(function(v, x, y) kz_mesh.set_vertex_attrib_element(X, 0, v, x, y, 0, 1) end)",
     "'mesh', new_quad(-1, true)", kMoves},
    {"each_b_corner(function(v, x, y) kz_mesh.set_vertex_position(X, v, x, y, 0, 1) end)",
     "'mesh', new_quad(-1, true)", kMoves},
    {"kz_mesh.copy_vertex_data(new_quad(0), X, 0)", "'mesh', new_quad()", kMoves},
    {"kz_mesh.do_linear_tweening(new_quad(), new_quad(0), X, 1)", "'mesh', new_quad()", kMoves},
    {"kz_mesh.vertices_from_gpu_buffer(X, buffer_of(new_quad(0)), 0, 4 * 64, 1, 1)", "'mesh', new_quad()",
     kMoves},
    {"kz_mesh.vertices_from_gpu_buffer(X, buffer_of(new_quad(0)), 0, 4 * 64, 1, 0)", "'mesh', new_quad()",
     kMoves},
    {"kz_mesh.vertices_from_gpu_buffer(X, buffer_of(new_quad(0)), 0, 4 * 64, 0, 1)", "'mesh', new_quad()",
     kMoves},
    {"kz_mesh.vertices_position_from_gpu_buffer(X, buffer_of(new_quad(0), 16), 0, 16, 64, 1, 1)",
     "'mesh', new_quad()", kMoves},
    {"kz_mesh.vertices_position_from_gpu_buffer(X, buffer_of(new_quad(0), 16), 0, 16, 64, 1, 0)",
     "'mesh', new_quad()", kMoves},
    {"kz_mesh.vertices_position_from_gpu_buffer(X, buffer_of(new_quad(0), 16), 0, 16, 64, 0, 1)",
     "'mesh', new_quad()", kMoves},
    {"stage(X)\neach_b_corner(function(v, x, y) kz_mesh.user_geometry_set_vertex_position(X, v, x, y, 0) "
     "end)\n"
     "kz_mesh.build(X)",
     "'mesh', new_staged_quad()", kMoves},
    {"stage(X)\neach_b_corner(function(v, x, y) "
     "kz_mesh.user_geometry_set_vertex_position_ptr(kz_node.getptr(X), v, x, y, 0) end)\n"
     "kz_mesh.build_ptr(kz_node.getptr(X))",
     "'mesh', new_staged_quad()", kMoves},
    {"each_vertex(function(v) kz_mesh.set_vertex_color(X, v, 0, 1, 0, 1) end)", "'mesh', new_quad()",
     kRecolours},
    {"kz_mesh.set_vertices_color(X, 0, 1, 0, 1)", "'mesh', new_quad()", kRecolours},
    {"each_vertex(function(v) kz_mesh.set_vertex_attrib_element(X, 3, v, 0, 1, 0, 1) end)",
     "'mesh', new_quad(-1, true)", kRecolours},
    {"each_vertex(function(v) kz_mesh.set_vertex_color(X, v, 0, 1, 0, 1) end)", "'mesh', new_quad(-1, true)",
     kRecolours},
    {"kz_mesh.set_vertices_color(X, 0, 1, 0, 1)", "'mesh', new_quad(-1, true)", kRecolours},
    {"stage(X)\neach_vertex(function(v) kz_mesh.user_geometry_set_vertex_color(X, v, 0, 1, 0, 1) end)\n"
     "kz_mesh.build(X)",
     "'mesh', new_staged_quad()", kRecolours},
    {"stage(X)\neach_vertex(function(v) kz_mesh.user_geometry_set_vertex_color_ptr(kz_node.getptr(X), v, 0, "
     "1, 0, 1) "
     "end)\nkz_mesh.build_ptr(kz_node.getptr(X))",
     "'mesh', new_staged_quad()", kRecolours},
};

// Each case is draw, check, write, draw, check on a new object. The first draw matters: without it
// the write would come before the object was ever shown, and the data could reach the picture
// through the object's first use instead of through an update.
TEST_F(VertexDataPictureTest, EveryWriterOfVertexDataShowsInTheNextFrame) {
    for (const Case& c : kCases) {
        // Names the row by its Lua text in every failure below, since all rows share the same
        // assertions.
        SCOPED_TRACE(c.write);
        // K and X are overwritten by each row, so no row sees an object that an earlier one has
        // changed. The assertions up to the second draw are fatal and end the loop, so the rows
        // after a broken one do not run.
        ASSERT_TRUE(run(std::string("K, X = ") + c.make + "\ndraw(K, X)")) << error;
        ASSERT_EQ(kRed, at_a()) << "the object starts red in region A";
        // Together with the red at A this rules out a false pass: red found at B later can only
        // come from the write.
        ASSERT_EQ(kBlack, at_b());
        // Kept apart from the drawing, so an error raised by the entry is reported as its own and
        // not as a wrong picture.
        ASSERT_TRUE(run(c.write)) << error;
        // draw() clears first, so nothing of the first picture is left, and a red pixel at A would
        // mean that the old vertices were drawn again.
        ASSERT_TRUE(run("draw(K, X)")) << error;
        // Both pixels are needed: B alone would also pass if the object were drawn in both places,
        // and A alone if it had vanished. These checks are not fatal, so the remaining rows still
        // run after a wrong picture.
        if (c.effect == kMoves) {
            EXPECT_EQ(kBlack, at_a()) << "moved away";
            EXPECT_EQ(kRed, at_b()) << "moved here";
        } else {
            // The object has not moved, so A is where the new colour must show. Red here would
            // mean stale colours, and black a lost object.
            EXPECT_EQ(kGreen, at_a()) << "recoloured";
        }
    }
}

} // namespace
