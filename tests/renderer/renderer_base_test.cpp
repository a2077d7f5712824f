// The renderer base and the OpenGL renderer's own bookkeeping, without a GL context.
#include <gtest/gtest.h>

#include "kstest_log.h"
#include "renderer_opengl/internal/ksc_renderer_opengl_data.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The base's create pattern and kill rely on the implementation's initialise and release steps;
// this renderer lets a test decide what initialising gives and records what happens.
class ScriptedRenderer : public ksc::RendererOpenGL {
public:
    // The answer every initialise step below gives. Setting it to false makes the next create call
    // fail after its record has been allocated.
    bool init_result = true;
    std::vector<ksc::GpuRenderTarget*> initialised;
    // Ids are kept beside the pointers because a failed create frees the record. The pointer must
    // not be followed then, but the id can still be looked up.
    std::vector<int> initialised_ids;
    // Filled by the release override in call order, so a test can tell whether GPU objects would
    // have been released, and in which order.
    std::vector<ksc::GpuRenderTarget*> released;
    std::vector<std::string> calls;

    // Notes the call before answering, so a scripted failure is recorded too. The id has to be
    // read here, while the target certainly still exists.
    int record_init(const char* call, ksc::GpuRenderTarget* target) {
        calls.push_back(call);
        initialised.push_back(target);
        initialised_ids.push_back(target->getid());
        return init_result ? 1 : 0;
    }

    // Replaces the GL work with a note of the target, which lets kill and killall run without a
    // context.
    int gpu_render_target_release(ksc::RendererGpu*, ksc::GpuRenderTarget* target) override {
        released.push_back(target);
        return 1;
    }
    // Stores the size as received so that a test can see what the create call passed on; the
    // remaining arguments are ignored. The other initialise overrides work the same way.
    int gpu_render_target_initialize_2d(ksc::RendererGpu*, ksc::GpuRenderTarget* t, int w, int h,
                                        ksc::PIXEL_FORMAT, unsigned int, bool, bool, bool, int,
                                        bool) override {
        t->width = w;
        t->height = h;
        return record_init("2d", t);
    }
    int gpu_render_target_initialize_rb(ksc::RendererGpu*, ksc::GpuRenderTarget* t, int w, int h,
                                        ksc::PIXEL_FORMAT, bool, unsigned int, bool, int) override {
        t->width = w;
        t->height = h;
        return record_init("rb", t);
    }
    int gpu_render_target_initialize_rect(ksc::RendererGpu*, ksc::GpuRenderTarget* t, int w, int h,
                                          ksc::PIXEL_FORMAT, unsigned int, bool, bool, bool, int) override {
        t->width = w;
        t->height = h;
        return record_init("rect", t);
    }
    // A cube has one edge length, so both sides take it: 64 becomes 64 x 64.
    int gpu_render_target_initialize_cube(ksc::RendererGpu*, ksc::GpuRenderTarget* t, int size,
                                          ksc::PIXEL_FORMAT, bool, int, bool, bool) override {
        t->width = t->height = size;
        return record_init("cube", t);
    }
    int gpu_render_target_initialize_depth_2d(ksc::RendererGpu*, ksc::GpuRenderTarget* t, int w, int h, bool,
                                              bool) override {
        t->width = w;
        t->height = h;
        return record_init("depth_2d", t);
    }
    int gpu_render_target_initialize_depth_rect(ksc::RendererGpu*, ksc::GpuRenderTarget* t, int w, int h,
                                                bool, bool) override {
        t->width = w;
        t->height = h;
        return record_init("depth_rect", t);
    }
    int gpu_render_target_initialize_texture_2d_array(ksc::RendererGpu*, ksc::GpuRenderTarget* t,
                                                      unsigned int layers, bool, int w, int h,
                                                      ksc::PIXEL_FORMAT, int, bool, bool) override {
        // The layer count comes before the size in this signature, unlike in the other kinds.
        t->num_layers = layers;
        t->width = w;
        t->height = h;
        return record_init("2d_array", t);
    }
};

using CreateFn = ksc::GpuRenderTarget* (*)(ksc::Renderer&);

