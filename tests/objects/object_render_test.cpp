/*
 * Checks what ksc::Object hands to a renderer when it is drawn: built-in matrix uniforms, the
 * block of model-view matrices, and the grid and tripod overlays. RecordingRenderer keeps the
 * calls and lines it receives, while GpuProgramData keeps the uniforms. Tests usually set a camera
 * on the renderer, place an object, bind or render, then read the records back. Expected matrices
 * are recomputed from the renderer's projection and view and the object's absolute transform, so
 * the camera must be set before binding.
 */
#include <gtest/gtest.h>

#include "kstest_math.h"
#include "objects/ksc_object.h"
#include "recording_renderer.h"

#include <string>
#include <vector>

using kstest::MatNear;
using kstest::RecordingRenderer;
using Names = std::vector<std::string>;

namespace {

// A renderer with a camera: projection, a view moved back 5 units, a 1280 x 720 viewport.
void set_camera(RecordingRenderer& r) {
    // The aspect ratio matches the viewport below: 1280 / 720 = 16 / 9.
    r.projection.buildRHPerspectiveProjectionMatrix(60.0f, 16.0f / 9.0f, 0.1f, 100.0f, 0.0f);
    r.view.init_translate(0, 0, -5);
    r.viewport[0] = 0;
    r.viewport[1] = 0;
    r.viewport[2] = 1280;
    r.viewport[3] = 720;
}

// The order counts, as tests compare the whole list. The first three depend on the object; the
// last four describe only the camera and drop out when camera matrices are switched off.
const Names kAllAutomatic = {"ksl3d_ModelViewProjectionMatrix",
                             "ksl3d_ModelMatrix",
                             "ksl3d_ModelViewMatrix",
                             "ksl3d_ViewMatrix",
                             "ksl3d_ProjectionMatrix",
                             "ksl3d_ViewProjectionMatrix",
                             "ksl3d_Viewport"};

ksc::mat4 recorded_matrix(const ksc::GpuProgramData& p, const char* name) {
    // A uniform that was not recorded gives a default matrix instead of a null access, so the
    // caller's comparison fails rather than the test crashing.
    const ksc::GpuProgramUniform* u = kstest::recorded_uniform(p, name);
    return u ? u->matrix4f : ksc::mat4();
}

// Colours and width are compared exactly, so callers must pass the same literals the overlay uses.
// A line whose two ends differ in colour is not counted.
int count_lines(const RecordingRenderer& r, const ksc::vec4& colour, float width) {
    int n = 0;
    for (const kstest::RecordedLine& l : r.lines)
        if (l.c0 == colour && l.c1 == colour && l.width == width) ++n;
    return n;
}

} // namespace

TEST(ObjectRender, AutomaticUniformsInOrder) {
    RecordingRenderer r;
    set_camera(r);
    ksc::GpuProgramData program;
    ksc::Object parent, o;
    parent.add_child(&o);
    // The parent moves along y and the child along x, so an absolute transform that ignored the
    // parent would show 0 for y.
    parent.set_position(0, 1, 0);
    o.set_position(2, 0, 0);

    o.bind_gpu_program_uniforms(&r, &program, false);
    EXPECT_EQ((std::vector<std::string>{"bind_uniforms"}), r.calls); // no fixed-function load
    EXPECT_EQ(kAllAutomatic, kstest::recorded_uniforms(program));

    const ksc::mat4 m = o.get_absolute_transform();
    // Elements 12, 13 and 14 hold the x, y and z translation; 13 is the 1 that comes from the
    // parent.
    EXPECT_EQ(1.0f, m.m[13]);
    // Products apply from right to left: model first, then view, then projection.
    const ksc::mat4 mv = r.view * m;
    EXPECT_TRUE(MatNear(r.projection * mv, recorded_matrix(program, "ksl3d_ModelViewProjectionMatrix")));
    EXPECT_TRUE(MatNear(m, recorded_matrix(program, "ksl3d_ModelMatrix")));
    EXPECT_TRUE(MatNear(mv, recorded_matrix(program, "ksl3d_ModelViewMatrix")));
    EXPECT_TRUE(MatNear(r.view, recorded_matrix(program, "ksl3d_ViewMatrix")));
    EXPECT_TRUE(MatNear(r.projection, recorded_matrix(program, "ksl3d_ProjectionMatrix")));
    EXPECT_TRUE(MatNear(r.projection * r.view, recorded_matrix(program, "ksl3d_ViewProjectionMatrix")));
    const ksc::GpuProgramUniform* vp = kstest::recorded_uniform(program, "ksl3d_Viewport");
    ASSERT_NE(nullptr, vp);
    EXPECT_TRUE(kstest::Vec4Near(vp->float_values, 0.0f, 0.0f, 1280.0f, 720.0f, 0.0f));
    // o is declared after parent and so destroyed first; emptying the list keeps parent from
    // holding a pointer to a dead child.
    parent.clear_children_list();
}

