// Mesh creation: empty meshes, the procedural shapes, ribbons, the resizing of built shapes and
// meshes read from a user library, with the engine core's vertex allocation parameters.
#include "api/scene/ksl_api_mesh.h"
#include "api/ksl_api_frame.h"
#include "api/common/ksl_api_user_library.h"

#include "ksl_engine_services.h"
#include "ksl_scene_data.h"
#include "ksl_scene_node_kinds.h"
#include "ksl_utils.h"

#include "base/ksc_limits.h"
#include "meshes/ksc_mesh.h"
#include "meshes/ksc_mesh_box.h"
#include "meshes/ksc_mesh_cylinder.h"
#include "meshes/ksc_mesh_gear.h"
#include "meshes/ksc_mesh_parametric.h"
#include "meshes/ksc_mesh_plane.h"
#include "meshes/ksc_mesh_ribbon.h"
#include "meshes/ksc_mesh_sphere.h"
#include "gpu/ksc_texture.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace ksl {

namespace {

// The default mesh creator makes plain meshes; a generator gets a node of the same making: the core
// node initialised without a renderer, then wrapped and filed in the current scene.
SceneNodeMesh* new_mesh_node(CoreServices* core, ksc::Mesh* mesh, ksc::Renderer* renderer) {
    // Takes ownership of the mesh from here on: it ends up wrapped by a filed node, or is deleted
    // when there is no scene to file it in. The caller must not touch the pointer after a null
    // return.
    SceneData* scene = core->_get_scene_data(nullptr);
    if (!scene) {
        delete mesh;
        return nullptr;
    }
    mesh->init(nullptr, nullptr);
    SceneNodeMesh* node = new SceneNodeMesh;
    // The renderer goes to the wrapper alone, since init above was given null. Wrapping and naming
    // come before add_node, so the scene does not receive a node that still lacks its mesh or
    // name.
    node->set_KSC_node(renderer, mesh);
    node->make_default_name(nullptr);
    scene->add_node(node);
    return node;
}

// The generator of a new node filed in the window (which must exist); null when nothing was made.
template <typename Generator>
Generator* create_generator(int window_id, CoreServices** core_out, SceneNodeMesh** node_out = nullptr) {
    // Stays null unless create_node runs the lambda, so callers test the returned generator before
    // they use core_out.
    CoreServices* core = nullptr;
    SceneNodeMesh* node = api::create_node(window_id, true, [&](CoreServices* c) {
        core = c;
        // The constructor takes just the vertex format. The full parameter set is applied later by
        // create_shape or by the ribbon creator.
        const ksc::VERTEX_FORMAT format = c->get_mesh_vertex_alloc_params().alloc_params.vertex_format;
        return new_mesh_node(c, new Generator(format), api::renderer(window_id));
    });
    *core_out = core;
    // create_shape asks for the node so that it can undo a failed build; the ribbon creator has
    // nothing to undo and leaves this null.
    if (node_out) *node_out = node;
    // The unchecked cast holds because the node wraps the Generator allocated in the lambda above.
    return node ? static_cast<Generator*>(node->get_KSC_node()) : nullptr;
}

// The id pointer is optional throughout the creators. It is written on success alone, so a failed
// call leaves the caller's variable as it was.
void write_id(int* id, const ksc::Mesh* mesh) {
    if (id) *id = mesh->getid();
}

// The road every shape creator takes: a generator with a copy of the engine core's parameters and
// its own build parameters, filed and then built. A build that fails takes its node away again.
template <typename Generator, typename Setup>
int create_shape(int window_id, int* id, Setup&& setup, bool check_build = true) {
    CoreServices* core = nullptr;
    SceneNodeMesh* node = nullptr;
    Generator* mesh = create_generator<Generator>(window_id, &core, &node);
    if (!mesh) return 0;
    // Allocation parameters and the shape's own parameters must both be in place before build,
    // which works from them. The setup callback runs right here, so callers can capture their
    // arguments by reference.
    mesh->set_vertex_alloc_params(core->get_mesh_vertex_alloc_params());
    setup(mesh);
    // The counter keeps running across calls on this thread, so it is sampled before the build and
    // compared afterwards. With 3 before and 4 after, this build had a count refused, even if it
    // answered 1.
    const uint64_t refusals = ksc::count_refusals_on_this_thread();
    const int built = mesh->build(nullptr);
    // The build traversal answers 1 whatever the generator did: a count refused on the way is the
    // generator's failure too, with its own line (the guess at memory would mislead).
    const bool refused = ksc::count_refusals_on_this_thread() != refusals;
    // With check_build false neither test applies and the node stays whatever the build answered.
    // Otherwise either sign of failure is enough: an answer of 1 with a refused count still undoes
    // the node, just without the general message below.
    if (check_build && (built != 1 || refused)) {
        if (!refused)
            Utils::tracef_error(
                "*** mesh (id=%d): build failed (probably due to a bad_alloc error: the number of "
                "vertices or faces is too large)",
                mesh->getid());
        // The id is read for the message before this call, because the mesh goes away with its
        // node.
        return api::undo_create(node);
    }
    write_id(id, mesh);
    return 1;
}

// A plain mesh from the engine core's default creator with the given parameters, in the window when
// it exists.
ksc::Mesh* create_plain_mesh(int window_id, const ksc::MeshDataVertexAttribsAllocParams& params) {
    SceneNodeMesh* node = api::create_node(window_id, false, [](CoreServices* c) {
        return c->_scene_graph_create_default_node_mesh(0, nullptr);
    });
    auto* mesh = node ? static_cast<ksc::Mesh*>(node->get_KSC_node()) : nullptr;
    // The parameters are set on the mesh after it has been created; this helper requests no vertex
    // or face memory. Callers that want storage make the allocation calls themselves.
    if (mesh) mesh->set_vertex_alloc_params(params);
    return mesh;
}

// A change of the engine core's current parameter set: 1, or 0 without an engine core.
template <typename Change> int change_params(Change&& change) {
    // The change lands in one set shared by the whole engine core, which the creators read when
    // they run. Settings therefore have to be made before the mesh they are meant for; the window
    // argument of the public setters is ignored.
    CoreServices* core = api::core();
    if (!core) return 0;
    change(core);
    return 1;
}

// The type constant is the sole guard for the unchecked cast, so Kind and type must name the same
// class at each call. A missing mesh and a mesh of another kind both give null.
template <typename Kind> Kind* find_kind(int mesh_id, ksc::NODE_TYPE type) {
    ksc::Node* mesh = api::find_mesh(0, mesh_id);
    return mesh && mesh->get_type() == type ? static_cast<Kind*>(mesh) : nullptr;
}

} // namespace
} // namespace ksl

