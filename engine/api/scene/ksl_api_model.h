// Model calls of the scripting API: models loaded by loader kind (0 every loader in turn, 1 3DS,
// 2 OBJ by the current OBJ loader name, 3 FBX, 4 STL, 5 Assimp, 6 glTF) from a file (the model
// directory followed directly by the name) or from a zip archive, wrapped in a model node of the
// window; then their textures. Each returns 1, or 0 with nothing written when the engine core, the
// window, the model node or the load is missing.
#pragma once

#include "api/ksl_api_frame.h"

KSL_API_C int ksl_model_create_from_file(int window_id, int* id, const char* file, const char* model_dir,
                                         const char* resource_dir, int kind);
KSL_API_C int ksl_model_create_from_file_v2(int window_id, int* id, const char* file, const char* model_dir,
                                            const char* resource_dir, int kind, const char* options);
// The entry (model directory followed by the file name) of the zip (the demo's archive for null, ""
// or "::zip::"); kinds 5 and 6 only.
KSL_API_C int ksl_model_create_from_zip_file(int window_id, int* id, const char* zip, const char* file,
                                             const char* model_dir, const char* resource_dir, int kind,
                                             const char* options);
KSL_API_C int ksl_model_load_textures_reset_counters(int window_id, int id, unsigned* count);
// One pending texture from the directory (the demo's for null or ""); `remaining` gets the count
// still pending.
KSL_API_C int ksl_model_load_texture_next(int window_id, int id, const char* directory, bool flag,
                                          unsigned* remaining);
KSL_API_C int ksl_model_load_textures(int window_id, int id, const char* directory, bool flag,
                                      unsigned* loaded);
KSL_API_C int ksl_model_load_textures_from_zip_file(int window_id, int id, const char* zip,
                                                    const char* directory, bool flag, unsigned* loaded);
KSL_API_C int ksl_model_init_subsets(int window_id, int id);
// Null changes nothing; always 1.
KSL_API_C int ksl_model_set_current_3d_obj_loader(int window_id, const char* name);
KSL_API_C int ksl_model_is_extension_supported(const char* loader, const char* extension);
// A whole scene file, kind 1 (3DS) or 3 (FBX): its first model and its first camera become nodes of
// the window, their ids written out; the others are dropped. 1 whenever the window exists, also when
// nothing loaded (the ids then keep their values).
KSL_API_C int ksl_scene_load_from_file_v1(int window_id, int* model_id, int* camera_id, const char* file,
                                          const char* model_dir, const char* resource_dir, int kind);

namespace ksl::api {
// For the Lua rows: the new model's id, 0 when none.
int model_create(const char* file, const char* model_dir, const char* resource_dir, int kind,
                 const char* options);
int model_create_from_zip(const char* zip, const char* file, const char* model_dir, const char* resource_dir,
                          int kind, const char* options);
template <int Kind> int model_create_kind(const char* file, const char* model_dir, const char* resource_dir) {
    return model_create(file, model_dir, resource_dir, Kind, nullptr);
}
template <int Kind>
int model_create_kind_v2(const char* file, const char* model_dir, const char* resource_dir,
                         const char* options) {
    return model_create(file, model_dir, resource_dir, Kind, options);
}
template <int Kind>
int model_create_zip_kind(const char* zip, const char* file, const char* model_dir, const char* resource_dir,
                          const char* options) {
    return model_create_from_zip(zip, file, model_dir, resource_dir, Kind, options);
}
} // namespace ksl::api