// Once the program's locations are known, built-in values it has no uniform for are no longer
// worked out on each draw; after a change of its uniform set (a relink) they are again.
TEST(ObjectRender, AutomaticUniformsFollowWhatTheProgramHas) {
    RecordingRenderer r;
    set_camera(r);
    ksc::GpuProgramData program;
    ksc::Object o;
    // The first bind creates the seven records. The loop below needs them, since it writes a
    // location through the result of find_uniform unchecked.
    o.bind_gpu_program_uniforms(&r, &program, false);
    // What the renderer's location pass leaves: only the matrix product is in the program.
    for (const std::string& name : kAllAutomatic)
        program.find_uniform(name.c_str())->location = name == "ksl3d_ModelViewProjectionMatrix" ? 0 : -1;
    // Declares the locations known; from here on a location of -1 lets the object skip that value.
    program._uniforms_optimization_ok();

    // Width and position both change, so a refreshed value can be told from a stale one.
    r.viewport[2] = 640;
    o.set_position(4, 0, 0);
    o.bind_gpu_program_uniforms(&r, &program, false);
    const ksc::mat4 mvp = r.projection * r.view * o.get_absolute_transform();
    EXPECT_TRUE(MatNear(mvp, recorded_matrix(program, "ksl3d_ModelViewProjectionMatrix")));
    // The z component is the viewport width. It keeps the 1280 of the first bind although the
    // renderer now says 640, because this uniform has location -1.
    EXPECT_EQ(1280.0f, kstest::recorded_uniform(program, "ksl3d_Viewport")->float_values.z);
    EXPECT_FALSE(MatNear(o.get_absolute_transform(), recorded_matrix(program, "ksl3d_ModelMatrix")));

    // Makes the locations unknown again, so the next bind fills in every value, including those
    // still marked -1.
    program._uniforms_optimization_dirty();
    o.bind_gpu_program_uniforms(&r, &program, false);
    EXPECT_EQ(640.0f, kstest::recorded_uniform(program, "ksl3d_Viewport")->float_values.z);
    EXPECT_TRUE(MatNear(o.get_absolute_transform(), recorded_matrix(program, "ksl3d_ModelMatrix")));
}

// Each program keeps its own built-in records: an object drawn with one program and then another
// fills each program's own, and a built-in name changed after draws takes the next draw's value.
TEST(ObjectRender, AutomaticUniformsFollowTheProgramAndItsNames) {
    RecordingRenderer r;
    set_camera(r);
    ksc::GpuProgramData first, second;
    ksc::Object o;
    o.set_position(1, 0, 0);
    // first records the model matrix at x = 1; the bind to second at x = 2 must not reach it.
    o.bind_gpu_program_uniforms(&r, &first, false);
    const ksc::mat4 at_first = recorded_matrix(first, "ksl3d_ModelMatrix");
    o.set_position(2, 0, 0);
    o.bind_gpu_program_uniforms(&r, &second, false);
    EXPECT_TRUE(MatNear(at_first, recorded_matrix(first, "ksl3d_ModelMatrix"))) << "untouched by the other";
    EXPECT_TRUE(MatNear(o.get_absolute_transform(), recorded_matrix(second, "ksl3d_ModelMatrix")));
    EXPECT_EQ(1.0f, at_first.m[12]);

    // The next bind writes x = 3 under the new name, while the record under the old name stays at
    // x = 1.
    first.set_model_matrix_uniform_name("my_model");
    o.set_position(3, 0, 0);
    o.bind_gpu_program_uniforms(&r, &first, false);
    EXPECT_TRUE(MatNear(o.get_absolute_transform(), recorded_matrix(first, "my_model")));
    EXPECT_TRUE(MatNear(at_first, recorded_matrix(first, "ksl3d_ModelMatrix")))
        << "the old name is left alone";
}