using namespace ksl;

// ---- Allocation parameters ----

int ksl_mesh_set_vertex_alloc_params(int, int use_std_attribs, uint32_t num_user_attribs, int separate_arrays,
                                     int force_face_u32, int alignment, int vertex_particles) {
    // Writes six settings in one go, so a call replaces whatever the single-setting functions
    // below had chosen for these. Flags are C integers, and any non-zero value counts as on.
    return change_params([&](CoreServices* core) {
        core->set_mesh_vertex_alloc_params_use_std_attribs(use_std_attribs != 0);
        core->set_mesh_vertex_alloc_params_num_user_attribs(num_user_attribs);
        core->set_mesh_vertex_alloc_params_use_separate_arrays(separate_arrays != 0);
        core->set_mesh_vertex_alloc_params_force_face_u32(force_face_u32 != 0);
        core->set_mesh_vertex_alloc_params_alignment(alignment);
        core->set_mesh_vertex_alloc_params_use_vertex_particles(vertex_particles != 0);
    });
}

int ksl_mesh_set_vertex_alloc_params_separate_vertex_arrays(int, int state) {
    // Changes this one setting and leaves the rest of the shared set alone.
    return change_params(
        [&](CoreServices* core) { core->set_mesh_vertex_alloc_params_use_separate_arrays(state != 0); });
}

