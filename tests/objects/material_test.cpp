/*
 * Exercises materials with a null or recording renderer, so no graphics context is needed. The
 * tests follow a material from the manager that holds it, through binding its program and colours,
 * to the release that gives its references up. Texture names are queued on the material and then
 * processed one at a time or all at once; here the loads fail, and the captured log shows which
 * paths were tried. The descriptor set tests cover only the bookkeeping lists and the cases in
 * which nothing must reach the renderer.
 */
#include <gtest/gtest.h>

#include "kstest.h"
#include "kstest_math.h"
#include "gpu/ksc_gpu_program.h"
#include "objects/ksc_material.h"
#include "kstest_log.h"
#include "recording_renderer.h"

#include <string>
#include <thread>
#include <vector>

using kstest::Vec4Near;
using Calls = std::vector<std::string>;

TEST(Material, DefaultsAndManager) {
    ksc::MaterialMgr* mgr = ksc::MaterialMgr::get();
    // A null name is allowed: the material keeps the node name built from its id.
    ksc::Material* m = mgr->create_material(nullptr);
    EXPECT_EQ("node_" + std::to_string(m->get_id()), m->get_name());
    EXPECT_EQ(ksc::NODE_TYPE_MATERIAL, m->get_type());
    EXPECT_TRUE(m->is_type_of(ksc::NODE_TYPE_RESOURCE));
    // The caller gets a plain pointer without a reference of its own, so the material lives only
    // as long as the manager keeps it.
    EXPECT_EQ(1, m->get_ref()); // the manager's only
    EXPECT_TRUE(mgr->has_resource(m));
    EXPECT_TRUE(Vec4Near(m->get_ambient(), 0.5f, 0.5f, 0.6f, 1, 0.0f));
    EXPECT_TRUE(Vec4Near(m->get_diffuse(), 0.9f, 0.9f, 0.9f, 1, 0.0f));
    EXPECT_TRUE(Vec4Near(m->get_specular(), 0.9f, 0.9f, 0.9f, 1, 0.0f));
    EXPECT_EQ(16.0f, m->get_shininess());
    EXPECT_EQ(1.0f, m->get_opacity());
    EXPECT_EQ(0u, m->get_num_textures());
    EXPECT_EQ(nullptr, m->get_texture_by_index(0));
    EXPECT_FALSE(m->remove_texture(12345));
    m->add_texture(nullptr);
    EXPECT_EQ(0u, m->get_num_textures());

    ksc::Material* named = mgr->create_material("brick");
    EXPECT_STREQ("brick", named->get_name());
    EXPECT_EQ(named, mgr->get_resource("brick"));
    EXPECT_FALSE(mgr->add_material(nullptr));
    // A material made with new starts without references, so the one counted after add_material is
    // the manager's.
    ksc::Material* outside = new ksc::Material;
    EXPECT_TRUE(mgr->add_material(outside));
    EXPECT_EQ(1, outside->get_ref());

    // The manager is shared by the whole test program, so what was added is given back. A result
    // of 0 means that no reference was left.
    for (ksc::Material* x : {m, named, outside})
        EXPECT_EQ(0, mgr->release_resource(nullptr, x));
    EXPECT_FALSE(mgr->has_resource(outside));
}

TEST(Material, ManagerIsMadeOnce) {
    ksc::MaterialMgr* seen[8] = {};
    std::vector<std::thread> threads;
    // Each thread writes its own slot, so the array needs no lock. The slots are read only after
    // the joins.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&seen, i] { seen[i] = ksc::MaterialMgr::get(); });
    for (std::thread& t : threads)
        t.join();
    for (ksc::MaterialMgr* m : seen)
        EXPECT_EQ(seen[0], m);
    EXPECT_EQ(ksc::MaterialMgr::m_ptr_instance, seen[0]);
}