TEST(ObjectRender, AutomaticUniformCases) {
    // Each row gives the inputs, then the uniforms and renderer calls they must lead to. Without a
    // program the fixed-function matrices are loaded even though load_fixed is false, and the
    // renderer is still told to bind null. A null view name drops only that one uniform. With the
    // Vulkan API type nothing is recorded or called.
    struct Case {
        const char* what;
        bool with_program, load_fixed, send_camera, null_view_name;
        ksc::KSC_API3D api;
        Names uniforms;
        std::vector<std::string> calls;
    } cases[] = {
        {"fixed matrices too",
         true,
         true,
         true,
         false,
         ksc::KSC_API3D_OPENGL,
         kAllAutomatic,
         {"gl2_matrix_load", "bind_uniforms"}},
        {"no program",
         false,
         false,
         true,
         false,
         ksc::KSC_API3D_OPENGL,
         {},
         {"gl2_matrix_load", "bind_uniforms null"}},
        {"no camera matrices",
         true,
         false,
         false,
         false,
         ksc::KSC_API3D_OPENGL,
         {"ksl3d_ModelViewProjectionMatrix", "ksl3d_ModelMatrix", "ksl3d_ModelViewMatrix"},
         {"bind_uniforms"}},
        {"no view name",
         true,
         false,
         true,
         true,
         ksc::KSC_API3D_OPENGL,
         {"ksl3d_ModelViewProjectionMatrix", "ksl3d_ModelMatrix", "ksl3d_ModelViewMatrix",
          "ksl3d_ProjectionMatrix", "ksl3d_ViewProjectionMatrix", "ksl3d_Viewport"},
         {"bind_uniforms"}},
        {"explicit API", true, true, true, false, ksc::KSC_API3D_VULKAN, {}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        RecordingRenderer r;
        set_camera(r);
        r.set_api_type(k.api);
        ksc::GpuProgramData program;
        // Has to come before the bind, which takes the names from the program.
        if (k.null_view_name) program.set_view_matrix_uniform_name(nullptr);
        ksc::Object o;
        o.set_position(0, 0, 3);
        o.automatic_uniform_send_camera_matrices(k.send_camera);
        o.bind_gpu_program_uniforms(&r, k.with_program ? &program : nullptr, k.load_fixed);
        EXPECT_EQ(k.uniforms, kstest::recorded_uniforms(program));
        EXPECT_EQ(k.calls, r.calls);
        // The call list is empty in the Vulkan case, so its size is checked before the first entry
        // is read.
        if (!r.calls.empty() && r.calls[0] == "gl2_matrix_load") {
            // The tolerance is 0 because the matrices must arrive unchanged. The fixed-function
            // view slot takes view * model, as that pipeline has no separate model matrix.
            EXPECT_TRUE(MatNear(r.projection, r.fixed_projection, 0.0f));
            EXPECT_TRUE(MatNear(r.view * o.get_absolute_transform(), r.fixed_view, 0.0f));
        }
    }
}

TEST(ObjectRender, ModelViewBlock) {
    RecordingRenderer r;
    set_camera(r);
    ksc::Object o;
    o.set_position(1, 2, 3);
    // With camera matrices off only entries 0 to 2 are written, which lets the test see that 3 to
    // 5 wait for the flag.
    o.automatic_uniform_send_camera_matrices(false);
    o._update_automatic_uniforms_gpu_buffer(&r, nullptr);
    const ksc::mat4 m = o.get_absolute_transform();
    // Points into the object's own block, so the second update shows through the same pointer.
    // Entry 0 is projection * view * model, 1 and 2 are both view * model, and 3 to 5 are view,
    // projection and projection * view.
    const ksc::mat4* block = o.get_model_view_params()->matrices;
    EXPECT_TRUE(MatNear(r.projection * r.view * m, block[0]));
    EXPECT_TRUE(MatNear(r.view * m, block[1]));
    EXPECT_TRUE(MatNear(r.view * m, block[2]));
    EXPECT_TRUE(MatNear(ksc::mat4(), block[3], 0.0f)); // camera entries untouched
    o.automatic_uniform_send_camera_matrices(true);
    o._update_automatic_uniforms_gpu_buffer(&r, nullptr);
    EXPECT_TRUE(MatNear(r.view, block[3]));
    EXPECT_TRUE(MatNear(r.projection, block[4]));
    EXPECT_TRUE(MatNear(r.projection * r.view, block[5]));
    // A null renderer must be accepted; returning without a crash is the whole check.
    o._update_automatic_uniforms_gpu_buffer(nullptr, nullptr);
}

TEST(ObjectRender, GridOverlay) {
    const ksc::vec4 grey(0.7f, 0.7f, 0.7f, 1), yellow(1, 1, 0, 1);
    // A size of 10 in 10 steps needs 11 lines in each direction, hence 22 grey ones. The outline
    // is drawn in yellow at width 2 and does not depend on the lines flag.
    struct Case {
        bool lines, outline;
        int grey_lines, yellow_lines;
    } cases[] = {{true, true, 22, 6}, {false, true, 0, 6}, {true, false, 22, 0}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.lines) + " " + std::to_string(k.outline));
        RecordingRenderer r;
        ksc::GpuProgramData program;
        // A program is made active so that the overlay has something to switch off and restore.
        r.active = &program;
        ksc::Object o;
        o.set_grid_params(10, 10, 10, 10, k.lines, k.outline);
        o.set_display_grid_state(true);
        o.render(&r);
        EXPECT_EQ(k.grey_lines, count_lines(r, grey, 1.0f));
        EXPECT_EQ(k.yellow_lines, count_lines(r, yellow, 2.0f));
        // The two counts must add up to the total, so no line of another colour or width slips
        // through.
        EXPECT_EQ(static_cast<size_t>(k.grey_lines + k.yellow_lines), r.lines.size());
        // The outline's width of 2 must not leak into later drawing.
        EXPECT_EQ(1.0f, r.line_width);
        // Drawn through the fixed-function pipeline; the program is active again afterwards.
        EXPECT_EQ(
            (std::vector<std::string>{"deactivate", "gl2_matrix_load", "bind_uniforms null", "activate"}),
            r.calls);
        EXPECT_EQ(&program, r.active);
    }

    // Where the default grid's lines go: x from -5 to 5 in steps of 1, then z.
    RecordingRenderer r;
    ksc::Object o;
    // A direct call draws without set_display_grid_state; that flag only matters to render.
    o.render_grid(&r, 10, 10, 10, 10, true, false);
    ASSERT_EQ(22u, r.lines.size());
    EXPECT_TRUE(kstest::Vec4Near(r.lines[0].p0, -5, 0, -5, 1));
    EXPECT_TRUE(kstest::Vec4Near(r.lines[0].p1, -5, 0, 5, 1));
    EXPECT_TRUE(kstest::Vec4Near(r.lines[10].p0, 5, 0, -5, 1));
    EXPECT_TRUE(kstest::Vec4Near(r.lines[11].p0, -5, 0, -5, 1));
    EXPECT_TRUE(kstest::Vec4Near(r.lines[21].p1, 5, 0, 5, 1));
    o.render_grid(nullptr, 10, 10, 10, 10, true, true);
}