int ksl_mesh_set_vertex_alloc_params_force_face_u32(int, int state) {
    return change_params(
        [&](CoreServices* core) { core->set_mesh_vertex_alloc_params_force_face_u32(state != 0); });
}

int ksl_mesh_alloc_params_set_vertex_attrib_dim(int, uint32_t index, int dimension) {
    // Attribute dimensions are not among the settings of ksl_mesh_set_vertex_alloc_params, so they
    // need this separate call, one attribute at a time.
    return change_params([&](CoreServices* core) {
        core->set_mesh_vertex_alloc_params_set_vertex_attrib_dim(index, dimension);
    });
}

// ---- Empty meshes ----

int KSL_C_Mesh_Create(int window, int* id, int separate_arrays, int alignment, int) {
    // The engine core is looked up merely as a precondition; none of its settings are read here.
    CoreServices* core = api::core();
    if (!core) return 0;
    // A fresh default set: this creator ignores the engine core's current one.
    ksc::MeshDataVertexAttribsAllocParams params;
    // Just these two fields come from the caller, and the others keep their defaults. The last,
    // unnamed argument has no effect.
    params.alloc_params.use_separate_arrays = separate_arrays != 0;
    params.alloc_params.alignment = alignment;
    ksc::Mesh* mesh = create_plain_mesh(window, params);
    if (!mesh) return 0;
    write_id(id, mesh);
    return 1;
}

int ksl_mesh_create_v2(int window, int* id) {
    CoreServices* core = api::core();
    if (!core) return 0;
    // Uses the shared set as it stands now, unlike KSL_C_Mesh_Create. The mesh gets its vertices
    // and faces through a later ksl_mesh_alloc_mesh_data.
    ksc::Mesh* mesh = create_plain_mesh(window, core->get_mesh_vertex_alloc_params());
    if (!mesh) return 0;
    write_id(id, mesh);
    return 1;
}

int ksl_mesh_alloc_mesh_data(int mesh_id, uint32_t num_vertices, uint32_t num_faces) {
    CoreServices* core = api::core();
    auto* mesh = static_cast<ksc::Mesh*>(api::find_mesh(0, mesh_id));
    if (!core || !mesh) return 0;
    // Both counts before either allocation, so that a refused call leaves nothing behind.
    char who[64];
    // The longest possible label, with id -2147483648, is 37 characters and a terminator, so it
    // fits the 64 bytes.
    snprintf(who, sizeof(who), "mesh (id=%d) alloc_mesh_data", mesh_id);
    if (!ksc::mesh_counts_allowed(who, num_vertices, num_faces)) return 0;
    // A local copy, so the vertex count set next does not leak into the shared set. It also
    // replaces the parameters given at creation: a setting changed between creating the mesh and
    // this call takes effect here.
    ksc::MeshDataVertexAttribsAllocParams params = core->get_mesh_vertex_alloc_params();
    params.set_num_vertices(num_vertices);
    mesh->set_vertex_alloc_params(params);
    if (!mesh->alloc_vertex_data()) {
        Utils::tracef_error("*** mesh (id=%d): vertex memory allocation failed - # vertices=%zu", mesh_id,
                            static_cast<size_t>(num_vertices));
        return 0;
    }
    // Success here is exactly 1, whereas the vertex allocation above is tested for being non-zero.
    // Vertices come first, so a failure there skips the face allocation.
    if (mesh->alloc_face_data(num_faces, false) != 1) {
        Utils::tracef_error("*** mesh (id=%d): face memory allocation failed - # faces=%zu", mesh_id,
                            static_cast<size_t>(num_faces));
        return 0;
    }
    return 1;
}