// One row for each kind of target: how to create it through the base class, and what should arrive
// at the matching initialise step.
struct CreateCase {
    // Compared with the string that override records, so the two spellings have to be kept equal.
    const char* call;
    // A plain function pointer, which the lambdas in the table can turn into because they capture
    // nothing. The renderer is passed in, so each case can run on a fresh one.
    CreateFn create;
    int width;
    int height;
};

// Apart from the cube, every row has two different sides, so a create call that swapped width and
// height would be caught.
const CreateCase kCreateCases[] = {
    {"2d",
     [](ksc::Renderer& r) {
         return r.gpu_render_target_create_2d(nullptr, 32, 16, ksc::PIXEL_FORMAT_RGBA_U8, 1, true, true, true,
                                              0, false);
     },
     32, 16},
    {"rb",
     [](ksc::Renderer& r) {
         return r.gpu_render_target_create_rb(nullptr, 8, 4, ksc::PIXEL_FORMAT_RGBA_U8, true, 1, true, 0);
     },
     8, 4},
    {"rect",
     [](ksc::Renderer& r) {
         return r.gpu_render_target_create_rect(nullptr, 5, 3, ksc::PIXEL_FORMAT_RGB_U8, 2, false, true,
                                                false, 0);
     },
     5, 3},
    {"cube",
     [](ksc::Renderer& r) {
         return r.gpu_render_target_create_cube(nullptr, 64, ksc::PIXEL_FORMAT_RGBA_F32, true, 2, true, true);
     },
     64, 64},
    {"depth_2d",
     [](ksc::Renderer& r) { return r.gpu_render_target_create_depth_2d(nullptr, 7, 9, true, true); }, 7, 9},
    {"depth_rect",
     [](ksc::Renderer& r) { return r.gpu_render_target_create_depth_rect(nullptr, 11, 13, false, false); },
     11, 13},
    {"2d_array",
     [](ksc::Renderer& r) {
         return r.gpu_render_target_create_2d_array(nullptr, 4, false, 16, 8, ksc::PIXEL_FORMAT_RGBA_U8, 3,
                                                    true, true);
     },
     16, 8},
};

// Everything here has to work on a freshly built object, before any window or GL context exists.
TEST(RendererBase, OpenGLRendererIdentityAndEmptyStart) {
    ksc::RendererOpenGL r;
    EXPECT_STREQ(r.get_name(), "OpenGL");
    EXPECT_STREQ(r.get_description(), "OpenGL renderer (OpenGL 2, 3.x and 4.x supported).");
    EXPECT_EQ(r.get_type(), ksc::PLUGIN_TYPE_RENDERER);
    EXPECT_EQ(r.get_version_major(), 0);
    EXPECT_EQ(r.get_version_minor(), 1);
    EXPECT_EQ(r.get_version_patch(), 0);
    // Searching backwards from position 0 can only match at the start, so this is a test for a
    // prefix. Date and time change with each build, so just the fixed parts around them are
    // compared.
    EXPECT_EQ(std::string(r.get_build_info()).rfind("BUILD_DATE: [", 0), 0u);
    EXPECT_NE(std::string(r.get_build_info()).find("] - BUILD_TIME: ["), std::string::npos);
    EXPECT_STREQ(r.get_api_name(), "OpenGL");
    EXPECT_EQ(r.get_api_type(), ksc::KSC_API3D_OPENGL);
    EXPECT_STREQ(r.get_options(), "");
    EXPECT_EQ(r.get_current_render_window(), nullptr);
    EXPECT_EQ(r.gpu_render_target_get_current(), nullptr);
    EXPECT_EQ(r.renderer_gpu_get_num(), 0);
    EXPECT_EQ(r.renderer_gpu_get_current(), nullptr);
    // Starting from -1 shows that all four numbers are really written and not left alone.
    int version[4] = {-1, -1, -1, -1};
    r.get_app_version(version);
    for (int v : version)
        EXPECT_EQ(v, 0);
}

