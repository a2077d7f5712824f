// Shapes per second of a frame of 1,000 mixed vector paths (filled rectangles and circles, stroked
// rounded rectangles, filled concave stars) drawn through the vector-drawing contexts, against the
// same shapes pre-cut into triangles and drawn with plain GL. Needs an X display (tools/with-xvfb
// gives one). Usage: vector_draw_bench [seconds per measurement]
#define GL_GLEXT_PROTOTYPES 1

#include "bench_gl_window.h"
#include "vector/ksc_nvg.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The vertex shader in PlainScene::create() divides by 320.0 and 240.0, half of these two sizes,
// so a change here must be made there as well.
const int kWidth = 640, kHeight = 480;
const int kShapes = 1000;
const float kPi = 3.14159265f;

// The meaning of x, y and size depends on kind. For 0 and 2 the point is a corner, size the width
// and 0.6 * size the height; for 1 it is the centre and size the diameter; for 3 it is the centre
// and size the outer radius. vector_frame() and PlainScene::create() must read them alike, or the
// two sides draw different scenes.
struct Shape {
    int kind; // 0 rectangle, 1 circle, 2 rounded-rectangle outline, 3 star
    float x, y, size;
    float r, g, b;
};

// The fixed seed gives the same list on every run. Braced initialisers are evaluated left to
// right, so the order of the next() calls is defined too.
std::vector<Shape> make_shapes() {
    std::vector<Shape> shapes;
    unsigned seed = 12345;
    auto next = [&seed] {
        // Unsigned arithmetic wraps, which this generator relies on. The low 8 bits, the least
        // random ones, are dropped, and the next 16 give a value from 0 to 1 inclusive.
        seed = seed * 1103515245u + 12345u;
        return static_cast<float>((seed >> 8) & 0xFFFF) / 65535.0f;
    };
    // i % 4 deals the kinds out in turn, 250 of each, and sizes run from 8 to 32 pixels.
    for (int i = 0; i < kShapes; ++i)
        shapes.push_back(
            Shape{i % 4, next() * kWidth, next() * kHeight, 8 + next() * 24, next(), next(), next()});
    return shapes;
}

// Corner k of 10, in steps of 36 degrees from -90: even corners lie on the outer radius, odd ones
// at 0.4 of it. With y pointing down, size 10 puts corner 0 at (x, y - 10) and corner 1 near (x +
// 2.35, y - 3.24).
void star_point(const Shape& s, int k, float* x, float* y) {
    const float radius = (k % 2 == 0) ? s.size : s.size * 0.4f;
    const float a = static_cast<float>(k) * kPi / 5.0f - kPi / 2;
    *x = s.x + std::cos(a) * radius;
    *y = s.y + std::sin(a) * radius;
}

// Every path is described again on each call, so the measured time includes building the paths,
// while the plain side reuses one vertex buffer.
void vector_frame(const std::vector<Shape>& shapes) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    ksc::nvg::begin_frame(kWidth, kHeight, 1);
    for (const Shape& s : shapes) {
        switch (s.kind) {
        case 0:
            ksc::nvg::begin_path();
            ksc::nvg::rect(s.x, s.y, s.size, s.size * 0.6f);
            ksc::nvg::fill_color(s.r, s.g, s.b, 1);
            break;
        case 1:
            ksc::nvg::circle_draw_fill_color(s.size * 0.5f, s.x, s.y, s.r, s.g, s.b, 1);
            break;
        case 2:
            ksc::nvg::rounded_rect_draw_stroke(s.size, s.size * 0.6f, 3, s.x, s.y, s.r, s.g, s.b, 1, 2);
            break;
        default:
            ksc::nvg::begin_path();
            for (int k = 0; k < 10; ++k) {
                float x, y;
                star_point(s, k, &x, &y);
                if (k == 0)
                    ksc::nvg::move_to(x, y);
                else
                    ksc::nvg::line_to(x, y);
            }
            ksc::nvg::close_path();
            ksc::nvg::fill_color(s.r, s.g, s.b, 1);
        }
    }
    ksc::nvg::end_frame();
}

// The same shapes as coloured triangles in frame pixels, cut once.
struct PlainScene {
    GLuint program = 0, vbo = 0;
    GLsizei count = 0;