// ---- Procedural shapes ----

int KSL_C_Mesh_Create_Plane(int window, int* id, float width, float height, int wsegs, int hsegs, float ax,
                            float ay, float az) {
    return create_shape<ksc::MeshPlane>(window, id, [&](ksc::MeshPlane* m) {
        m->set_build_params_v2(width, height, wsegs, hsegs, ax, ay, az);
    });
}

int KSL_C_Mesh_Create_Quad(int window, int* id, float width, float height) {
    return create_shape<ksc::MeshQuad>(window, id,
                                       [&](ksc::MeshQuad* m) { m->set_build_params(width, height); });
}

int KSL_C_Mesh_Create_Triangle(int window, int* id) {
    // The triangle takes no build parameters, so its setup is empty; the allocation parameters are
    // still applied by create_shape.
    return create_shape<ksc::MeshTriangle>(window, id, [](ksc::MeshTriangle*) {});
}

int KSL_C_Mesh_Create_Torus(int window, int* id, float radius, float tube_radius, int slices) {
    return create_shape<ksc::MeshTorus>(
        window, id, [&](ksc::MeshTorus* m) { m->set_build_params(radius, tube_radius, slices); });
}

int KSL_C_Mesh_Create_PQTorus(int window, int* id, int slices, int stacks, float radius, float tube_radius,
                              float frequency, float phase, float amplitude, float u_tiling, float v_tiling,
                              float p, float q) {
    return create_shape<ksc::MeshPQTorus>(window, id, [&](ksc::MeshPQTorus* m) {
        m->set_build_params(slices, stacks, radius, tube_radius, frequency, phase, amplitude, u_tiling,
                            v_tiling, p, q);
    });
}

int KSL_C_Mesh_Create_Sphere(int window, int* id, float radius, int slices, int stacks) {
    // Slices come before stacks here. The cylinder below takes them the other way round, and since
    // both are int the compiler would not notice a swap.
    return create_shape<ksc::MeshSphere>(
        window, id, [&](ksc::MeshSphere* m) { m->set_build_params(radius, slices, stacks); });
}

int ksl_mesh_create_icosphere(int window, int* id, float radius, int level) {
    return create_shape<ksc::MeshIcoSphere>(
        window, id, [&](ksc::MeshIcoSphere* m) { m->set_build_params(radius, level); });
}

int KSL_C_Mesh_Create_Cylinder(int window, int* id, int axis, float radius, float height, int stacks,
                               int slices) {
    return create_shape<ksc::MeshCylinder>(
        window, id, [&](ksc::MeshCylinder* m) { m->set_build_params(axis, radius, height, stacks, slices); });
}

int KSL_C_Mesh_Create_Ellipse(int window, int* id, float radius_x, float radius_z, int slices, int rings,
                              float angle) {
    return create_shape<ksc::MeshEllipse>(window, id, [&](ksc::MeshEllipse* m) {
        m->set_build_params(radius_x, radius_z, slices, rings, angle);
    });
}

int KSL_C_Mesh_Create_Disc(int window, int* id, float radius, float width, int slices) {
    return create_shape<ksc::MeshDisc>(window, id,
                                       [&](ksc::MeshDisc* m) { m->set_build_params(radius, width, slices); });
}

int ksl_mesh_create_platonic_solid_v2(int window, int* id, int num_faces, float size) {
    // Picks the solid by its number of faces and uses a different generator from
    // ksl_mesh_create_platonic_solid, which goes by name.
    return create_shape<ksc::MeshPlatonicSolid>(
        window, id, [&](ksc::MeshPlatonicSolid* m) { m->set_build_params(num_faces, size); });
}

int ksl_mesh_create_box_8v(int window, int* id, float width, float height, float depth) {
    // The final false turns off the build check: once the node is filed, this returns 1 and writes
    // the id without looking at the build's answer.
    return create_shape<ksc::MeshBox8v>(
        window, id, [&](ksc::MeshBox8v* m) { m->set_build_params(width, height, depth); }, false);
}

