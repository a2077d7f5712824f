// The wire sphere: when its circle is built, what each of the three drawings shows, and clean-up.
#include <gtest/gtest.h>

#include "kstest_math.h"
#include "objects/ksc_material.h"
#include "objects/ksc_polyline_shapes.h"
#include "objects/ksc_sphere.h"
#include "mesh_recording_renderer.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

using kstest::Vec4Near;

namespace {

// One drawing of the circle: its colour and the axis its turned vertices leave at 0.
struct Drawing {
    ksc::vec4 color;
    int flat_axis;
};

// Notes, at every draw of the circle, the colour it has and the plane its frame turns it into.
class SphereRenderer : public kstest::MeshRecordingRenderer {
public:
    ksc::Circle* circle = nullptr;
    std::vector<Drawing> drawings;

    void vertex_buffer_gcore_draw(ksc::GeometryCore* g) override {
        const ksc::mat4 t = circle->get_transform();
        float extent[3] = {0.0f, 0.0f, 0.0f};
        for (int i = 0; i < circle->get_num_vertices(); ++i) {
            const ksc::vec4 p = t * circle->get_vertex_position(unsigned(i));
            extent[0] = std::fmax(extent[0], std::fabs(p.x));
            extent[1] = std::fmax(extent[1], std::fabs(p.y));
            extent[2] = std::fmax(extent[2], std::fabs(p.z));
        }
        int flat = -1;
        for (int a = 0; a < 3; ++a)
            if (extent[a] < 1e-4f) flat = a;
        drawings.push_back({g->get_color(0), flat});
    }
};

} // namespace

TEST(Sphere, BuildsItsCircleOnce) {
    ksc::Sphere sphere;
    EXPECT_TRUE(sphere.is_type_of(ksc::NODE_TYPE_SPHERE));
    EXPECT_EQ(nullptr, sphere.get_circle());
    SphereRenderer r;
    EXPECT_EQ(1, sphere._render(&r)); // nothing to draw yet
    EXPECT_TRUE(r.calls.empty());

    // Before the first build a radius is only stored; the build uses it.
    sphere.update_radius(5.0f);
    sphere.update_color(0, 0, 1, 1);
    EXPECT_EQ(nullptr, sphere.get_circle());
    EXPECT_EQ(1, sphere.build());
    ksc::Circle* circle = sphere.get_circle();
    ASSERT_NE(nullptr, circle);
    EXPECT_EQ(1u, sphere.get_num_children());
    EXPECT_EQ(10, circle->get_num_vertices());
    EXPECT_TRUE(Vec4Near(circle->get_vertex_position(0), 5, 0, 0, 1));
    EXPECT_TRUE(Vec4Near(circle->get_vertex_color(3), 0, 0, 1, 1));

    // A second build does nothing: a vertex moved by hand stays where it is.
    circle->set_vertex_position(0, 9.0f, 9.0f, 9.0f);
    EXPECT_EQ(1, sphere.build());
    EXPECT_TRUE(Vec4Near(circle->get_vertex_position(0), 9, 9, 9, 1));

    // After the build the radius reaches the circle at once.
    sphere.update_radius(2.0f);
    EXPECT_TRUE(Vec4Near(circle->get_vertex_position(0), 2, 0, 0, 1));

    // New parameters rebuild the same circle.
    sphere.set_params(3.0f, 6, 1, 1, 0, 1);
    EXPECT_EQ(1, sphere.build());
    EXPECT_EQ(circle, sphere.get_circle());
    EXPECT_EQ(6, circle->get_num_vertices());
    EXPECT_TRUE(Vec4Near(circle->get_vertex_color(5), 1, 1, 0, 1));
}

TEST(Sphere, DegenerateParameters) {
    // The circle's own minimum of 3 segments applies; the sphere keeps what it was given. A zero
    // radius collapses the rings to the centre.
    const struct {
        float radius;
        unsigned int segments;
        int vertices;
    } cases[] = {{10.0f, 2, 3}, {10.0f, 0, 3}, {0.0f, 4, 4}, {-2.0f, 3, 3}};
    for (const auto& c : cases) {
        ksc::Sphere sphere;
        sphere.set_params(c.radius, c.segments, 0, 0, 0, 1);
        ASSERT_EQ(1, sphere.build());
        EXPECT_EQ(c.segments, sphere.get_num_segments());
        ksc::Circle* circle = sphere.get_circle();
        ASSERT_EQ(c.vertices, circle->get_num_vertices());
        for (int i = 0; i < c.vertices; ++i) {
            const ksc::vec4 p = circle->get_vertex_position(unsigned(i));
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.z));
            EXPECT_NEAR(std::fabs(c.radius), std::sqrt(p.x * p.x + p.z * p.z), 1e-4f);
        }
        SphereRenderer r;
        r.circle = circle;
        sphere.render(&r);
        EXPECT_EQ(4u, r.drawings.size());
    }
}

TEST(Sphere, ThreeGreatCirclesInTheAxisColours) {
    ksc::Sphere sphere;
    sphere.set_params(4.0f, 8, 0.5f, 0.5f, 0.5f, 1);
    sphere.build();
    SphereRenderer r;
    r.circle = sphere.get_circle();

    // XZ, XY, YZ in the sphere's colour; the traversal then draws the child once more as the last
    // drawing left it.
    sphere.render(&r);
    ASSERT_EQ(4u, r.drawings.size());
    const int planes[4] = {1, 2, 0, 0};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(planes[k], r.drawings[k].flat_axis) << k;
        EXPECT_TRUE(Vec4Near(r.drawings[k].color, 0.5f, 0.5f, 0.5f, 1)) << k;
    }

    // In RGB mode green, blue and red; the circle stays red afterwards.
    sphere.enable_rgb_color(true);
    r.drawings.clear();
    sphere.render(&r);
    ASSERT_EQ(4u, r.drawings.size());
    EXPECT_TRUE(Vec4Near(r.drawings[0].color, 0, 1, 0, 1));
    EXPECT_TRUE(Vec4Near(r.drawings[1].color, 0, 0, 1, 1));
    EXPECT_TRUE(Vec4Near(r.drawings[2].color, 1, 0, 0, 1));
    sphere.enable_rgb_color(false);
    EXPECT_TRUE(Vec4Near(r.circle->get_vertex_color(0), 1, 0, 0, 1));
    sphere.update_color(0.5f, 0.5f, 0.5f, 1);
    EXPECT_TRUE(Vec4Near(r.circle->get_vertex_color(0), 0.5f, 0.5f, 0.5f, 1));
}

TEST(Sphere, CleanupReleasesTheCircle) {
    ksc::Sphere sphere;
    sphere.build();
    kstest::MeshRecordingRenderer r;
    sphere.render(&r);
    ksc::Material* m = new ksc::Material;
    m->add_ref();
    sphere.add_material(m);
    EXPECT_EQ(2, m->get_ref());

    EXPECT_EQ(1, sphere._cleanup(&r));
    EXPECT_EQ(nullptr, sphere.get_circle());
    EXPECT_EQ(0u, sphere.get_num_children());
    EXPECT_EQ(1, std::count(r.calls.begin(), r.calls.end(), std::string("kill"))); // its GPU buffers
    EXPECT_EQ(1, m->get_ref()); // the material goes back as well
    m->release(nullptr);

    // Built again, with a new circle; a sphere released as a tree frees it once.
    EXPECT_EQ(1, sphere.build());
    EXPECT_NE(nullptr, sphere.get_circle());
    ksc::Sphere* tree = new ksc::Sphere;
    tree->build();
    tree->release(nullptr);
}
