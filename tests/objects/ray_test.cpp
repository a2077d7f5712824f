/*
 * Checks picking and projection: turning a window pixel into a world ray, casting a ray at
 * triangles, and mapping an object's position back into a viewport. The pixel tests compare
 * get_ray with hand-computed directions, or project points on the ray through the camera's own
 * matrices again. The casting tests build a sphere or a box, give an owner object matching bounds,
 * and read the result from an intersection record. That record is often filled with marker values
 * first, so a test can tell a search that found nothing from a call that stopped before searching.
 */
#include <gtest/gtest.h>

#include "kstest_math.h"
#include "objects/ksc_camera.h"
#include "geometry/ksc_geometry_core.h"
#include "objects/ksc_light.h"
#include "base/ksc_math.h"
#include "meshes/ksc_mesh_box.h"
#include "scene/ksc_ray.h"
#include "scene/ksc_ray_internal.h"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using kstest::Vec4Near;

namespace {

const float kPi = 3.14159265f;
// The distance a record holds after a full search without a hit. The tests compare it exactly, so
// it has to be the very float the caster writes.
const float kNoHit = 10000000000000.0f;

// x, y, z only.
::testing::AssertionResult XyzNear(const ksc::vec4& v, float x, float y, float z, float eps = 1e-4f) {
    // Overwrites w with 0 on the value and compares it with 0, so whatever w the caller's vector
    // carries cannot fail the check.
    return Vec4Near(ksc::vec4(v.x, v.y, v.z, 0.0f), x, y, z, 0.0f, eps);
}

// A unit UV sphere with its poles on Y. Longitudes are offset by half a step and the stack count is
// odd, so rays along the X and Z axes cross faces, not edges.
std::unique_ptr<ksc::GeometryCore> unit_sphere(bool wide_faces) {
    // 15 stacks and 32 slices need 16 rows of 33 vertices, 528 in all. The 33rd column repeats the
    // first one's position, so the faces of the last slice need no wrapped index.
    const int slices = 32, stacks = 15;
    std::unique_ptr<ksc::GeometryCore> g(new ksc::GeometryCore);
    g->set_alloc_params_num_vertices((stacks + 1) * (slices + 1));
    EXPECT_EQ(1, g->alloc_vertex_data());
    for (int i = 0; i <= stacks; ++i) {
        // Runs from +Y down to -Y in steps of 12 degrees. Rows 7 and 8 lie at 84 and 96 degrees,
        // so the plane y = 0 falls in the middle of a stack rather than on a row.
        const float phi = kPi * float(i) / float(stacks);
        for (int j = 0; j <= slices; ++j) {
            // Columns lie at 5.625, 16.875 degrees and so on. The +Z axis, at 90 degrees, is
            // therefore midway between columns 7 and 8.
            const float theta = 2.0f * kPi * (float(j) + 0.5f) / float(slices);
            g->set_position(i * (slices + 1) + j, ksc::vec3(std::sin(phi) * std::cos(theta), std::cos(phi),
                                                            std::sin(phi) * std::sin(theta)));
        }
    }
    EXPECT_EQ(1, g->alloc_face_data(stacks * slices * 2, wide_faces));
    uint32_t f = 0;
    for (int i = 0; i < stacks; ++i) {
        for (int j = 0; j < slices; ++j) {
            // a is the quad's corner in the upper row and b the one straight below it, one whole
            // row of 33 vertices later.
            const uint32_t a = i * (slices + 1) + j, b = a + slices + 1;
            // Both triangles share the diagonal from a to b + 1. Next to a pole one of the pair
            // shrinks to practically no area, because two of its corners meet there. Faces are
            // numbered stack by stack, an order the first-hit test relies on.
            g->set_face_indices(f++, a, b, b + 1);
            g->set_face_indices(f++, a, b + 1, a + 1);
        }
    }
    // 528 vertices would fit 16-bit indices, so 32 bits can only come from the wide_faces request.
    EXPECT_EQ(wide_faces ? 32u : 16u, g->get_index_type_bits());
    return g;
}

// An object whose bounding volume is the unit sphere around its origin.
void set_unit_bounds(ksc::Object& o) {
    o.bounding_volume_set_aabb_min(ksc::vec4(-1, -1, -1, 1));
    o.bounding_volume_set_aabb_max(ksc::vec4(1, 1, 1, 1));
    // The radius is stated separately from the box. A sphere around the box's corners would need
    // about 1.73, while the mesh itself reaches only 1.
    o.bounding_volume_set_sphere_radius(1.0f);
    o.bounding_volume_update(false);
}

// The direction is stored as given, without normalizing, so a test can pass a longer one. w is 1
// for the point and 0 for the direction, which keeps translations from affecting the latter.
ksc::Ray make_ray(float ox, float oy, float oz, float dx, float dy, float dz) {
    ksc::Ray r;
    r.origin = ksc::vec4(ox, oy, oz, 1);
    r.direction = ksc::vec4(dx, dy, dz, 0);
    return r;
}

} // namespace