int KSL_C_Mesh_Create_Box(int window, int* id, float width, float height, float depth, int xsegs, int ysegs,
                          int zsegs) {
    return create_shape<ksc::MeshBox>(
        window, id, [&](ksc::MeshBox* m) { m->set_build_params(width, height, depth, xsegs, ysegs, zsegs); });
}

int ksl_mesh_create_terrain(int window_id, int* id, int texture_id, int segments, float height_scale,
                            float half_size, float min_height) {
    // The texture is looked up before anything is created, so an unknown id returns 0 without
    // leaving a node in the scene.
    auto* texture = static_cast<ksc::Texture*>(api::find_texture(window_id, texture_id));
    if (!texture) return 0;
    return create_shape<ksc::MeshTerrain>(window_id, id, [&](ksc::MeshTerrain* m) {
        m->set_build_params(texture, segments, height_scale, half_size, min_height);
    });
}

int ksl_mesh_create_gear(int window, int* id, float inner_radius, float outer_radius, float tooth_depth,
                         int teeth, float width) {
    return create_shape<ksc::MeshGear>(window, id, [&](ksc::MeshGear* m) {
        m->set_build_params(inner_radius, outer_radius, tooth_depth, teeth, width);
    });
}

namespace {

// One generator class makes all the shapes below, and the name selects which. The name is set
// before the parameter callback runs, so the two must agree: a new shape needs both its string and
// the matching setter.
template <typename Params> int create_par_shape(int window, int* id, const char* shape, Params&& params) {
    return create_shape<ksc::MeshParShape>(window, id, [&](ksc::MeshParShape* m) {
        m->set_shape_type(shape);
        params(m);
    });
}

} // namespace

// The generator builds other shapes too, and a missing name gives its default knot: only the solids
// are taken by name here.
int ksl_mesh_create_platonic_solid(int window, int* id, const char* shape) {
    // Names are compared exactly, including case and this spelling: "octohedron" is accepted,
    // while "octahedron" or "Cube" is refused.
    static const char* const solids[] = {"tetrahedron", "cube", "octohedron", "dodecahedron", "icosahedron"};
    bool known = false;
    for (const char* solid : solids)
        known = known || (shape && strcmp(shape, solid) == 0);
    // A null name leaves known false as well, so it is refused here and printed as nil. The test
    // runs before any node is made.
    if (!known) {
        Utils::tracef_error("*** kz_mesh.create_platonic_solid: no solid named (%s); the solids are "
                            "tetrahedron, cube, octohedron, dodecahedron or icosahedron",
                            shape ? shape : "nil");
        return 0;
    }
    // The name alone defines the solid, so there are no parameters to set.
    return create_par_shape(window, id, shape, [](ksc::MeshParShape*) {});
}

int ksl_mesh_create_trefoil_knot(int window, int* id, int slices, int stacks) {
    return create_par_shape(window, id, "trefoil_knot",
                            [&](ksc::MeshParShape* m) { m->set_build_params_trefoil_knot(slices, stacks); });
}

int ksl_mesh_create_klein_bottle(int window, int* id, int slices, int stacks) {
    return create_par_shape(window, id, "klein_bottle",
                            [&](ksc::MeshParShape* m) { m->set_build_params_klein_bottle(slices, stacks); });
}

int ksl_mesh_create_parametric_sphere(int window, int* id, int slices, int stacks) {
    // The shape name is plain "sphere" although the setter says parametric_sphere;
    // "subdivided_sphere" below is a separate shape with a level instead of slices and stacks.
    return create_par_shape(window, id, "sphere", [&](ksc::MeshParShape* m) {
        m->set_build_params_parametric_sphere(slices, stacks);
    });
}

