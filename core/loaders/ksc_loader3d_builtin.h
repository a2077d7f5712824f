// What the five built-in 3D loaders share: their plug-in identity, the file-name tests and the rule
// that names read from a model file stay inside the model's folder.
#pragma once

#include "gpu/ksc_plugin_interfaces.h"

#include <string>

namespace ksc {

class Mesh;
class Model;

class Loader3DBuiltin : public Loader3D {
public:
    // Type 5, version 0.1.0, the build date and time as build information.
    Loader3DBuiltin(const char* name, const char* description);
    ~Loader3DBuiltin() override;

    int initialize() override;
    int terminate() override;
    // Scenes are read by the 3DS loader alone.
    int load_scene_from_file(Scene* scene, const char* file, const char* what) override;
    int load_from_file_v2(Model* model, const char* file, const char* options) override;

    // The model directory followed directly by `file` (the directory carries its own separator).
    std::string model_path(const char* file) const;

    // Written as the base writes it, and kept as the last error; while errors are held (a generic
    // load trying each loader in turn) they are only kept, for the caller to report.
    __attribute__((format(printf, 2, 3))) void tracef_error(const char* format, ...) override;
    void hold_errors(bool hold);
    // Kept as the last error for a generic load to report, never traced: a file that a loader does
    // not take by its name is no error of that loader.
    __attribute__((format(printf, 2, 3))) void note_reason(const char* format, ...);
    // The text of the last error trace since the last clear, empty when none.
    const char* get_last_error() const;
    void clear_last_error();

    // 1 when every vertex position under the model is finite; else an error line naming what was
    // loaded ("file <path>" or "memory") and 0.
    int check_positions(Model* model, const char* what);

private:
    struct BuiltinData;
    BuiltinData* _builtin;
};

namespace loader3d {

// True when `file` is longer than `ext` plus one character and ends with `ext`, letter case aside.
bool file_name_ends_with(const char* file, const char* ext);
// True for an extension of more than three characters: "." then `letters`, letter case aside.
bool extension_is(const char* extension, const char* letters);
// True for a name a model file may give for a file beside it: not empty, not absolute, no ".."
// component and no backslash, so that it cannot leave the model's folder.
bool is_name_inside_folder(const char* name);
// A mesh of the model's layout with storage for `vertices` and `faces` (faces 0: no index data),
// named when a name is given; null, nothing left behind, when the storage cannot be had. The
// caller hangs it under the model.
Mesh* new_mesh(Model* model, const char* name, unsigned int vertices, unsigned int faces);
// A parser's messages, each ending in a line break, as one log line with "; " between them.
std::string one_line(std::string text);
// False when a vertex position of a mesh under the model is an infinity or not a number: such a
// model would poison bounds and every transform it meets, so the loaders refuse it.
bool positions_finite(Model* model);

} // namespace loader3d

} // namespace ksc