    // Appends two triangles that share a diagonal: 6 vertices of 5 floats, x, y, r, g, b.
    static void quad(std::vector<float>& v, const float* c, float x0, float y0, float x1, float y1) {
        const float p[6][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x1, y1}, {x0, y1}};
        for (const auto& q : p)
            v.insert(v.end(), {q[0], q[1], c[0], c[1], c[2]});
    }

    bool create(const std::vector<Shape>& shapes) {
        std::vector<float> v;
        for (const Shape& s : shapes) {
            const float c[3] = {s.r, s.g, s.b};
            const float w = s.size, h = s.size * 0.6f;
            if (s.kind == 0) {
                quad(v, c, s.x, s.y, s.x + w, s.y + h);
            } else if (s.kind == 1) {
                const float r = s.size * 0.5f;
                // A fan of 32 triangles around the centre, 96 vertices in all, stands in for the
                // circle.
                for (int k = 0; k < 32; ++k) {
                    const float a0 = k * 2 * kPi / 32, a1 = (k + 1) * 2 * kPi / 32;
                    v.insert(v.end(), {s.x, s.y, c[0], c[1], c[2]});
                    v.insert(v.end(), {s.x + std::cos(a0) * r, s.y + std::sin(a0) * r, c[0], c[1], c[2]});
                    v.insert(v.end(), {s.x + std::cos(a1) * r, s.y + std::sin(a1) * r, c[0], c[1], c[2]});
                }
            } else if (s.kind == 2) {
                // Four bars make the 2-pixel outline, one pixel to each side of the edge, with
                // square corners. The side bars start and end where the top and bottom ones stop,
                // so nothing is drawn twice: for height 12 at y = 0 they run from 1 to 11.
                quad(v, c, s.x - 1, s.y - 1, s.x + w + 1, s.y + 1);
                quad(v, c, s.x - 1, s.y + h - 1, s.x + w + 1, s.y + h + 1);
                quad(v, c, s.x - 1, s.y + 1, s.x + 1, s.y + h - 1);
                quad(v, c, s.x + w - 1, s.y + 1, s.x + w + 1, s.y + h - 1);
            } else {
                // Every edge of the star is visible from its centre, so a fan from there fills the
                // concave outline exactly. The % 10 joins corner 9 back to corner 0.
                for (int k = 0; k < 10; ++k) {
                    float ax, ay, bx, by;
                    star_point(s, k, &ax, &ay);
                    star_point(s, (k + 1) % 10, &bx, &by);
                    v.insert(v.end(), {s.x, s.y, c[0], c[1], c[2], ax, ay, c[0], c[1], c[2], bx, by, c[0],
                                       c[1], c[2]});
                }
            }
        }
        // Five floats make one vertex. Each group of four kinds takes 6 + 96 + 24 + 30 = 156
        // vertices, so 1,000 shapes give 39,000.
        count = static_cast<GLsizei>(v.size() / 5);
        // The shader turns pixels into clip space with y flipped: (0, 0) becomes (-1, 1) and (640,
        // 480) becomes (1, -1).
        program = bench::link_program(
            "vector_draw_bench",
            "#version 130\n"
            "in vec4 ksl3d_Position;\n"
            "in vec3 colour_in;\n"
            "out vec3 colour;\n"
            "void main() {\n"
            "  colour = colour_in;\n"
            "  gl_Position = vec4(ksl3d_Position.x / 320.0 - 1.0, 1.0 - ksl3d_Position.y / "
            "240.0, 0.0, 1.0);\n"
            "}\n",
            "#version 130\n"
            "in vec3 colour;\n"
            "void main() { gl_FragColor = vec4(colour, 1.0); }\n",
            "colour_in");
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(v.size() * sizeof(float)), v.data(),
                     GL_STATIC_DRAW);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return program != 0;
    }

    void draw() {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glUseProgram(program);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glEnableVertexAttribArray(0);
        glEnableVertexAttribArray(3);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
        // Colour follows the two position floats, so it starts 8 bytes into each 20-byte vertex.
        glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float),
                              reinterpret_cast<void*>(2 * sizeof(float)));
        glDrawArrays(GL_TRIANGLES, 0, count);
        glDisableVertexAttribArray(3);
        glDisableVertexAttribArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glUseProgram(0);
    }

    // Needs the GL context, so it must run before the window closes. Names still 0 are skipped,
    // which lets it follow a create() that failed or never ran.
    void destroy() {
        if (vbo) glDeleteBuffers(1, &vbo);
        if (program) glDeleteProgram(program);
    }
};

} // namespace

int main(int argc, char** argv) {
    double seconds = 1.0;
    if (!bench::seconds_per_measurement(argc, argv, &seconds)) return 2;
    bench::GlWindow w;
    if (!w.open("vector_draw_bench", kWidth, kHeight)) {
        w.close();
        return 1;
    }
    const std::vector<Shape> shapes = make_shapes();
    PlainScene plain;
    int status = 0;
    // If init() fails, create() is not called and plain keeps its zero names; the shared clean-up
    // at the end runs either way.
    if (ksc::nvg::init(w.renderer, false) != 1 || !plain.create(shapes)) {
        fprintf(stderr, "vector_draw_bench: setting up failed\n");
        status = 1;
    }
    if (status == 0) {
        const double vector_fps = bench::measure(
            w, [&shapes] { vector_frame(shapes); }, seconds);
        const double plain_fps = bench::measure(
            w, [&plain] { plain.draw(); }, seconds);
        printf("vector_draw_bench: %dx%d window, %s, %d mixed paths a frame, %.2g s per measurement\n",
               kWidth, kHeight, reinterpret_cast<const char*>(glGetString(GL_RENDERER)), kShapes, seconds);
        printf("%-22s %12s %16s\n", "", "frames/s", "shapes/s");
        printf("%-22s %12.1f %16.0f\n", "vector paths", vector_fps, vector_fps * kShapes);
        printf("%-22s %12.1f %16.0f\n", "plain GL triangles", plain_fps, plain_fps * kShapes);
        printf("ratio = %.3f (vector / plain)\n", plain_fps > 0 ? vector_fps / plain_fps : 0.0);
    }
    ksc::nvg::terminate(w.renderer);
    plain.destroy();
    w.close();
    return status;
}