TEST(ObjectRender, TripodOverlay) {
    RecordingRenderer r;
    ksc::Object root, child, grandchild;
    // A plain node has no tripod, so it must add no lines when the subtree is drawn.
    ksc::Node plain;
    root.add_child(&child);
    child.add_child(&grandchild);
    root.add_child(&plain);
    root.set_tripod_size(1, 2, 3);

    root.display_tripod(&r, nullptr); // this object only
    ASSERT_EQ(3u, r.lines.size());
    // p1 is the tip of each axis, and three different sizes would reveal swapped axes. The colours
    // are red for x, green for y and blue for z.
    EXPECT_TRUE(kstest::Vec4Near(r.lines[0].p1, 1, 0, 0, 1, 0.0f));
    EXPECT_TRUE(kstest::Vec4Near(r.lines[1].p1, 0, 2, 0, 1, 0.0f));
    EXPECT_TRUE(kstest::Vec4Near(r.lines[2].p1, 0, 0, 3, 1, 0.0f));
    EXPECT_EQ(1, count_lines(r, ksc::vec4(1, 0, 0, 1), 2.0f));
    EXPECT_EQ(1, count_lines(r, ksc::vec4(0, 1, 0, 1), 2.0f));
    EXPECT_EQ(1, count_lines(r, ksc::vec4(0, 0, 1, 1), 2.0f));
    EXPECT_EQ(1.0f, r.line_width);
    EXPECT_EQ(nullptr, r.active); // no program was active: none is activated

    // Recorded lines pile up across calls, so they are cleared before each new count.
    r.lines.clear();
    root.display_tripod(&r, &root); // every descendant object too
    // Root, child and grandchild give three lines each, 3 * 3 = 9; the plain node gives none.
    EXPECT_EQ(9u, r.lines.size());

    // The render hook draws the tripod only when asked.
    r.lines.clear();
    root.render(&r);
    EXPECT_TRUE(r.lines.empty());
    child.set_display_tripod_state(true);
    // Rendering root reaches child through the tree. The flag belongs to child alone, so neither
    // root nor grandchild draws and the count is 3.
    root.render(&r);
    EXPECT_EQ(3u, r.lines.size());
    // The children are destroyed before their parents here, so both lists are emptied while the
    // pointers in them are still valid.
    root.clear_children_list();
    child.clear_children_list();
}
