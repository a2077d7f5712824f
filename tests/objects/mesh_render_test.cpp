// How a mesh draws through the renderer: material and program binding, the geometry steps,
// material subsets, shared-buffer slabs and vertex-buffer mapping.
#include <gtest/gtest.h>

#include "gpu/ksc_gpu_program.h"
#include "objects/ksc_material.h"
#include "meshes/ksc_mesh.h"
#include "gpu/ksc_texture.h"
#include "mesh_recording_renderer.h"

#include <string>
#include <vector>

using ksc::GeometryCore;
using ksc::Mesh;
using kstest::MeshRecordingRenderer;
using Calls = std::vector<std::string>;

namespace {

// RecordingRenderer's log is filtered with only(), which compares the whole first word, so "bind"
// does not also pick up "bind_uniforms null" and both need their own entry. Calls such as
// "gl2_matrix_load" fall outside this list and are dropped from the comparison.
const std::vector<std::string> kGeometryWords = {"material", "bind_uniforms", "upload", "update",
                                                 "bind",     "draw",          "unbind"};

// A material whose fixed-function colours show up in the recorded calls: "material <r> ...".
ksc::Material* coloured_material(float red) {
    ksc::Material* m = new ksc::Material;
    m->set_use_fixed_material_colors_state(true);
    m->set_ambient(red, 0, 0, 1);
    return m;
}

// The text is built from the material's own getters, so the tests need not know the default
// diffuse, specular or shininess values. It is compared as an exact string: three colours of three
// numbers, then shininess, starting "material 0.25 0 0 / " for a red of 0.25.
std::string material_call(const ksc::Material* m) {
    char text[200];
    const ksc::vec4& a = m->get_ambient();
    const ksc::vec4& d = m->get_diffuse();
    const ksc::vec4& s = m->get_specular();
    snprintf(text, sizeof(text), "material %g %g %g / %g %g %g / %g %g %g / %g", a.x, a.y, a.z, d.x, d.y, d.z,
             s.x, s.y, s.z, m->get_shininess());
    return text;
}

// A mesh of `materials.size()` faces whose face f uses the material with index materials[f].
Mesh* mesh_with_faces(const std::vector<ksc::Material*>& list, const std::vector<int>& materials) {
    // The mesh comes from new and is handed to the caller, and each test ends by calling release()
    // on it. The materials are not released by the tests themselves.
    Mesh* mesh = new Mesh;
    for (ksc::Material* m : list)
        mesh->add_material(m);
    const uint32_t n = static_cast<uint32_t>(materials.size());
    // Faces overlap like a strip, face f using vertices f, f + 1 and f + 2, so n faces need n + 2
    // vertices: 20 faces take 22, the last one using 19, 20 and 21.
    mesh->set_vertex_alloc_params_num_vertices(n + 2);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so does not compile in
    // a function that returns a pointer.
    EXPECT_EQ(1, mesh->alloc_vertex_data());
    EXPECT_EQ(1, mesh->alloc_face_data(n, false));
    for (uint32_t f = 0; f < n; ++f) {
        mesh->get_mesh_data()->set_face_indices(f, f, f + 1, f + 2);
        // Faces are tied to a material's id, not to its place in the list. A negative entry must
        // be tested before the lookup, as the list may be empty.
        if (materials[f] >= 0) mesh->set_face_material(list[size_t(materials[f])]->getid(), f);
    }
    return mesh;
}

Calls geometry_calls(const std::string& material, const std::string& draw) {
    Calls c;
    if (!material.empty()) c.push_back(material);
    c.insert(c.end(), {"bind_uniforms null", "upload", "update", "bind", draw, "unbind"});
    return c;
}

} // namespace