int ksl_mesh_create_subdivided_sphere(int window, int* id, int level) {
    return create_par_shape(window, id, "subdivided_sphere",
                            [&](ksc::MeshParShape* m) { m->set_build_params_subdivided_sphere(level); });
}

int ksl_mesh_create_rock(int window, int* id, int seed, int level) {
    return create_par_shape(window, id, "rock",
                            [&](ksc::MeshParShape* m) { m->set_build_params_rock(seed, level); });
}

int ksl_mesh_create_lsystem(int window, int* id, int slices, int max_depth, const char* program) {
    return create_par_shape(window, id, "lsystem", [&](ksc::MeshParShape* m) {
        m->set_build_params_lsystem(slices, max_depth, program);
    });
}

// ---- Ribbons ----

int ksl_mesh_create_ribbon(int window_id, int* id, float thickness) {
    // Does not go through create_shape because there is nothing to build yet: the ribbon starts
    // with its parameters and a thickness, and its points arrive through
    // ksl_mesh_ribbon_add_point.
    CoreServices* core = nullptr;
    ksc::MeshRibbon* ribbon = create_generator<ksc::MeshRibbon>(window_id, &core);
    if (!ribbon) return 0;
    ribbon->set_vertex_alloc_params(core->get_mesh_vertex_alloc_params());
    ribbon->set_thickness(thickness);
    write_id(id, ribbon);
    return 1;
}

namespace {

// Like find_kind, but it searches with the caller's window where find_kind passes 0. An id that
// belongs to another kind of mesh gives null, so the ribbon calls return 0 for it.
ksc::MeshRibbon* find_ribbon(int window, int mesh_id) {
    ksc::Node* mesh = api::find_mesh(window, mesh_id);
    return mesh && mesh->get_type() == ksc::NODE_TYPE_MESH_RIBBON ? static_cast<ksc::MeshRibbon*>(mesh)
                                                                  : nullptr;
}

} // namespace

int ksl_mesh_ribbon_add_point(int window, int mesh, float x, float y, float z, float w, float r, float g,
                              float b, float a, uint32_t* count) {
    ksc::MeshRibbon* ribbon = find_ribbon(window, mesh);
    if (!ribbon) return 0;
    // The number returned by add_point is what the caller receives through count, which may be
    // null when it is not wanted.
    const int n = ribbon->add_point(ksc::vec4(x, y, z, w), ksc::vec4(r, g, b, a));
    if (count) *count = static_cast<uint32_t>(n);
    return 1;
}

int ksl_mesh_ribbon_set_cross_vector(int window, int mesh, float x, float y, float z) {
    ksc::MeshRibbon* ribbon = find_ribbon(window, mesh);
    if (!ribbon) return 0;
    // The fourth component is 0 because this is a direction, not a position.
    ribbon->set_cross_vector(ksc::vec4(x, y, z, 0.0f));
    return 1;
}

// ---- Resizing built shapes ----

int ksl_mesh_update_plane_size(int mesh, float width, float height) {
    ksc::MeshPlane* plane = find_kind<ksc::MeshPlane>(mesh, ksc::NODE_TYPE_MESH_PLANE);
    if (!plane) return 0;
    // Only width and height are passed on; the segment counts and axis given at creation are not
    // part of this call.
    plane->update_size(width, height);
    return 1;
}

int KSL_C_Mesh_Update_Quad_Size_ptr(void* mesh, float width, float height) {
    // The caller's raw pointer goes through live_node with the expected type before it is cast or
    // used, and a null result ends the call with 0.
    auto* quad = static_cast<ksc::MeshQuad*>(api::live_node(mesh, ksc::NODE_TYPE_MESH_QUAD, false));
    if (!quad) return 0;
    quad->update_params(width, height);
    return 1;
}