// ---- Pixel rays ----

TEST(RayCaster, CentrePixelRayOfTheDefaultCamera) {
    ksc::Camera c;
    c.set_viewport(0, 0, 800, 600);
    ksc::Ray ray;
    // (400, 300) is the exact middle of an 800 by 600 viewport, so the direction has no sideways
    // part and the ray starts straight in front of the camera.
    ASSERT_TRUE(ksc::RayCaster().get_ray(&c, 400, 300, ray));
    EXPECT_TRUE(XyzNear(ray.origin, 0, 0, 9, 1e-5f));
    EXPECT_TRUE(Vec4Near(ray.direction, 0, 0, -1, 0, 1e-6f));

    // Edges: the left edge goes toward camera -X, the top edge toward +Y, through the camera's
    // field of view and aspect (not the viewport's ratio).
    const float t = c.get_tanfovdiv2(), a = c.get_aspect();
    struct Case {
        int x, y;
        float dx, dy;
    };
    // Coordinates 800 and 600 are one past the last pixel: they name the far edges themselves,
    // where the offset reaches the full a * t or t.
    const Case cases[] = {{0, 300, -a * t, 0}, {800, 300, a * t, 0}, {400, 0, 0, t}, {400, 600, 0, -t}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.x << ", " << k.y);
        ASSERT_TRUE(ksc::RayCaster().get_ray(&c, k.x, k.y, ray));
        // In camera space the edge direction is the offset on a plane one unit ahead. It has to be
        // normalized before comparing, because get_ray returns unit directions.
        ksc::vec4 want(k.dx, k.dy, -1, 0);
        want.normalize();
        EXPECT_TRUE(Vec4Near(ray.direction, want.x, want.y, want.z, 0, 1e-5f));
    }
}

TEST(RayCaster, PixelRaysProjectBackOntoTheirPixel) {
    ksc::Camera c;
    c.set_viewport(100, 50, 640, 480);
    c.build_projection_persp(50.0f, 640.0f / 480.0f, 0.5f, 200.0f, true);
    c.set_position(ksc::vec4(2, 3, 4, 1));
    c.set_lookat(ksc::vec4(-1, 0, -6, 1));
    // The first pixel is the viewport's centre, 100 + 320 and 50 + 240; the second is its top left
    // corner. All are window coordinates, so the viewport's offset has to be taken off inside
    // get_ray.
    const int pixels[][2] = {{420, 290}, {100, 50}, {739, 129}, {300, 500}};
    for (const auto& px : pixels) {
        SCOPED_TRACE(testing::Message() << px[0] << ", " << px[1]);
        ksc::Ray ray;
        ASSERT_TRUE(ksc::RayCaster().get_ray(&c, px[0], px[1], ray));
        EXPECT_NEAR(1.0f, ray.direction.length(), 1e-5f);
        EXPECT_EQ(0.0f, ray.direction.w);
        // One matching point would not prove the direction. With three distances, starting at the
        // origin itself, a wrong angle drifts off the pixel as s grows.
        for (float s : {0.0f, 7.0f, 60.0f}) {
            ksc::vec4 p(ray.origin.x + s * ray.direction.x, ray.origin.y + s * ray.direction.y,
                        ray.origin.z + s * ray.direction.z, 1);
            ksc::vec4 clip = c.get_view_projection_matrix() * p;
            // Maps clip space from -1..1 to window columns: 0 gives 100 + 640 * 0.5 = 420, the
            // centre column.
            const float sx = 100 + 640 * (clip.x / clip.w + 1) * 0.5f;
            const float sy = 50 + 480 * (1 - clip.y / clip.w) * 0.5f; // window rows grow downward
            EXPECT_NEAR(px[0], sx, 2e-2f);
            EXPECT_NEAR(px[1], sy, 2e-2f);
        }
    }
}