TEST(MeshRender, TwoMaterialsDrawTheirOwnFaceRuns) {
    MeshRecordingRenderer r;
    ksc::Material* a = coloured_material(0.25f);
    ksc::Material* b = coloured_material(0.75f);
    std::vector<int> faces(20, 0);
    for (int f = 10; f < 20; ++f)
        faces[size_t(f)] = 1;
    Mesh* mesh = mesh_with_faces({a, b}, faces);
    // Before the subsets exist the mesh draws all faces once with its first material.
    mesh->render(&r);
    EXPECT_EQ(geometry_calls(material_call(a), "draw all"), r.only(kGeometryWords));

    mesh->init_subsets();
    ASSERT_EQ(2u, mesh->get_num_subsets());
    // Clearing the log leaves just the second render to compare.
    r.calls.clear();
    EXPECT_EQ(1, mesh->render(&r));
    // The whole sequence repeats for each subset, material and upload included, in the order the
    // materials were added.
    Calls expected = geometry_calls(material_call(a), "draw 0-9");
    const Calls second = geometry_calls(material_call(b), "draw 10-19");
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(expected, r.only(kGeometryWords));
    // The active subset must be cleared after rendering, since the draw call reads its face range
    // from it and would otherwise record a range where "draw all" is due.
    EXPECT_EQ(nullptr, mesh->get_mesh_data()->get_active_subset());
    mesh->release(&r);
}