TEST(RendererBase, OptionsAreWordsEachFollowedByOneBlank) {
    ksc::RendererOpenGL r;
    // Traced: setting "a b" stores "a b " with the closing blank, so adding "c" can append
    // straight away and gives "a b c ".
    r.set_options("a b");
    EXPECT_STREQ(r.get_options(), "a b ");
    r.add_option("c");
    EXPECT_STREQ(r.get_options(), "a b c ");
    // Null is ignored by both calls and does not clear the options; clear_options does that.
    r.set_options(nullptr);
    r.add_option(nullptr);
    EXPECT_STREQ(r.get_options(), "a b c ");
    // Setting replaces the earlier words, whereas add_option appends to them.
    r.set_options("fullscreen vsync");
    EXPECT_STREQ(r.get_options(), "fullscreen vsync ");

    // The search is for a plain substring and not for whole words: "full" matches inside
    // "fullscreen", "screen vs" matches across a blank, and "c" matches inside a word. A caller
    // looking for a short option can therefore hit a longer one.
    struct {
        const char* text;
        bool found;
    } cases[] = {
        {"vsync", true}, {"full", true}, {"screen vs", true}, {"c", true}, {"msaa", false}, {nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(r.find_option(c.text), c.found) << (c.text ? c.text : "(null)");

    r.clear_options();
    EXPECT_STREQ(r.get_options(), "");
    EXPECT_FALSE(r.find_option("vsync"));
}

TEST(RendererBase, ApiNameKeeps127CharactersAndNullEmptiesIt) {
    ksc::RendererOpenGL r;
    // 200 characters are cut to 127, which together with the terminator makes 128 bytes.
    std::string long_name(200, 'n');
    r.set_api_name(long_name.c_str());
    EXPECT_EQ(std::string(r.get_api_name()), long_name.substr(0, 127));
    // Here null does empty the text, unlike set_options, which leaves its text as it was.
    r.set_api_name(nullptr);
    EXPECT_STREQ(r.get_api_name(), "");
    // The type is simply stored: an OpenGL renderer accepts the Vulkan value, and the name does
    // not follow it.
    r.set_api_type(ksc::KSC_API3D_VULKAN);
    EXPECT_EQ(r.get_api_type(), ksc::KSC_API3D_VULKAN);
    r.set_app_version(1, 2, 3, 4);
    int v[4] = {};
    r.get_app_version(v);
    EXPECT_EQ(v[0], 1);
    EXPECT_EQ(v[1], 2);
    EXPECT_EQ(v[2], 3);
    EXPECT_EQ(v[3], 4);
}

TEST(RendererBase, RenderTargetsGetDistinctIdsAndNamesAndAreFoundById) {
    ksc::RendererOpenGL r;
    ksc::GpuRenderTarget* a = r.gpu_render_target_alloc();
    ksc::GpuRenderTarget* b = r.gpu_render_target_alloc();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a->getid(), b->getid());
    // The expected names are built from the ids the targets report, so the test does not depend on
    // where the numbering starts.
    char name[128];
    snprintf(name, sizeof(name), "GpuRenderTarget_%d", a->getid());
    EXPECT_STREQ(a->name, name);
    snprintf(name, sizeof(name), "GpuRenderTarget_%d", b->getid());
    EXPECT_STREQ(b->name, name);
    EXPECT_EQ(r.gpu_render_target_get(a->getid()), a);
    EXPECT_EQ(r.gpu_render_target_get(b->getid()), b);
    EXPECT_EQ(r.gpu_render_target_get(-12345), nullptr);

    r.gpu_render_target_set_current(a);
    EXPECT_EQ(r.gpu_render_target_get_current(), a);
    // Saved before the free, after which a must not be read any more.
    const int id = a->getid();
    EXPECT_EQ(r.gpu_render_target_free(nullptr, a), 1);
    EXPECT_EQ(r.gpu_render_target_get(id), nullptr);
    // A freed current target no longer answers as current.
    EXPECT_EQ(r.gpu_render_target_get_current(), nullptr);
    // Freeing null is refused with 0 and is not treated as a success.
    EXPECT_EQ(r.gpu_render_target_free(nullptr, nullptr), 0);
}

// A target belongs to the renderer that allocated it. Another renderer has to notice that the
// target is not in its own list before it touches anything.
TEST(RendererBase, FreeingOrKillingAnotherRenderersTargetLeavesItAlone) {
    ScriptedRenderer mine;
    ScriptedRenderer other;
    ksc::GpuRenderTarget* foreign = other.gpu_render_target_alloc();
    const int id = foreign->getid();
    EXPECT_EQ(mine.gpu_render_target_free(nullptr, foreign), 0);
    // Kill releases GPU objects before it frees the record, so the ownership check must come ahead
    // of the release; the empty list on the next line proves that it does.
    EXPECT_EQ(mine.gpu_render_target_kill(nullptr, foreign), 0);
    EXPECT_TRUE(mine.released.empty()) << "GPU objects of a foreign target were released";
    EXPECT_EQ(other.gpu_render_target_get(id), foreign);
    // Reading the id through the old pointer works only because the record was left in place.
    EXPECT_EQ(foreign->getid(), id);
}

// Runs each kind twice on one renderer, first with a successful initialisation and then with a
// failing one, and compares the list of targets after each.
TEST(RendererBase, CreateReturnsTheInitialisedTargetOrLeavesTheListAsItWas) {
    for (const CreateCase& c : kCreateCases) {
        SCOPED_TRACE(c.call);
        ScriptedRenderer r;
        // A bystander: it must still be listed after the failed creation, which may remove only
        // its own record.
        ksc::GpuRenderTarget* kept = r.gpu_render_target_alloc();

        r.init_result = true;
        ksc::GpuRenderTarget* t = c.create(r);
        ASSERT_NE(t, nullptr);
        // Exactly one initialise step ran, and the next line checks that it was the one for this
        // kind.
        ASSERT_EQ(r.calls.size(), 1u);
        EXPECT_EQ(r.calls[0], c.call);
        EXPECT_EQ(r.initialised[0], t);
        EXPECT_EQ(r.gpu_render_target_get(t->getid()), t);
        EXPECT_EQ(t->width, c.width);
        EXPECT_EQ(t->height, c.height);

        // From here the initialise step answers 0, so the create call has to take back the record
        // it allocated.
        r.init_result = false;
        EXPECT_EQ(c.create(r), nullptr);
        // Entry 0 comes from the successful creation and entry 1 from the failed one.
        ASSERT_EQ(r.initialised_ids.size(), 2u);
        // The record the failed initialisation saw is gone again; the others stay.
        EXPECT_EQ(r.gpu_render_target_get(r.initialised_ids[1]), nullptr);
        EXPECT_EQ(r.gpu_render_target_get(t->getid()), t);
        EXPECT_EQ(r.gpu_render_target_get(kept->getid()), kept);
        // A failed creation frees its record without going through the release step, so an
        // initialisation that fails has to tidy up its own GPU objects.
        EXPECT_TRUE(r.released.empty());
    }
}

TEST(RendererBase, KillReleasesThenFreesAndKillallEmptiesTheList) {
    kstest::LogCapture log;
    ScriptedRenderer r;
    ksc::GpuRenderTarget* a = r.gpu_render_target_alloc();
    ksc::GpuRenderTarget* b = r.gpu_render_target_alloc();
    ksc::GpuRenderTarget* c = r.gpu_render_target_alloc();
    // The log check at the end needs the ids when all three records are gone.
    const int ida = a->getid(), idb = b->getid(), idc = c->getid();

    // Takes the middle one first, which leaves a and c as the list for killall.
    EXPECT_EQ(r.gpu_render_target_kill(nullptr, b), 1);
    ASSERT_EQ(r.released.size(), 1u);
    EXPECT_EQ(r.released[0], b);
    EXPECT_EQ(r.gpu_render_target_get(idb), nullptr);
    EXPECT_EQ(r.gpu_render_target_kill(nullptr, nullptr), 0);

    r.gpu_render_target_set_current(c);
    EXPECT_EQ(r.gpu_render_target_killall(nullptr), 1);
    ASSERT_EQ(r.released.size(), 3u);
    // Entry 0 is b from the single kill. Killall adds a and then c, the order of their allocation.
    // Only the pointer values are compared, since the records have been freed.
    EXPECT_EQ(r.released[1], a);
    EXPECT_EQ(r.released[2], c);
    EXPECT_EQ(r.gpu_render_target_get(ida), nullptr);
    EXPECT_EQ(r.gpu_render_target_get(idc), nullptr);
    // c was made current above, so killing it has to clear that pointer as well, or it would refer
    // to a freed record.
    EXPECT_EQ(r.gpu_render_target_get_current(), nullptr);

    // Each id has its own line in the log, whether its target went through the single kill or
    // through killall.
    for (int id : {ida, idb, idc}) {
        char line[64];
        snprintf(line, sizeof(line), "[OpenGL] GPU render target %d killed", id);
        EXPECT_TRUE(log.contains(line)) << line;
    }
}

TEST(RendererBase, RecordsStartWithTheirDefaults) {
    ksc::GpuRenderTarget t;
    EXPECT_EQ(t.num_color_targets, 1u);
    EXPECT_EQ(t.width, 0);
    EXPECT_EQ(t.samples, 0);
    EXPECT_TRUE(t.depth_renderbuffer_flag);
    EXPECT_TRUE(t.linear_filtering);
    EXPECT_TRUE(t.clamp_to_edge);
    EXPECT_FALSE(t.mipmaps);
    EXPECT_EQ(t.gl.fbo, 0u);
    // Word 8 starts at 1 and the other 28 start at 0.
    for (int i = 0; i < 29; ++i)
        EXPECT_EQ(t.d3d12.words[i], i == 8 ? 1 : 0) << i;
    EXPECT_EQ(t.d3d12.clear_color.w, 1.0f);
    // Index 7 is the last entry of the array and is read back as stored; index 8 is past the end
    // and gives 0 instead of reading beyond it.
    t.gl.color_textures[7] = 42;
    t.gl.depth_texture = 7;
    EXPECT_EQ(t.gl_get_color_texture(7), 42u);
    EXPECT_EQ(t.gl_get_color_texture(8), 0u);
    EXPECT_EQ(t.gl_get_depth_texture(), 7u);

    // These are the settings a window gets when nobody changes them, so altering one changes what
    // every caller relying on the defaults asks for.
    ksc::RenderWindowData d;
    EXPECT_EQ(d.gl_version_major, 2);
    EXPECT_EQ(d.gl_version_minor, 1);
    EXPECT_EQ(d.depth_bits, 32);
    EXPECT_EQ(d.color_bits, 32);
    EXPECT_STREQ(d.msaa_mode, "Off");
    EXPECT_FALSE(d.core_profile);
    EXPECT_TRUE(d.double_buffer);
    EXPECT_TRUE(d.vsync);
    EXPECT_EQ(d.native_window, nullptr);
}

TEST(RendererBase, RenderWindowSizeIsValidOnlyWhenBothSidesArePositive) {
    struct {
        int w, h;
        bool valid;
    } cases[] = {{0, 10, false}, {10, 0, false}, {-1, 5, false}, {1, 1, true}, {640, 480, true}};
    ksc::RenderWindow w;
    EXPECT_FALSE(w.is_size_valid());
    for (const auto& c : cases) {
        // The size is stored even when it is unusable, such as -1 x 5. Only is_size_valid judges
        // it, so callers have to ask before using the numbers.
        w.update_size(c.w, c.h);
        EXPECT_EQ(w.get_width(), c.w);
        EXPECT_EQ(w.get_height(), c.h);
        EXPECT_EQ(w.is_size_valid(), c.valid) << c.w << "x" << c.h;
    }
    int data = 0;
    w.setrdata(&data);
    // The pointer comes back exactly as it was given.
    EXPECT_EQ(w.getrdata(), &data);
    EXPECT_FALSE(w.check_GL_ATI_meminfo());
    ksc::RenderWindow other;
    EXPECT_NE(w.getid(), other.getid());
}

// These operations do nothing in the OpenGL renderer, but their answers differ: -1, 0, 1 or null
// depending on the call. Callers written for several APIs see these values, so each is fixed
// individually.
TEST(RendererOpenGLObject, EmptyOperationsGiveTheirFixedAnswers) {
    ksc::RendererOpenGL r;
    // Calling through the base type exercises the virtual functions the way code that does not
    // know the concrete renderer does.
    ksc::Renderer& i = r;
    EXPECT_EQ(i.descriptorset_create(nullptr), -1);
    EXPECT_EQ(i.descriptorset_add_resource_vertex_buffer(0, nullptr, 0, 0), -1);
    EXPECT_EQ(i.descriptorset_add_resource_texture(0, nullptr, 0, 0, nullptr), 0);
    EXPECT_EQ(i.descriptorset_build(0), 1);
    EXPECT_EQ(i.pipeline_state_create(nullptr), nullptr);
    EXPECT_EQ(i.pipeline_state_get_num(), 0);
    EXPECT_EQ(i.pipeline_state_bind(nullptr, nullptr), 1);
    EXPECT_EQ(i.sampler_create(nullptr, ksc::SAMPLER_FILTERING_NEAREST, ksc::SAMPLER_ADDRESSING_REPEAT, 1.0f),
              nullptr);
    EXPECT_EQ(i.command_list_create(nullptr, 1), nullptr);
    EXPECT_EQ(i.command_list_open(nullptr), 1);
    EXPECT_EQ(i.render_pass_begin(nullptr, false), 1);
    EXPECT_EQ(i.render_frame_begin(nullptr, nullptr), 1);
    EXPECT_EQ(i.wait_for_gpu(nullptr), 1);
    EXPECT_EQ(i.vk_renderer_gpu_get_limit_f32(nullptr, "maxImageDimension2D"), 0.0f);
    EXPECT_EQ(i.vk_gpu_get_name(nullptr), nullptr);
    EXPECT_EQ(i.gpu_render_target_get_command_buffer(nullptr, nullptr), nullptr);
    EXPECT_EQ(i.gpu_render_target_bind_v2(nullptr, 0), 0);
    EXPECT_EQ(i.render_window_reset(nullptr, nullptr), 1);
    EXPECT_EQ(i.render_window_opengl_push_ctx(nullptr), 0);
    // A marker value: the call answers 0 and must leave the output as it was, so a caller has to
    // look at the result before using the interval.
    int interval = 77;
    EXPECT_EQ(i.render_window_get_vsync(nullptr, &interval), 0);
    EXPECT_EQ(interval, 77);
    EXPECT_EQ(i.d3d12_texture_load(nullptr, nullptr, 0, false), 1);
    EXPECT_EQ(i.font_bitmap_windows_render(nullptr, 0, 0, 1, 1, 1, 1, "x", 1), 0);
    EXPECT_EQ(i.evga_osd_init(nullptr), 0);
    // Bodies of the base itself.
    EXPECT_EQ(i.vk_raytracing_set_ray_recursion_depth(0, 4), 1);
    EXPECT_EQ(i.vk_create_storage_image(nullptr, 4, 4, ksc::PIXEL_FORMAT_RGBA_U8), 0);
    EXPECT_EQ(i.texture_2d_copy_from_storage_image(nullptr, nullptr, 0), 0);
}

// Covers which entry is current after creating and killing, and what each lookup gives for an
// index or id that is not in the list.
TEST(RendererOpenGLObject, GpuListKeepsCurrentAndIndexRules) {
    ksc::RendererOpenGL r;
    ksc::RendererGpu* a = r.renderer_gpu_create();
    ksc::RendererGpu* b = r.renderer_gpu_create();
    EXPECT_EQ(r.renderer_gpu_get_num(), 2);
    // The most recently created entry becomes the current one.
    EXPECT_EQ(r.renderer_gpu_get_current(), b);
    EXPECT_EQ(r.renderer_gpu_get_by_index(0), a);
    EXPECT_EQ(r.renderer_gpu_get_by_index(1), b);
    // With two entries the valid indices are 0 and 1; the first one past the end gives null.
    EXPECT_EQ(r.renderer_gpu_get_by_index(2), nullptr);
    EXPECT_EQ(r.renderer_gpu_get(a->getid()), a);
    EXPECT_EQ(r.renderer_gpu_get(-7), nullptr);
    EXPECT_STREQ(r.renderer_gpu_get_name(a), "");
    EXPECT_EQ(r.renderer_gpu_get_name(nullptr), nullptr);
    EXPECT_EQ(r.renderer_gpu_initialize(nullptr, nullptr), 0);
    EXPECT_EQ(r.renderer_gpu_cleanup(a, nullptr), 1);
    EXPECT_EQ(r.renderer_gpu_get_vendor_id(a), 0u);

    ksc::RendererOpenGL other;
    ksc::RendererGpu* foreign = other.renderer_gpu_create();
    // The list looks for the exact entry, so one made by another renderer is refused and stays in
    // its owner's list.
    EXPECT_EQ(r.renderer_gpu_kill(foreign), 0);
    EXPECT_EQ(r.renderer_gpu_kill(nullptr), 0);
    EXPECT_EQ(r.renderer_gpu_get_num(), 2);
    EXPECT_EQ(other.renderer_gpu_get_by_index(0), foreign);

    EXPECT_EQ(r.renderer_gpu_kill(b), 1);
    // Killing the current entry leaves none current; it does not fall back to a, although a is
    // still in the list.
    EXPECT_EQ(r.renderer_gpu_get_current(), nullptr);
    EXPECT_EQ(r.renderer_gpu_get_num(), 1);
    EXPECT_EQ(r.renderer_gpu_killall(), 1);
    EXPECT_EQ(r.renderer_gpu_get_num(), 0);
}

// The list keeps duplicates. Adding 5 twice stores it twice, so two removals succeed and the third
// finds nothing and answers 0.
TEST(RendererOpenGLObject, TextureIdsAreRemovedOnceAndOnlyWhenListed) {
    ksc::RendererOpenGL r;
    EXPECT_EQ(r._remove_texture_id(5), 0);
    EXPECT_EQ(r._add_texture_id(5), 1);
    EXPECT_EQ(r._add_texture_id(5), 1);
    EXPECT_EQ(r._remove_texture_id(5), 1);
    EXPECT_EQ(r._remove_texture_id(5), 1);
    EXPECT_EQ(r._remove_texture_id(5), 0);
}

TEST(RendererOpenGLObject, LogOperationsPrefixTheApiNameAndCutLongTexts) {
    kstest::LogCapture log;
    ksc::RendererOpenGL r;
    r.k_log("plain %d", 42);
    // The percent signs arrive as an argument and have to come out unchanged. If the finished text
    // were used as a format again, %d would read a missing argument and %n would write to memory.
    r.k_log_warning("%s", "%s %n %d");
    r.k_log_error("error %s", "here");
    r.k_log_debug("debug line");
    EXPECT_TRUE(log.contains("OpenGL renderer - plain 42"));
    EXPECT_TRUE(log.contains("OpenGL renderer - %s %n %d"));
    EXPECT_TRUE(log.contains("OpenGL renderer - error here"));
    EXPECT_TRUE(log.contains("OpenGL renderer - debug line"));

    // Longer than the renderer's 16384-byte buffer: cut, not overrun (the log manager cuts further).
    log.clear();
    std::string big(20000, 'x');
    r.k_log("%s", big.c_str());
    ASSERT_EQ(log.lines().size(), 1u);
    // The prefix and at least the first 1000 characters survive, so the text is shortened at its
    // end and not thrown away.
    EXPECT_NE(log.lines()[0].find("OpenGL renderer - " + std::string(1000, 'x')), std::string::npos);
    EXPECT_LT(log.lines()[0].size(), 16384u);
}

// Terminate cleans up only after a successful initialize, and doing so ends the initialised state.
// That is what makes a second call harmless to whatever was created in between.
TEST(RendererOpenGLObject, TerminateReleasesWindowsAndGpusOnce) {
    ksc::RendererOpenGL r;
    EXPECT_EQ(r.initialize(), 1);
    r.render_window_create();
    r.renderer_gpu_create();
    EXPECT_NE(r.get_current_render_window(), nullptr);
    EXPECT_EQ(r.terminate(), 1);
    EXPECT_EQ(r.get_current_render_window(), nullptr);
    EXPECT_EQ(r.renderer_gpu_get_num(), 0);
    // Not initialised any more: a second terminate leaves new windows alone.
    ksc::RenderWindow* w = r.render_window_create();
    EXPECT_EQ(r.terminate(), 1);
    EXPECT_EQ(r.get_current_render_window(), w);
    // A never-started renderer stops without doing anything.
    EXPECT_EQ(r.stop(), 1);
}

// As with targets and GPUs, a window can be killed only by the renderer that made it, and a
// refusal must leave its owner's state untouched.
TEST(RendererOpenGLObject, RenderWindowKillOnlyTakesItsOwnWindows) {
    ksc::RendererOpenGL mine;
    ksc::RendererOpenGL other;
    ksc::RenderWindow* foreign = other.render_window_create();
    ksc::RenderWindow* a = mine.render_window_create();
    ksc::RenderWindow* b = mine.render_window_create();
    EXPECT_EQ(mine.get_current_render_window(), b);
    EXPECT_EQ(mine.render_window_kill(foreign), 0);
    EXPECT_EQ(mine.render_window_kill(nullptr), 0);
    EXPECT_EQ(other.get_current_render_window(), foreign);
    // The window's private data is still attached, so the refused kill did not begin to take it
    // apart.
    EXPECT_EQ(foreign->getrdata() != nullptr, true);
    EXPECT_EQ(mine.render_window_kill(b), 1);
    // b was current and the older window a does not take its place, so a caller has to choose a
    // new current window itself.
    EXPECT_EQ(mine.get_current_render_window(), nullptr);
    EXPECT_EQ(mine.render_window_kill(a), 1);
    // Never initialised: no context to bind, swap or clean up.
    EXPECT_EQ(other.render_window_bind(foreign, true), 0);
    EXPECT_EQ(other.render_window_display_framebuffer(nullptr, foreign), 0);
    // With no context there is nothing to clean up, and this counts as success, unlike the bind
    // and the buffer swap above.
    EXPECT_EQ(other.render_window_cleanup(foreign), 1);
    // A window without the data it is to be initialised from is refused, and so is a null window
    // on the next line.
    EXPECT_EQ(other.render_window_initialize(foreign, nullptr, nullptr), 0);
    EXPECT_EQ(other.render_window_initialize(nullptr, nullptr, nullptr), 0);
}

TEST(RendererOpenGLObject, ExtensionNamesSplitAtBlanksAndAreCut) {
    // Blanks only separate: doubled, leading or trailing ones never produce an empty name. The
    // 200-character name is cut to 127, and its other 73 characters are dropped instead of
    // starting a second name.
    struct {
        std::string text;
        std::vector<std::string> names;
    } cases[] = {
        {"GL_A GL_B ", {"GL_A", "GL_B"}},
        {"GL_A  GL_B", {"GL_A", "GL_B"}},
        {" GL_A", {"GL_A"}},
        {"", {}},
        {"   ", {}},
        {std::string(200, 'e') + " GL_C ", {std::string(127, 'e'), "GL_C"}},
    };
    for (const auto& c : cases) {
        std::vector<ksc::OpenGLExtension*> list;
        ksc::_split_extension_string(c.text.c_str(), list);
        // Stops the test on a wrong count, because the loop below indexes both lists with the same
        // i.
        ASSERT_EQ(list.size(), c.names.size()) << "'" << c.text << "'";
        for (size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(list[i]->get_name(), c.names[i]);
        // The split allocates an object for each name and hands them to the caller, who has to
        // delete them.
        for (ksc::OpenGLExtension* e : list)
            delete e;
    }
    std::vector<ksc::OpenGLExtension*> none;
    // A null text adds nothing to the list, just like an empty one.
    ksc::_split_extension_string(nullptr, none);
    EXPECT_TRUE(none.empty());
}

} // namespace