TEST(RayCaster, RayRequestsWithoutAUsableCameraLeaveTheRay) {
    ksc::RayCaster caster;
    // Six different values, so a partial write to the ray by a refused request would show in the
    // exact comparisons at the end.
    ksc::Ray ray = make_ray(1, 2, 3, 4, 5, 6);
    EXPECT_FALSE(caster.get_ray(nullptr, 1, 1, ray));
    EXPECT_FALSE(caster.get_ray_ortho_cam(nullptr, 1, 1, ray));
    // A viewport under 2 pixels has no centre to measure from.
    ksc::Camera c;
    for (auto vp :
         {std::vector<int>{0, 0, 1, 100}, std::vector<int>{0, 0, 100, 1}, std::vector<int>{0, 0, 0, 0}}) {
        c.set_viewport(vp[0], vp[1], vp[2], vp[3]);
        EXPECT_FALSE(caster.get_ray(&c, 0, 0, ray));
    }
    // The orthographic request is tested with a width of zero, and must refuse it even though the
    // height is usable.
    c.set_viewport(0, 0, 0, 10);
    EXPECT_FALSE(caster.get_ray_ortho_cam(&c, 0, 0, ray));
    EXPECT_TRUE(Vec4Near(ray.origin, 1, 2, 3, 1, 0.0f));
    EXPECT_TRUE(Vec4Near(ray.direction, 4, 5, 6, 0, 0.0f));
}

TEST(RayCaster, OrthographicRayIgnoresTheCameraPosition) {
    ksc::Camera c;
    c.build_projection_ortho(-10, 10, -10, 10, 1, 100, true);
    c.set_viewport(0, 0, 200, 200);
    c.set_position(ksc::vec4(5, 0, 10, 1));
    ksc::Ray ray;
    ASSERT_TRUE(ksc::RayCaster().get_ray_ortho_cam(&c, 150, 50, ray));
    // Column 150 of 200 maps to -10 + 20 * 0.75 = 5, and row 50 to 10 - 20 * 0.25 = 5. The z of -1
    // is the near distance in camera space. Adding the camera position would have given (10, 5,
    // 9).
    EXPECT_TRUE(XyzNear(ray.origin, 5, 5, -1, 1e-5f));
    EXPECT_TRUE(Vec4Near(ray.direction, 0, 0, -1, 0, 0.0f));
    ASSERT_TRUE(ksc::RayCaster().get_ray_ortho_cam(&c, 0, 200, ray));
    EXPECT_TRUE(XyzNear(ray.origin, -10, -10, -1, 1e-5f));
}

// ---- Rays against triangles ----

