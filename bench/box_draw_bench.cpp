// Frames per second of N boxes drawn through the object model (meshes, one material with one GPU
// program, a camera) against the same boxes drawn with plain GL calls, for N = 1, 100 and 1000.
// Needs an X display (tools/with-xvfb gives one). Usage: box_draw_bench [seconds per measurement]
#define GL_GLEXT_PROTOTYPES 1

#include "objects/ksc_camera.h"
#include "gpu/ksc_gpu_program.h"
#include "objects/ksc_material.h"
#include "meshes/ksc_mesh_box.h"
#include "gpu/ksc_renderer.h"
#include "bench_gl_window.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

// Both scenes draw at this size. It also sets the camera's aspect ratio and the pixel that is
// compared, (160, 120).
const int kWidth = 320, kHeight = 240;
const float kClear[3] = {0.1f, 0.1f, 0.1f};
const float kBoxSize = 0.3f;
// Measured from centre to centre, so boxes 0.3 wide leave gaps of 0.2.
const float kSpacing = 0.5f;

// Both scenes compile these same two texts. The raw scene finds the attributes and uniforms by the
// names used here, so a renaming must be made there too.
const char kVertexShader[] = "#version 130\n"
                             "in vec4 ksl3d_Position;\n"
                             "in vec4 ksl3d_Color;\n"
                             "uniform mat4 ksl3d_ModelViewProjectionMatrix;\n"
                             "out vec4 colour;\n"
                             "void main() {\n"
                             "    colour = ksl3d_Color;\n"
                             "    gl_Position = ksl3d_ModelViewProjectionMatrix * ksl3d_Position;\n"
                             "}\n";
const char kPixelShader[] = "#version 130\n"
                            "uniform vec4 material_diffuse;\n"
                            "in vec4 colour;\n"
                            "void main() { gl_FragColor = colour * material_diffuse; }\n";

// Box i of n on a cubic grid centred on the origin.
ksc::vec4 grid_position(int i, int n) {
    // The smallest cube that holds n boxes: side 1 for 1, 5 for 100 (125 places) and 10 for 1000.
    int side = 1;
    while (side * side * side < n)
        ++side;
    const float half = 0.5f * float(side - 1) * kSpacing;
    // x runs fastest, then y, then z. With n = 100 the side is 5 and half is 1.0, so box 37 gets x
    // = 2, y = 2, z = 1 and lies at (0, 0, -0.5).
    const int x = i % side, y = (i / side) % side, z = i / (side * side);
    return ksc::vec4(x * kSpacing - half, y * kSpacing - half, z * kSpacing - half, 1.0f);
}

