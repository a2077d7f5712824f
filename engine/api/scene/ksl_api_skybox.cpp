// Skyboxes of the scripting API: a skybox node of the window and the cube map of its core skybox.
#include "api/scene/ksl_api_skybox.h"

#include "ksl_engine_services.h"
#include "ksl_scene_node_kinds.h"
#include "ksl_utils.h"
#include "ksl_window3d.h"

#include "gpu/ksc_pixel_format.h"
#include "scene/ksc_skybox.h"

#include <cstdint>
#include <string>

KSL_API_C int ksl_skybox_create(int window_id, int* id, const char** files, bool absolute, int pixel_format) {
    // All six names are checked before anything is created, so a missing one leaves the scene and
    // `id` untouched.
    if (!files) return 0;
    for (int i = 0; i < 6; ++i)
        if (!files[i]) return 0;
    // The faces are uploaded at once, into a cube map of the window's context.
    if (!ksl::api::gpu_can_make(ksl::api::window(window_id))) return 0;
    // Filled by create_node; its renderer is used below without a null test, so a node must only
    // come back together with a window.
    ksl::Window3D* window = nullptr;
    ksl::SceneNode* node = ksl::api::create_node(
        window_id, true,
        [](ksl::CoreServices* c) { return c->_scene_graph_create_default_node_skybox(nullptr); }, &window);
    if (!node) return 0;
    // Each face follows the file rule of textures: the entry of the demo's archive, else the disk.
    ksl::CoreServices* engine = ksl::api::core();
    // No separator is added between directory and name: "scenes/" with "px.png" gives
    // "scenes/px.png", while "scenes" would give "scenespx.png".
    const char* directory = absolute ? "" : engine->get_scenegraph_directory();
    // These objects own the face bytes and `data` only points into them, so they must live until
    // the load call returns.
    ksl::Core3D_DemoFile faces[6];
    unsigned char* data[6] = {};
    unsigned sizes[6] = {};
    bool read = true;
    for (int i = 0; i < 6; ++i) {
        const std::string path = std::string(directory ? directory : "") + files[i];
        // Empty files are refused before `&data[0]` is taken, and larger ones than UINT32_MAX
        // because the sizes are passed on as unsigned.
        read = engine->read_demo_file(nullptr, files[i], path, faces[i]) && !faces[i].data.empty() &&
               faces[i].data.size() <= UINT32_MAX;
        if (!read) {
            ksl::Utils::tracef_error("*** unable to read skybox face %d (%s): %s", i, path.c_str(),
                                     faces[i].error.empty() ? "empty" : faces[i].error.c_str());
            // The first bad face ends the loop, so one error is traced and the entries left null
            // are never passed to the loader.
            break;
        }
        data[i] = reinterpret_cast<unsigned char*>(&faces[i].data[0]);
        sizes[i] = static_cast<unsigned>(faces[i].data.size());
    }
    auto* sky = static_cast<ksc::Skybox*>(node->get_KSC_node());
    // `!read` is tested first, which skips the upload after a failed read.
    if (!read || !sky->load_all_faces_from_memory(window->get_renderer(), data, sizes,
                                                  static_cast<ksc::PIXEL_FORMAT>(pixel_format))) {
        if (id) *id = -1;
        return 0;
    }
    return ksl::api::created(node, id);
}

KSL_API_C int ksl_skybox_resize(int, int id, float width, float height) {
    auto* sky = static_cast<ksc::Skybox*>(ksl::api::find_skybox(0, id));
    if (!sky) return 0;
    sky->resize(width, height);
    return 1;
}

int ksl::api::skybox_create(const char* f0, const char* f1, const char* f2, const char* f3, const char* f4,
                            const char* f5, int absolute, int pixel_format) {
    const char* files[6] = {f0, f1, f2, f3, f4, f5};
    // Starts at 0 because the early exits of ksl_skybox_create do not write the id. The result
    // alone then tells the cases apart: 0 for nothing made, -1 for faces that did not load.
    int id = 0;
    ksl_skybox_create(0, &id, files, absolute != 0, pixel_format);
    return id;
}