TEST(RayCaster, MeshCastFindsTheNearestFaceInFront) {
    for (bool wide : {false, true}) {
        SCOPED_TRACE(wide ? "32-bit faces" : "16-bit faces");
        auto sphere = unit_sphere(wide);
        ksc::Object owner;
        set_unit_bounds(owner);
        struct Case {
            std::string name;
            ksc::Ray ray;
            bool hit;
            float distance;
            float px, py, pz;
        };
        // Distances count in lengths of the direction vector, not in world units: the side ray has
        // 5 units to go with a direction of length 2, so it reports 2.5. The ray from the centre
        // meets its face from the inside, so back sides count as hits too.
        const std::vector<Case> cases = {
            {"from the front", make_ray(0, 0, 5, 0, 0, -1), true, 4, 0, 0, 1},
            {"from the side, longer direction", make_ray(-6, 0, 0, 2, 0, 0), true, 2.5f, -1, 0, 0},
            {"from the centre", make_ray(0, 0, 0, 0, 0, -1), true, 1, 0, 0, -1},
            {"facing away: faces behind the origin do not count", make_ray(0, 0, 5, 0, 0, 1), false, kNoHit,
             0, 0, 0},
            {"passing by", make_ray(3, 0, 5, 0, 0, -1), false, kNoHit, 0, 0, 0},
        };
        for (const Case& k : cases) {
            SCOPED_TRACE(k.name);
            ksc::RayObjectIntersection rec;
            // A marker that no case expects, so the 0 checked after a miss must have been written
            // by the search.
            rec.face_index = 77;
            // The same record serves both passes and the full search goes first. On a miss with
            // the pretest on, the other fields depend on whether the ray was rejected early, so
            // only hit is checked then.
            for (bool pretest : {false, true}) {
                EXPECT_EQ(k.hit, ksc::detail::cast_ray_geometry(k.ray, &owner, sphere.get(), rec, pretest));
                EXPECT_EQ(k.hit, rec.hit);
                if (k.hit) {
                    // The flat faces lie up to about 0.01 inside the true sphere where these rays
                    // meet them, hence the wide tolerance.
                    EXPECT_NEAR(k.distance, rec.distance, 0.05f);
                    EXPECT_TRUE(XyzNear(rec.point, k.px, k.py, k.pz, 0.05f));
                    EXPECT_EQ(&owner, rec.object);
                    EXPECT_LT(rec.face_index, sphere->get_num_faces());
                } else if (!pretest) {
                    // The full search ran and found nothing.
                    EXPECT_EQ(kNoHit, rec.distance);
                    EXPECT_EQ(0u, rec.face_index);
                    EXPECT_EQ(nullptr, rec.object);
                }
            }
        }
    }
}

TEST(RayCaster, CentrePixelRayHitsAUnitSphere) {
    ksc::Camera c;
    c.set_viewport(0, 0, 800, 600);
    ksc::Ray ray;
    ASSERT_TRUE(ksc::RayCaster().get_ray(&c, 400, 300, ray));
    auto sphere = unit_sphere(false);
    ksc::Object owner;
    set_unit_bounds(owner);
    ksc::RayObjectIntersection rec;
    // Feeds the ray from get_ray straight into the caster, so both must agree on world space and
    // on the unit direction.
    ASSERT_TRUE(ksc::detail::cast_ray_geometry(ray, &owner, sphere.get(), rec, true));
    EXPECT_NEAR(8.0f, rec.distance, 0.05f); // from the near plane at z = 9
    EXPECT_TRUE(XyzNear(rec.point, 0, 0, 1, 0.05f));
}

TEST(RayCaster, SpherePretestRejectsEarly) {
    auto sphere = unit_sphere(false);
    ksc::Object owner;
    set_unit_bounds(owner);
    // Passes 3 units above the centre, well outside the bounding radius of 1.
    const ksc::Ray miss = make_ray(0, 3, 5, 0, 0, -1);
    ksc::RayObjectIntersection rec;
    rec.hit = true;
    rec.distance = 123.0f;
    rec.face_index = 9;
    EXPECT_FALSE(ksc::detail::cast_ray_geometry(miss, &owner, sphere.get(), rec, true));
    // An early rejection clears hit but leaves the other fields alone. After a miss, distance and
    // face_index may thus be left over from an earlier cast.
    EXPECT_FALSE(rec.hit);
    EXPECT_EQ(123.0f, rec.distance); // rejected before the search
    EXPECT_EQ(9u, rec.face_index);
}