TEST(Material, BindSendsProgramAndColours) {
    // One row per way of binding: the two colour switches, the renderer's API and the exact calls
    // expected, in order. Under the explicit API bind records nothing, even with both switches on.
    struct Case {
        const char* what;
        bool apply_colors, fixed_colors;
        ksc::KSC_API3D api;
        Calls calls;
    } cases[] = {
        {"colours off", false, false, ksc::KSC_API3D_OPENGL, {"activate"}},
        {"colours to the program",
         true,
         false,
         ksc::KSC_API3D_OPENGL,
         {"activate", "uniform4f material_diffuse 0.1 0.2 0.3 1", "uniform4f material_ambient 0.5 0.5 0.6 1",
          "uniform4f material_specular 0.9 0.9 0.9 1", "uniform1f material_shininess 8"}},
        {"fixed-function colours",
         false,
         true,
         ksc::KSC_API3D_OPENGL,
         {"activate", "material 0.5 0.5 0.6 / 0.1 0.2 0.3 / 0.9 0.9 0.9 / 8"}},
        {"explicit API", true, true, ksc::KSC_API3D_VULKAN, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        kstest::RecordingRenderer r;
        r.set_api_type(k.api);
        // The program starts without references and the material takes the only one, so releasing
        // the material at the end of the pass also frees the program.
        ksc::GpuProgram* program = new ksc::GpuProgram;
        ksc::Material* m = new ksc::Material;
        m->set_gpu_program(program);
        // Diffuse and shininess differ from their defaults while ambient and specular keep theirs,
        // so the expected calls show that both set and default values are sent.
        m->set_diffuse(0.1f, 0.2f, 0.3f, 1);
        m->set_shininess(8);
        m->gpu_program_apply_material_colors(k.apply_colors);
        m->set_use_fixed_material_colors_state(k.fixed_colors);
        m->bind(&r);
        EXPECT_EQ(k.calls, r.calls);
        // Cleared so that unbind is judged alone. It deactivates the program in each of the four
        // cases, the explicit API included.
        r.calls.clear();
        m->unbind(&r);
        EXPECT_EQ((Calls{"activate null"}), r.calls);
        EXPECT_EQ(0, m->release(nullptr)); // gives the program up: it was the last holder
    }
    ksc::Material m;
    m.bind(nullptr);
    m.bind_gpu_program(nullptr);
}

TEST(Material, ProgramSlot) {
    ksc::GpuProgram* p = new ksc::GpuProgram;
    ksc::GpuProgram* q = new ksc::GpuProgram;
    // The test takes its own reference to each program, so both outlive the material and their
    // counts can still be read.
    p->add_ref();
    q->add_ref();
    ksc::Material* m = new ksc::Material;
    m->set_gpu_program(p);
    // Setting the same program again must not count twice: 2 is the test's reference plus one from
    // the material.
    m->set_gpu_program(p);
    EXPECT_EQ(2, p->get_ref());
    m->set_gpu_program(q);
    EXPECT_EQ(1, p->get_ref());
    EXPECT_EQ(q, m->get_gpu_program());

    // Capture starts just before the release, so the one clean-up message counted below comes from
    // this material.
    kstest::LogCapture log;
    m->async_loading_add_texture_filename("pending.png");
    EXPECT_EQ(0, m->release(nullptr)); // clean-up gives up program and names
    EXPECT_EQ(1, q->get_ref());
    EXPECT_EQ(1, log.count("cleaned up."));
    EXPECT_EQ(0, p->release(nullptr));
    EXPECT_EQ(0, q->release(nullptr));
}

TEST(Material, TextureNameList) {
    ksc::Material m;
    EXPECT_FALSE(m.async_loading_add_texture_filename(nullptr));
    EXPECT_FALSE(m.async_loading_add_texture_filename(""));
    EXPECT_EQ(0u, m.async_loading_get_num_texture_filenames());
    EXPECT_TRUE(m.async_loading_add_texture_filename("a.png"));
    EXPECT_TRUE(m.async_loading_add_texture_filename("b.png"));
    EXPECT_STREQ("b.png", m.async_loading_get_texture_filename(1));
    EXPECT_EQ(nullptr, m.async_loading_get_texture_filename(2));
    // Resetting the counter returns the number of names waiting, two here.
    EXPECT_EQ(2, m.async_loading_texture_reset_counter());
    // Index 2 is one past the last name, so the call is refused.
    EXPECT_FALSE(
        m.async_loading_process_texture_filename(nullptr, 2, nullptr, ksc::PIXEL_FORMAT_RGBA_U8, false));
    EXPECT_TRUE(m.async_loading_clear_texture_filenames_list());
    EXPECT_EQ(0u, m.async_loading_get_num_texture_filenames());
}

TEST(Material, FailedLoadsAreRetriedOnceThenReported) {
    kstest::LogCapture log;
    ksc::Material m;
    m.set_name("wall");
    m.async_loading_add_texture_filename("sub/missing.png");
    m.async_loading_texture_reset_counter();
    // 99 is a value the call would not produce, which shows that it really writes the number of
    // names left.
    unsigned int left = 99;
    EXPECT_FALSE(
        m.async_loading_process_next_texture(nullptr, "/no/such/", ksc::PIXEL_FORMAT_RGBA_U8, false, &left));
    EXPECT_EQ(1u, left); // the failed name stays current
    // The counter holds the names still to do and goes down only on success: one name was queued,
    // it failed, so it is still 1.
    EXPECT_EQ(1, m.async_loading_get_texture_counter());
    // The material's three lines, and the texture manager's reason for each attempt.
    EXPECT_EQ(5u, log.lines().size());
    EXPECT_EQ(5, log.count_containing("[error]"));
    EXPECT_EQ(1, log.count("unable to load image /no/such/sub/missing.png - cannot open the file"));
    EXPECT_EQ(1, log.count("unable to load image /no/such/missing.png - cannot open the file"));
    EXPECT_EQ(1, log.count("Material wall: texture 0 (/no/such/sub/missing.png) loading FAILED."));
    EXPECT_EQ(1, log.count("Material wall: let's do a second attempt..."));
    // The second attempt looks for the bare file name in the directory.
    EXPECT_EQ(1, log.count("Material wall: texture 0 (/no/such/missing.png) loading FAILED, no hope!"));

    // A name without a directory part is its own bare name for the second attempt.
    m.async_loading_add_texture_filename("plain.png");
    // The index is 1 because the failed "sub/missing.png" still holds place 0. No directory is
    // passed, so the logged path is the name alone.
    EXPECT_FALSE(
        m.async_loading_process_texture_filename(nullptr, 1, nullptr, ksc::PIXEL_FORMAT_RGBA_U8, false));
    EXPECT_EQ(1, log.count("Material wall: texture 1 (plain.png) loading FAILED, no hope!"));

    // All at once: the list is emptied even when nothing loaded.
    EXPECT_EQ(
        0, m.async_loading_process_all_texture_filenames(nullptr, nullptr, ksc::PIXEL_FORMAT_RGBA_U8, false));
    EXPECT_EQ(0u, m.async_loading_get_num_texture_filenames());
    EXPECT_EQ(nullptr, m.load_texture(nullptr, "/no/such/file.png", ksc::PIXEL_FORMAT_RGBA_U8, false));
    // These bytes are no image, so decoding fails and the caller gets null.
    unsigned char junk[16] = {1, 2, 3};
    EXPECT_EQ(nullptr,
              m.load_texture_from_memory(nullptr, junk, sizeof(junk), ksc::PIXEL_FORMAT_RGBA_U8, false));
}

TEST(Material, TexturesFromZipArchives) {
    kstest::LogCapture log;
    kstest::TempDir dir;
    // Only the path is made and no archive is written there, so each queued name fails to extract
    // and is logged by itself.
    const std::string zip = dir.file("none.zip");
    ksc::Material m;
    m.async_loading_add_texture_filename("a.png");
    m.async_loading_add_texture_filename("b.png");
    EXPECT_EQ(0, m.async_loading_process_all_texture_filenames_v2(nullptr, zip.c_str(), nullptr,
                                                                  ksc::PIXEL_FORMAT_RGBA_U8, false));
    EXPECT_EQ(1, log.count("*** unable to extract texture (a.png) from zip file (" + zip + ")"));
    EXPECT_EQ(1, log.count("*** unable to extract texture (b.png) from zip file (" + zip + ")"));
    EXPECT_EQ(0u, m.async_loading_get_num_texture_filenames());

    // The buffer exists but holds no archive, so this failure comes from reading its contents and
    // not from a file that cannot be opened.
    unsigned char not_a_zip[64] = {'n', 'o', 't'};
    m.async_loading_add_texture_filename("c.png");
    EXPECT_EQ(0, m.async_loading_process_all_texture_filenames_v3(nullptr, not_a_zip, sizeof(not_a_zip),
                                                                  nullptr, ksc::PIXEL_FORMAT_RGBA_U8, false));
    EXPECT_EQ(1, log.count("*** unable to extract texture (c.png) from memoryy zip buffer"));
    EXPECT_EQ(0u, m.async_loading_get_num_texture_filenames());
}

TEST(Material, DescriptorSetBookkeeping) {
    ksc::Material a, b;
    a.vk_descriptorset_set_id(4);
    a.vk_descriptorset_add_resource_index(10);
    a.vk_descriptorset_add_resource_index(11);
    a.vk_descriptorset_add_binding_point(0);
    a.vk_descriptorset_add_binding_point(1);
    b.vk_descriptorset_add_resource_index(99);
    b.vk_descriptorset_add_binding_point(7);
    // The copy replaces the id but appends to the lists: b held 99 and gains 10 and 11, so index 2
    // is 11. Its binding points become 7, 0 and 1 in the same way.
    a.vk_descriptor_set_copy_to(&b);
    EXPECT_EQ(4, b.vk_descriptorset_get_id());
    ASSERT_EQ(3u, b.vk_descriptorset_get_num_resource_indices());
    EXPECT_EQ(99u, b.vk_descriptorset_get_resource_index(0));
    EXPECT_EQ(11u, b.vk_descriptorset_get_resource_index(2));
    EXPECT_EQ(1u, b.vk_descriptorset_get_binding_point(2));
    // Past the end the getter returns 0, which is also a valid binding point, so callers have to
    // go by the count.
    EXPECT_EQ(0u, b.vk_descriptorset_get_binding_point(3));

    // Only explicit-API renderers take part; without textures nothing is added.
    kstest::RecordingRenderer gl;
    ksc::Material c;
    c.vk_descriptor_set_add_all_textures(&gl, 2, 0, 0, 0);
    EXPECT_EQ(0, c.vk_descriptorset_get_id());
    gl.set_api_type(ksc::KSC_API3D_VULKAN);
    c.vk_descriptor_set_add_all_textures(&gl, 2, 0, 0, 0);
    EXPECT_EQ(0, c.vk_descriptorset_get_id());
    // A null texture is refused even on an explicit-API renderer.
    EXPECT_FALSE(c.vk_descriptor_set_add_texture(&gl, 2, 0, 0, 0, 0, nullptr));
    // With no set created, update and bind must send nothing, which the empty call list confirms.
    c.vk_descriptor_set_update_all_textures(&gl);
    c.vk_descriptor_set_bind(&gl);
    EXPECT_TRUE(gl.calls.empty());
}