TEST(MeshRender, SubsetRanges) {
    // A range holds the lowest and highest face that use the material, not an exact set. With {0,
    // 1, 0} the first material gets 0-2, which also covers face 1 of the second. A material found
    // on no face returns 0 and keeps first 0 and last 0xFFFFFFFF.
    struct Case {
        const char* what;
        std::vector<int> faces; // material index per face, -1 for none of the listed
        std::vector<int> results;
        std::vector<std::pair<uint32_t, uint32_t>> ranges;
    } cases[] = {
        {"interleaved runs span the faces between", {0, 1, 0}, {1, 1}, {{0, 2}, {1, 1}}},
        {"one face", {-1, 1, -1}, {0, 1}, {{0, 0xFFFFFFFFu}, {1, 1}}},
        {"a material without faces", {0, 0, 0}, {1, 0}, {{0, 2}, {0, 0xFFFFFFFFu}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ksc::Material* a = new ksc::Material;
        ksc::Material* b = new ksc::Material;
        Mesh* mesh = mesh_with_faces({a, b}, c.faces);
        mesh->init_subsets();
        ASSERT_EQ(2u, mesh->get_num_subsets());
        const ksc::MaterialSubset* s = mesh->get_mesh_data()->get_material_subsets();
        for (unsigned int j = 0; j < 2; ++j) {
            EXPECT_EQ(j == 0 ? a->getid() : b->getid(), s[j].material_id);
            EXPECT_EQ(c.ranges[j].first, s[j].first_face) << j;
            EXPECT_EQ(c.ranges[j].second, s[j].last_face) << j;
            // init_subsets() has already filled the stored array, so the return value for each
            // material is checked by a direct call on a separate subset.
            ksc::MaterialSubset fresh;
            EXPECT_EQ(c.results[j], mesh->_init_material_subset(j, &fresh)) << j;
        }
        // Index 2 is one past the last material. The null call shows that nothing is written
        // through the pointer, and the next one that a real subset keeps its initial material_id
        // of 0.
        EXPECT_EQ(0, mesh->_init_material_subset(2, nullptr));
        ksc::MaterialSubset untouched;
        EXPECT_EQ(0, mesh->_init_material_subset(2, &untouched));
        EXPECT_EQ(0, untouched.material_id);
        mesh->release(nullptr);
    }
}

TEST(MeshRender, SubsetCallsOutsideTheSubsetsDoNothing) {
    MeshRecordingRenderer r;
    Mesh* mesh = mesh_with_faces({new ksc::Material}, {0, 0});
    mesh->render_subset(&r, 0); // no subsets yet
    mesh->init_subsets();
    // One material gives one subset, so index 1 is the first one out of range.
    mesh->render_subset(&r, 1);
    mesh->render_subset_geometry(&r, 5);
    mesh->render_subset_geometry_draw(&r, 1);
    EXPECT_TRUE(r.only({"draw"}).empty());

    // render_subset_geometry wraps the draw in upload, update, bind and unbind, while
    // render_subset_geometry_draw records the draw alone. That is why "draw 0-1" appears twice but
    // the other steps once.
    mesh->render_subset_geometry(&r, 0);
    mesh->render_subset_geometry_draw(&r, 0);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((Calls{"upload", "update", "bind", "draw 0-1", "unbind", "draw 0-1"}),
              r.only({"upload", "update", "bind", "draw", "unbind"}));
    EXPECT_EQ(nullptr, mesh->get_mesh_data()->get_active_subset());
    mesh->release(nullptr);
}

TEST(MeshRender, WithoutMaterialsOneDraw) {
    MeshRecordingRenderer r;
    Mesh* mesh = mesh_with_faces({}, {-1});
    mesh->init_subsets();
    EXPECT_EQ(0u, mesh->get_num_subsets());
    mesh->render(&r);
    // The log is compared unfiltered here, so the matrix load must come first and no material call
    // may appear.
    EXPECT_EQ(
        (Calls{"gl2_matrix_load", "bind_uniforms null", "upload", "update", "bind", "draw all", "unbind"}),
        r.calls);
    mesh->release(nullptr);
}

TEST(MeshRender, SlabSkipsTheGeometrySteps) {
    MeshRecordingRenderer r;
    ksc::Material* a = coloured_material(0.5f);
    Mesh* mesh = mesh_with_faces({a}, {0});
    mesh->set_mega_geometry_slab_id(3);
    mesh->render(&r);
    // Material, matrices and uniforms are still set up, but upload, update, bind, draw and unbind
    // are all absent. Comparing the full log makes any extra call fail.
    EXPECT_EQ((Calls{material_call(a), "gl2_matrix_load", "bind_uniforms null"}), r.calls);
    // The attribute choice still follows the renderer's state.
    EXPECT_TRUE(mesh->get_mesh_data()->use_gl2_built_in_vertex_attribs_get_state());
    mesh->release(nullptr);
}

TEST(MeshRender, FixedFunctionTexturingFollowsTheProgram) {
    struct Case {
        const char* what;
        bool texture, program;
        Calls expected;
    } cases[] = {
        {"texture, no program",
         true,
         false,
         {"tex2d on", "upload", "update", "bind", "draw all", "unbind", "tex2d off"}},
        {"no texture, no program", false, false, {"upload", "update", "bind", "draw all", "unbind"}},
        {"texture and program",
         true,
         true,
         {"activate", "upload", "update", "bind", "draw all", "unbind", "activate null"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MeshRecordingRenderer r;
        ksc::Material* m = new ksc::Material;
        if (c.texture) m->add_texture(new ksc::Texture);
        ksc::GpuProgram* program = nullptr;
        if (c.program) {
            program = new ksc::GpuProgram;
            m->set_gpu_program(program);
        }
        Mesh* mesh = mesh_with_faces({m}, {0});
        mesh->render(&r);
        // Matching on the first word lets "tex2d" cover both on and off, and "activate" also cover
        // "activate null". With a program set, the texture causes no tex2d calls at all.
        EXPECT_EQ(c.expected, r.only({"tex2d", "upload", "update", "bind", "draw", "unbind", "activate"}));
        if (program) {
            // A program without generic attributes: the mesh and its store switch to the built-in ones.
            EXPECT_TRUE(mesh->get_use_fixed_mvp_matrices_state());
            EXPECT_FALSE(mesh->get_mesh_data()->get_use_generic_vertex_attribs_state());
        }
        mesh->release(nullptr);
    }
}

TEST(MeshRender, VertexAttribChoice) {
    MeshRecordingRenderer r;
    Mesh mesh;
    GeometryCore* g = mesh.get_mesh_data();
    ksc::GpuProgramData program;
    program.set_use_generic_vertex_attribs_state(true);
    r.active = &program;
    mesh.render_prepare_vertex_attribs(&r);
    EXPECT_TRUE(g->get_use_generic_vertex_attribs_state());
    EXPECT_FALSE(g->use_gl2_built_in_vertex_attribs_get_state());

    // The choice is stored in the geometry and outlives the call, so this step must follow the
    // generic one to show that it is switched back.
    r.active = nullptr;
    mesh.render_prepare_vertex_attribs(&r);
    EXPECT_FALSE(g->get_use_generic_vertex_attribs_state());
    EXPECT_TRUE(g->use_gl2_built_in_vertex_attribs_get_state());

    // Other APIs and no renderer leave the store alone.
    r.active = &program;
    // The active program asks for generic attributes, which would turn the state true under the
    // renderer's initial API. Staying false therefore shows that the store was not touched.
    r.set_api_type(ksc::KSC_API3D_VULKAN);
    mesh.render_prepare_vertex_attribs(&r);
    mesh.render_prepare_vertex_attribs(nullptr);
    EXPECT_FALSE(g->get_use_generic_vertex_attribs_state());
}

TEST(MeshRender, ChildrenAndRenderStates) {
    MeshRecordingRenderer r;
    Mesh* parent = new Mesh;
    Mesh* child = new Mesh;
    parent->add_child(child);
    EXPECT_EQ(1, parent->render(&r));
    EXPECT_EQ(2u, r.only({"draw"}).size());

    r.calls.clear();
    parent->set_children_render_state(false);
    // The result is 0 although the parent itself was drawn, so a 0 from render() does not mean
    // that nothing reached the renderer.
    EXPECT_EQ(0, parent->render(&r));
    EXPECT_EQ(1u, r.only({"draw"}).size());

    // With its own render state off the mesh draws nothing, not even through render_geometry.
    r.calls.clear();
    // The children's state is still off from the step before, so this part says nothing about
    // whether a child would draw under a hidden parent.
    parent->set_render_state(false);
    parent->render(&r);
    parent->render_geometry(&r);
    EXPECT_TRUE(r.only({"draw", "upload"}).empty());
    parent->release(nullptr);
}

TEST(MeshRender, MappingTheVertexBuffer) {
    MeshRecordingRenderer r;
    Mesh interleaved;
    interleaved.set_vertex_alloc_params_num_vertices(4);
    ASSERT_EQ(1, interleaved.alloc_vertex_data());
    EXPECT_EQ(nullptr, interleaved.map_vertex_buffer(nullptr));
    EXPECT_EQ(0, interleaved.unmap_vertex_buffer(nullptr));
    // The vec4 mapping is refused for this default layout and succeeds below, where separate
    // arrays are requested. None of the three refused calls reaches the renderer.
    EXPECT_EQ(nullptr, interleaved.map_vertex_buffer_vec4(&r));
    EXPECT_TRUE(r.calls.empty());

    EXPECT_EQ(r.mapped_block, interleaved.map_vertex_buffer(&r));
    // Mapping stores the pointer in the mesh, and both getters return it until unmapping resets it
    // to null. The vec4 getter works here even though the vec4 mapping was refused.
    EXPECT_EQ(r.mapped_block, interleaved.get_map_vertex_buffer());
    EXPECT_EQ(r.mapped_block, interleaved.get_mapped_vertex_buffer_vec4());
    EXPECT_EQ(1, interleaved.unmap_vertex_buffer(&r));
    EXPECT_EQ(nullptr, interleaved.get_map_vertex_buffer());
    // No access mode was passed, so "GL_WRITE_ONLY" is the default.
    EXPECT_EQ((Calls{"map GL_WRITE_ONLY", "unmap"}), r.calls);

    Mesh separate;
    ksc::MeshDataVertexAttribsAllocParams p;
    // The layout has to be chosen before alloc_vertex_data(), which allocates from these
    // parameters.
    p.alloc_params.use_separate_arrays = true;
    p.set_num_vertices(4);
    separate.set_vertex_alloc_params(p);
    ASSERT_EQ(1, separate.alloc_vertex_data());
    EXPECT_EQ(r.mapped_block, separate.map_vertex_buffer_vec4(&r));
    EXPECT_EQ(r.mapped_block, separate.get_mapped_vertex_buffer_vec4());
}