TEST(RayCaster, FirstHitOnlyStopsAtTheFirstFaceInOrder) {
    auto sphere = unit_sphere(true);
    ksc::Object owner;
    set_unit_bounds(owner);
    // From behind: the far side (z = +1) comes first in face order, the near side (z = -1) later.
    const ksc::Ray ray = make_ray(0, 0, -5, 0, 0, 1);
    // The two records differ only in first_hit_only, which is an input that the caster reads from
    // the record.
    ksc::RayObjectIntersection nearest, first;
    first.first_hit_only = true;
    ASSERT_TRUE(ksc::detail::cast_ray_geometry(ray, &owner, sphere.get(), nearest, true));
    ASSERT_TRUE(ksc::detail::cast_ray_geometry(ray, &owner, sphere.get(), first, true));
    EXPECT_NEAR(4.0f, nearest.distance, 0.05f);
    // The +Z side lies in faces 462 and 463 and the -Z side in 494 and 495 of the same stack.
    // Stopping early therefore returns the far side at distance 6, although a face at distance 4
    // follows.
    EXPECT_NEAR(6.0f, first.distance, 0.05f);
    EXPECT_LT(first.face_index, nearest.face_index);
}

TEST(RayCaster, MeshCastUsesTheAbsoluteTransform) {
    auto sphere = unit_sphere(false);
    ksc::Object parent, owner;
    parent.add_child(&owner);
    parent.set_position(1, 0, 0);
    owner.set_position(2, 0, 0);
    // Together with the parent's offset this puts a sphere of radius 2 at x = 3, reaching from x =
    // 1 to 5 and up to z = 2. The ray from z = 10 then travels 8 units.
    owner.set_scale(2, 2, 2);
    set_unit_bounds(owner);
    // Replaces the radius of 1 set just before, so that the bound covers the scaled mesh.
    owner.bounding_volume_set_sphere_radius(2.0f);
    owner.bounding_volume_update(false);
    ksc::RayObjectIntersection rec;
    ASSERT_TRUE(
        ksc::detail::cast_ray_geometry(make_ray(3, 0, 10, 0, 0, -1), &owner, sphere.get(), rec, true));
    EXPECT_NEAR(8.0f, rec.distance, 0.1f);
    EXPECT_TRUE(XyzNear(rec.point, 3, 0, 2, 0.1f));
    // A ray along x = 0 would hit the untransformed sphere. It misses once the parent and owner
    // transforms are both applied, and the pretest is off so the triangles decide.
    EXPECT_FALSE(
        ksc::detail::cast_ray_geometry(make_ray(0, 0, 10, 0, 0, -1), &owner, sphere.get(), rec, false));
    // Unlinks the two local objects before their destructors run.
    parent.remove_child(&owner);
}

TEST(RayCaster, NothingToCastAtLeavesTheRecord) {
    ksc::Object owner;
    set_unit_bounds(owner);
    ksc::GeometryCore empty;
    // Has vertices but no faces, a different early exit from geometry that has neither.
    ksc::GeometryCore no_faces;
    no_faces.set_alloc_params_num_vertices(3);
    ASSERT_EQ(1, no_faces.alloc_vertex_data());
    const ksc::Ray ray = make_ray(0, 0, 5, 0, 0, -1);
    ksc::RayObjectIntersection rec;
    rec.hit = true;
    rec.distance = 5.0f;
    EXPECT_FALSE(ksc::detail::cast_ray_geometry(ray, &owner, nullptr, rec, true));
    EXPECT_FALSE(ksc::detail::cast_ray_geometry(ray, &owner, &empty, rec, true));
    EXPECT_FALSE(ksc::detail::cast_ray_geometry(ray, &owner, &no_faces, rec, true));
    // With nothing to search, even hit keeps its old value, unlike a pretest rejection, which
    // clears it. Callers must go by the return value.
    EXPECT_TRUE(rec.hit);
    EXPECT_EQ(5.0f, rec.distance);

    // Objects that are not meshes are not cast at.
    ksc::RayCaster caster;
    ksc::Camera camera;
    ksc::Light light;
    ksc::Object plain;
    for (ksc::Object* o : {static_cast<ksc::Object*>(&camera), static_cast<ksc::Object*>(&light), &plain,
                           static_cast<ksc::Object*>(nullptr)}) {
        EXPECT_FALSE(caster.cast_ray_object(ray, o, rec));
        EXPECT_FALSE(caster.cast_ray_object_v2(ray, o, rec, false));
    }
    EXPECT_FALSE(caster._cast_ray_mesh(ray, nullptr, rec));
    EXPECT_TRUE(rec.hit);
}