// Called by both scenes at the start of a frame, so that clearing and depth and culling state cost
// the same on each side.
void begin_frame() {
    glClearColor(kClear[0], kClear[1], kClear[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
}

// ---- Object model: N meshes sharing one box's store, one material and its program, a camera ----

struct ObjectModelScene {
    ksc::Renderer* r = nullptr;
    ksc::GpuProgram* program = nullptr;
    ksc::Material* material = nullptr;
    ksc::MeshBox* box = nullptr;
    std::vector<ksc::Mesh*> meshes; // meshes[0] is the box itself
    ksc::Camera camera;

    bool create(ksc::Renderer* renderer) {
        r = renderer;
        const std::string text =
            std::string("[Vertex_Shader]\n") + kVertexShader + "[Pixel_Shader]\n" + kPixelShader;
        // The scene takes its own reference here and gives it up in destroy(); the material below
        // is handled the same way.
        program = static_cast<ksc::GpuProgram*>((new ksc::GpuProgram)->add_ref());
        if (program->load_from_memory(r, text.c_str(), static_cast<uint32_t>(text.size())) != 1) {
            fprintf(stderr, "box_draw_bench: GPU program: %s\n", program->get_shaders_info_log());
            return false;
        }
        material = static_cast<ksc::Material*>((new ksc::Material)->add_ref());
        material->set_gpu_program(program);
        material->gpu_program_apply_material_colors(true);
        // White leaves the vertex colour unchanged in the pixel shader's product; the raw scene
        // sets the same value by hand.
        material->set_diffuse(1.0f, 1.0f, 1.0f, 1.0f);

        box = new ksc::MeshBox;
        box->set_build_params(kBoxSize, kBoxSize, kBoxSize, 2, 2, 2);
        if (box->build() != 1) return false;
        // The colours must be in the box's store before RawGlScene::create copies it to its own
        // buffer, because that copy is made once.
        box->set_vertices_color(0.9f, 0.6f, 0.2f, 1.0f);
        box->add_material(material);
        meshes.push_back(box);
        return true;
    }

    // The list only grows, but every mesh is placed again because the grid depends on n: box 0
    // moves from the origin at n = 1 to (-1, -1, -1) at n = 100.
    void set_count(int n) {
        while (static_cast<int>(meshes.size()) < n) {
            ksc::Mesh* m = new ksc::Mesh;
            m->share_mesh_data(r, box);
            m->add_material(material);
            meshes.push_back(m);
        }
        for (int i = 0; i < static_cast<int>(meshes.size()); ++i)
            meshes[i]->set_position(grid_position(i, n));
    }

    void setup_camera(float distance) {
        camera.set_viewport(0, 0, kWidth, kHeight);
        camera.set_position(ksc::vec4(0.0f, 0.0f, distance, 1.0f));
        camera.build_projection_persp(60.0f, float(kWidth) / float(kHeight), 0.5f, 100.0f, true);
    }

    // Needs set_count(n) first, since the index is not checked against the list.
    void draw(int n) {
        begin_frame();
        camera.bind(r, true, false, true, true, false);
        for (int i = 0; i < n; ++i)
            meshes[i]->render(r);
    }

    void destroy() {
        // Runs backwards so that the box, whose data the other meshes share, is released last. The
        // index stays one above the element because an unsigned counter cannot go below 0.
        for (size_t i = meshes.size(); i > 0; --i)
            meshes[i - 1]->release(r);
        meshes.clear();
        if (material) material->release(r);
        if (program) program->release(r);
    }
};

// ---- Plain GL: the same vertices, faces, program and matrices, set up and drawn by hand ----

struct RawGlScene {
    GLuint program = 0;
    bench::GlMesh mesh;
    GLint mvp_location = -1, diffuse_location = -1;
    // Set by main for each count once the camera is placed; draw() only multiplies it by each
    // box's translation.
    ksc::mat4 projection_view;

    // The geometry is copied from the object model's box so that both draw exactly the same data.
    bool create(ksc::GeometryCore* store) {
        program = bench::link_program("box_draw_bench", kVertexShader, kPixelShader, "ksl3d_Color");
        if (!program) return false;
        mvp_location = glGetUniformLocation(program, "ksl3d_ModelViewProjectionMatrix");
        diffuse_location = glGetUniformLocation(program, "material_diffuse");
        return mesh.create(store, true);
    }

    void draw(int n) {
        begin_frame();
        glViewport(0, 0, kWidth, kHeight);
        // The glUniform calls act on the program in use, so this comes before them.
        glUseProgram(program);
        glUniform4f(diffuse_location, 1.0f, 1.0f, 1.0f, 1.0f);
        // The vertex array also holds the index buffer binding, which is why the null pointer in
        // glDrawElements means offset 0 in that buffer.
        glBindVertexArray(mesh.vao);
        for (int i = 0; i < n; ++i) {
            const ksc::vec4 p = grid_position(i, n);
            ksc::mat4 model;
            model.init_translate(p.x, p.y, p.z);
            // The translation stands on the right, so it is applied to a vertex before view and
            // projection.
            const ksc::mat4 mvp = projection_view * model;
            glUniformMatrix4fv(mvp_location, 1, GL_FALSE, mvp.m);
            glDrawElements(GL_TRIANGLES, mesh.index_count, mesh.index_type, nullptr);
        }
        glBindVertexArray(0);
        glUseProgram(0);
    }

    void destroy() {
        mesh.destroy();
        if (program) glDeleteProgram(program);
    }
};

// The middle pixel of the back buffer after one frame: both ways must draw the same picture.
void middle_pixel(ksc::Renderer* r, const std::function<void()>& frame, unsigned char* px) {
    // The frame is not shown before the read, because a buffer swap leaves the back buffer's
    // contents undefined.
    frame();
    r->get_color_buffer_v2(px, kWidth / 2, kHeight / 2, 1, 1);
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 1.0;
    if (!bench::seconds_per_measurement(argc, argv, &seconds)) return 2;

    bench::GlWindow w;
    if (!w.open("box_draw_bench", kWidth, kHeight)) {
        w.close();
        return 1;
    }
    ObjectModelScene om;
    RawGlScene raw;
    int status = 0;
    // The raw scene is tried only once the object model is complete, so om.box is set here. A
    // failure sets the status instead of returning, so that the cleanup at the end still runs.
    if (!om.create(w.renderer) || !raw.create(om.box->get_mesh_data())) {
        fprintf(stderr, "box_draw_bench: setting up the scenes failed\n");
        status = 1;
    }

    const int counts[] = {1, 100, 1000};
    if (status == 0) {
        printf("box_draw_bench: %dx%d window, %s, %.2g s per measurement, %u triangles per box\n", kWidth,
               kHeight, reinterpret_cast<const char*>(glGetString(GL_RENDERER)), seconds,
               om.box->get_mesh_data()->get_num_faces());
        printf("%6s %16s %16s %12s\n", "boxes", "object model fps", "raw GL fps", "ratio");
    }
    for (int n : counts) {
        if (status != 0) break;
        om.set_count(n);
        // Far enough back for the whole grid to fit the view.
        int side = 1;
        // Must give the same side as grid_position.
        while (side * side * side < n)
            ++side;
        // Gives 3.25 for 1 box, 8.25 for 100 and 14.5 for 1000, all well within the far plane at
        // 100.
        const float distance = 2.0f + 2.5f * float(side) * kSpacing;
        om.setup_camera(distance);
        raw.projection_view = om.camera.get_projection_matrix() * om.camera.get_view_matrix();

        auto om_frame = [&om, n] { om.draw(n); };
        auto raw_frame = [&raw, n] { raw.draw(n); };
        // Compared for the single box only, as it sits at the origin. With 1000 boxes the side is
        // even and the grid has a gap at its centre.
        if (n == 1) {
            unsigned char a[4] = {}, b[4] = {};
            middle_pixel(w.renderer, om_frame, a);
            middle_pixel(w.renderer, raw_frame, b);
            // The background's red is 26 (0.1 * 255 + 0.5) and the box's about 230, so a
            // difference above 8 means the box was drawn. Without this, two empty pictures would
            // pass as equal.
            const bool drawn = std::abs(int(a[0]) - int(kClear[0] * 255 + 0.5f)) > 8;
            if (!drawn || std::abs(a[0] - b[0]) > 2 || std::abs(a[1] - b[1]) > 2 ||
                std::abs(a[2] - b[2]) > 2) {
                fprintf(
                    stderr,
                    "box_draw_bench: the two ways draw different pictures: (%d, %d, %d) and (%d, %d, %d)\n",
                    a[0], a[1], a[2], b[0], b[1], b[2]);
                status = 1;
                break;
            }
        }
        const double om_fps = bench::measure(w, om_frame, seconds);
        const double raw_fps = bench::measure(w, raw_frame, seconds);
        // measure() can return 0, hence the guard on the division.
        printf("%6d %16.1f %16.1f %12.3f\n", n, om_fps, raw_fps, raw_fps > 0.0 ? om_fps / raw_fps : 0.0);
        fflush(stdout);
    }
    if (status == 0) printf("ratio = object model fps / raw GL fps\n");

    // Both scenes delete GL objects, so they go before w.close() unloads the renderer and its
    // context.
    raw.destroy();
    om.destroy();
    w.close();
    return status;
}