int KSL_C_Mesh_Update_Quad_Size(int mesh, float width, float height) {
    ksc::MeshQuad* quad = find_kind<ksc::MeshQuad>(mesh, ksc::NODE_TYPE_MESH_QUAD);
    // Resolves the id and then shares the pointer version, so both entries resize in the same way.
    // The kind is checked in each of them.
    return quad ? KSL_C_Mesh_Update_Quad_Size_ptr(quad, width, height) : 0;
}

int ksl_mesh_update_box_size(int mesh_id, float width, float height, float depth) {
    ksc::Node* mesh = api::find_mesh(0, mesh_id);
    if (!mesh) return 0;
    // Two unrelated generator classes answer to "box", each with its own update call, so the type
    // is tested twice here instead of using find_kind. Other kinds of mesh fall through to 0.
    if (mesh->get_type() == ksc::NODE_TYPE_MESH_BOX) {
        static_cast<ksc::MeshBox*>(mesh)->update_size(width, height, depth);
        return 1;
    }
    if (mesh->get_type() == ksc::NODE_TYPE_MESH_BOX_8V) {
        static_cast<ksc::MeshBox8v*>(mesh)->update_params(width, height, depth);
        return 1;
    }
    return 0;
}

int ksl_mesh_update_box_face_uv_tiling(int mesh, uint32_t face, float u_tiling, float v_tiling) {
    // The index is unsigned, so one comparison limits it to 0 to 5; a negative value from the
    // caller arrives as a huge number and is refused too. The six-element arrays below rely on
    // this.
    if (face >= 6) return 0;
    ksc::MeshBox* box = find_kind<ksc::MeshBox>(mesh, ksc::NODE_TYPE_MESH_BOX);
    if (!box) return 0;
    int flags[6] = {0, 0, 0, 0, 0, 0};
    ksc::vec2 tiling[6];
    for (ksc::vec2& t : tiling)
        t.x = t.y = 1.0f;
    // Flags the one face to change and gives its tiling, while the others keep flag 0 and a
    // neutral 1 by 1. For face 2 with tiling 4 by 3, the flags become 0,0,1,0,0,0 and tiling[2]
    // becomes (4, 3).
    flags[face] = 1;
    tiling[face].x = u_tiling;
    tiling[face].y = v_tiling;
    box->update_vertices_uv_tiling(flags, tiling);
    return 1;
}

// ---- Meshes from a user library ----