TEST(RayCaster, CentrePixelPicksTheFrontOfABox) {
    ksc::Camera c;
    c.set_viewport(0, 0, 800, 600);
    ksc::Ray ray;
    ASSERT_TRUE(ksc::RayCaster().get_ray(&c, 400, 300, ray));
    ksc::MeshBox box;
    ASSERT_EQ(1, box.build());
    // The ray still runs along x = 0, y = 0, so on the box it lands at local (-0.25, -0.5).
    box.set_position(0.25f, 0.5f, 0); // off the edges of the triangles
    // The box reaches 1 unit from its centre on each axis, so its corners are sqrt(3) away. A
    // smaller radius could make the pretest reject rays that hit near a corner.
    box.bounding_volume_set_sphere_radius(std::sqrt(3.0f));
    box.bounding_volume_update(false);
    ksc::RayCaster caster;
    for (bool pretest : {false, true}) {
        ksc::RayObjectIntersection rec;
        ASSERT_TRUE(caster.cast_ray_object_v2(ray, &box, rec, pretest));
        EXPECT_EQ(&box, rec.object);
        EXPECT_NEAR(8.0f, rec.distance, 1e-3f);
        EXPECT_TRUE(XyzNear(rec.point, 0, 0, 1));
        // The +Z side is the box's fifth face: triangles 32 to 39 of the default box.
        EXPECT_GE(rec.face_index, 32u);
        EXPECT_LT(rec.face_index, 40u);
    }
    // The box now covers x from 2 to 4, out of reach of a ray along x = 0.
    box.set_position(3, 0, 0);
    ksc::RayObjectIntersection miss;
    EXPECT_FALSE(caster.cast_ray_object(ray, &box, miss));
}

// ---- Projection into the viewport ----

TEST(RayCaster, ObjectPositionLandsAtItsWorldPlace) {
    ksc::Camera c;
    c.build_projection_ortho(-10, 10, -10, 10, 1, 100, true);
    c.set_viewport(0, 0, 200, 100);
    ksc::Object parent, o;
    parent.add_child(&o);
    parent.set_position(2, 1, 0);
    o.set_position(3, 1, 0); // world (5, 2, 0)
    ksc::RayCaster caster;
    // The 7 in w is a marker: the call is expected to fill x, y and z and leave w as it was.
    ksc::vec4 out(-1, -1, -1, 7);
    ASSERT_TRUE(caster.project_object_position_into_viewport(&c, &o, out));
    // Depth of a point 10 units in front in a 1 to 100 orthographic range.
    const float depth = (-(-2.0f / 99.0f) * 10.0f - 101.0f / 99.0f + 1.0f) * 0.5f;
    // x is (5 / 10 + 1) / 2 * 200 = 150 and y is (2 / 10 + 1) / 2 * 100 = 60. Here y grows upward
    // from the bottom of the viewport, the opposite of the pixel rows that get_ray takes.
    EXPECT_TRUE(Vec4Near(out, 150, 60, depth, 7, 1e-4f));

    ksc::vec4 out2;
    ASSERT_TRUE(caster.project_object_position_into_viewport_v2(
        c.get_projection_matrix(), c.get_view_matrix(), c.get_viewport(), o.get_absolute_transform(),
        ksc::vec4(0, 0, 0, 1), out2));
    EXPECT_TRUE(XyzNear(out2, out.x, out.y, out.z, 1e-5f));
    ksc::mat4 model;
    // The model offset and the local point add up to world (-5, 5, 0), which lands at (50, 75).
    // The depth is unchanged because z is still 0.
    model.init_translate(-5, 0, 0);
    ASSERT_TRUE(caster.project_object_position_into_viewport_v2(c.get_projection_matrix(),
                                                                c.get_view_matrix(), c.get_viewport(), model,
                                                                ksc::vec4(0, 5, 0, 1), out2));
    EXPECT_TRUE(XyzNear(out2, 50, 75, depth, 1e-4f));

    EXPECT_FALSE(caster.project_object_position_into_viewport(nullptr, &o, out));
    EXPECT_FALSE(caster.project_object_position_into_viewport(&c, nullptr, out));
    parent.remove_child(&o);
}
