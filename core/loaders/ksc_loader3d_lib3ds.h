// 3DS files read by lib3ds: materials, one mesh per mesh instance baked into world space at frame 0
// and turned from the file's Z-up to Y-up, and for scene loads the cameras.
#pragma once

#include "loaders/ksc_loader3d_builtin.h"

namespace ksc {

class Loader3D_Lib3ds : public Loader3DBuiltin {
public:
    Loader3D_Lib3ds();
    ~Loader3D_Lib3ds() override;

    // Names ending in "3ds" (any case); 0 without a log line when the file does not open.
    int load_from_file(Model* model, const char* file) override;
    // `what` switches parts on by naming them: "material", "mesh", "camera".
    int load_scene_from_file(Scene* scene, const char* file, const char* what) override;
    int is_extension_supported(const char* extension) override;

private:
    struct Lib3dsData;
    Lib3dsData* _3ds;

    int load(Model* model, Scene* scene, const char* file, bool materials, bool meshes, bool cameras);
};

} // namespace ksc