namespace {

// The records a user library hands over.
struct UserVertex {
    // The field order is a binary contract with the library: eight packed floats, 32 bytes a
    // vertex. Reordering or adding fields would misread existing libraries.
    float position[3];
    float normal[3];
    float uv[2];
};
struct UserFace {
    uint32_t index[3];
    // Not read, but it keeps each face record at 16 bytes. Without it faces[1] would be read from
    // byte 12 instead of byte 16, and the indices would shift from the second face on.
    uint32_t unused;
};

using CountFn = int (*)(const char*);
using DataFn = void* (*)(const char*);

// Checks everything the library supplies before a mesh is created, then copies its records into a
// plain mesh. Bad arguments, a missing symbol or bad data therefore return 0 with the scene
// untouched.
int create_from_library(int window_id, const char* name, bool absolute_allowed, const char* param, int* id) {
    if (!name || !param) return 0;
    CoreServices* core = api::core();
    // The window must exist here, and this is tested before the library is opened.
    if (!core || !api::window(window_id)) return 0;
    // Stays in scope to the end of the function, so the library object outlives the loops that
    // read the library's arrays.
    api::UserLibrary lib;
    if (!lib.open("mesh", name, absolute_allowed)) return 0;

    // All four symbols are required. The casts cannot verify signatures, so a library must export
    // functions taking one string and returning an int for the counts or a pointer for the arrays.
    auto num_vertices_fn = reinterpret_cast<CountFn>(lib.symbol("mesh_get_num_vertices"));
    auto num_faces_fn = reinterpret_cast<CountFn>(lib.symbol("mesh_get_num_faces"));
    auto vertices_fn = reinterpret_cast<DataFn>(lib.symbol("mesh_get_vertices"));
    auto faces_fn = reinterpret_cast<DataFn>(lib.symbol("mesh_get_faces"));
    if (!num_vertices_fn || !num_faces_fn || !vertices_fn || !faces_fn) return 0;

    // The same param string goes to all four functions, so counts and arrays describe the same
    // mesh. The arrays are read and not freed here.
    const int num_vertices = num_vertices_fn(param);
    const int num_faces = num_faces_fn(param);
    const auto* vertices = static_cast<const UserVertex*>(vertices_fn(param));
    const auto* faces = static_cast<const UserFace*>(faces_fn(param));
    // The counts are signed, so zero and negative values are refused here; the later casts to
    // unsigned depend on that.
    if (num_vertices <= 0 || !vertices || num_faces <= 0 || !faces) return 0;
    // A face naming a vertex the library did not hand over would send the GPU past the vertex buffer.
    for (int f = 0; f < num_faces; ++f)
        for (uint32_t index : faces[f].index)
            if (index >= static_cast<uint32_t>(num_vertices)) {
                // Valid indices run from 0 to num_vertices - 1: with 8 vertices, index 7 passes
                // and index 8 ends up here. The first bad index stops the load.
                Utils::tracef_error("*** mesh: user mesh library %s - face %d names vertex %u of %d",
                                    lib.path().c_str(), f, index, num_vertices);
                return 0;
            }

    // Again a local copy, so this mesh's vertex count stays out of the shared set.
    ksc::MeshDataVertexAttribsAllocParams params = core->get_mesh_vertex_alloc_params();
    params.set_num_vertices(static_cast<uint32_t>(num_vertices));
    ksc::Mesh* mesh = create_plain_mesh(window_id, params);
    if (!mesh) return 0;
    if (!mesh->alloc_vertex_data() || mesh->alloc_face_data(static_cast<unsigned>(num_faces), false) != 1)
        return 0;
    for (int v = 0; v < num_vertices; ++v) {
        const UserVertex& uv = vertices[v];
        // Positions get a fourth component of 1 and normals get 0, the usual homogeneous form in
        // which translation moves points but not directions.
        mesh->set_vertex_position(v, ksc::vec4(uv.position[0], uv.position[1], uv.position[2], 1.0f));
        mesh->set_vertex_normal(v, ksc::vec4(uv.normal[0], uv.normal[1], uv.normal[2], 0.0f));
        mesh->set_vertex_uv(v, ksc::vec4(uv.uv[0], uv.uv[1], 0.0f, 0.0f), 0);
    }
    // The library's records carry no colour, so every vertex is made opaque white.
    mesh->set_vertices_color(1.0f, 1.0f, 1.0f, 1.0f, nullptr);
    for (int f = 0; f < num_faces; ++f)
        mesh->set_face_indexes(f, faces[f].index[0], faces[f].index[1], faces[f].index[2]);
    // Written last, once all the data has been copied, so a caller does not receive the id of a
    // half-filled mesh.
    write_id(id, mesh);
    return 1;
}

} // namespace

int ksl_mesh_create_from_dynlib_v2(int window, const char* path, const char* param, int* id) {
    // This entry permits absolute paths without asking, while the one below leaves that to its
    // flag. Otherwise both run the same loader.
    return create_from_library(window, path, true, param, id);
}

// Without the absolute flag the name follows the demo directory.
int ksl_mesh_create_from_dynlib(int window, const char* name, int absolute, const char* param, int* id) {
    return create_from_library(window, name, absolute != 0, param, id);
}

void ksl_mesh_set_user_libraries_state(int allowed) {
    // Any non-zero value means allowed, and the getter below reports it back as exactly 1 or 0.
    // Neither call needs an engine core or a window.
    api::set_user_libraries_allowed(allowed != 0);
}

int ksl_mesh_get_user_libraries_state() {
    return api::user_libraries_allowed() ? 1 : 0;
}
