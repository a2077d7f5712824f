/*
 * Implements the behaviour that the built-in loaders have in common, and the helpers they call
 * while building a model. Error text goes through one formatter into a stored last error, which
 * tracing then passes to the base class unless errors are held. The free functions below it test
 * file names, create meshes with their storage, and check the finished model. A loader is expected
 * to run the finite-position check after its meshes are hung under the model, since that check
 * walks the model's children.
 */
#include "loaders/ksc_loader3d_builtin.h"

#include "meshes/ksc_mesh.h"
#include "meshes/ksc_model.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace ksc {

// This state sits behind a pointer that the constructor allocates and the destructor deletes.
struct Loader3DBuiltin::BuiltinData {
    std::string last_error;
    bool hold_errors = false;
};

Loader3DBuiltin::Loader3DBuiltin(const char* name, const char* description) : _builtin(new BuiltinData) {
    set_type(PLUGIN_TYPE_LOADER_3D);
    set_name(name);
    set_description(description);
    set_author("Kestrun");
    char info[128];
    snprintf(info, sizeof(info), "BUILD_DATE: [%s] - BUILD_TIME: [%s]", __DATE__, __TIME__);
    set_build_info(info);
    set_version(0, 1, 0);
}

Loader3DBuiltin::~Loader3DBuiltin() {
    delete _builtin;
}

int Loader3DBuiltin::initialize() {
    // The test keeps a repeated call from running the base initialisation twice; either way the
    // result is 1.
    if (!is_initialized()) Plugin::initialize();
    return 1;
}

int Loader3DBuiltin::terminate() {
    if (is_initialized()) Plugin::terminate();
    return 1;
}

int Loader3DBuiltin::load_scene_from_file(Scene*, const char*, const char*) {
    return 0;
}

// The options are dropped here, so a loader that understands any has to override this method, as
// the glTF loader does.
int Loader3DBuiltin::load_from_file_v2(Model* model, const char* file, const char*) {
    return load_from_file(model, file);
}

std::string Loader3DBuiltin::model_path(const char* file) const {
    std::string path = get_model_dir();
    path += file;
    return path;
}

namespace {

// The reason a loader gives, formatted whole up to 4 KiB.
std::string format_reason(const char* format, va_list args) {
    char text[4096];
    // A negative result means the text could not be formatted, and the buffer is then made empty.
    // Longer text is cut at 4095 characters plus the terminator.
    if (vsnprintf(text, sizeof(text), format, args) < 0) text[0] = '\0';
    return text;
}

} // namespace

void Loader3DBuiltin::tracef_error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    _builtin->last_error = format_reason(format, args);
    va_end(args);
    // The text is already formatted, so it goes through "%s"; a percent sign in a file name would
    // otherwise be taken for a conversion.
    if (!_builtin->hold_errors) Loader3D::tracef_error("%s", _builtin->last_error.c_str());
}

void Loader3DBuiltin::note_reason(const char* format, ...) {
    va_list args;
    va_start(args, format);
    _builtin->last_error = format_reason(format, args);
    va_end(args);
}

void Loader3DBuiltin::hold_errors(bool hold) {
    _builtin->hold_errors = hold;
}

const char* Loader3DBuiltin::get_last_error() const {
    return _builtin->last_error.c_str();
}

void Loader3DBuiltin::clear_last_error() {
    _builtin->last_error.clear();
}

int Loader3DBuiltin::check_positions(Model* model, const char* what) {
    if (loader3d::positions_finite(model)) return 1;
    tracef_error("unable to load %s - a vertex position is not a finite number", what);
    return 0;
}

namespace loader3d {

bool file_name_ends_with(const char* file, const char* ext) {
    if (!file || !ext) return false;
    const size_t n = strlen(file), e = strlen(ext);
    // At least two characters must come before the ending: for ".3ds", "a.3ds" has 5 characters
    // and fails, while "ab.3ds" has 6 and goes on to the comparison.
    if (n <= e + 1) return false;
    for (size_t i = 0; i < e; ++i)
        if (tolower(static_cast<unsigned char>(file[n - e + i])) !=
            tolower(static_cast<unsigned char>(ext[i])))
            return false;
    return true;
}

bool extension_is(const char* extension, const char* letters) {
    if (!extension || extension[0] != '.' || strlen(extension) <= 3) return false;
    // Only the extension is lowered, so `letters` must be given in lower case. An extension
    // shorter than `letters` fails at its terminating zero, before anything past it is read.
    for (size_t i = 0; letters[i]; ++i)
        if (tolower(static_cast<unsigned char>(extension[i + 1])) != letters[i]) return false;
    return true;
}

bool is_name_inside_folder(const char* name) {
    if (!name || !*name || name[0] == '/' || strchr(name, '\\')) return false;
    const char* p = name;
    while (*p) {
        const char* end = strchr(p, '/');
        const size_t len = end ? size_t(end - p) : strlen(p);
        // Only a whole component of two dots is refused: "a/../b" fails, while "a..b/c" passes.
        if (len == 2 && p[0] == '.' && p[1] == '.') return false;
        if (!end) break;
        p = end + 1;
    }
    return true;
}

Mesh* new_mesh(Model* model, const char* name, unsigned int vertices, unsigned int faces) {
    Mesh* mesh = model->create_mesh();
    if (name) mesh->set_name(name);
    mesh->set_vertex_alloc_params_num_vertices(vertices);
    if (!mesh->alloc_vertex_data() || !mesh->alloc_face_data(faces, false)) {
        // The mesh has no parent yet, so it has to be released here when its storage fails.
        mesh->release(nullptr);
        return nullptr;
    }
    return mesh;
}

std::string one_line(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    // The search resumes at the replaced spot, and the new text holds no line break, so the loop
    // ends. "a\nb\n" becomes "a; b".
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at))
        text.replace(at, 1, "; ");
    return text;
}

bool positions_finite(Model* model) {
    for (unsigned int c = 0; c < model->get_num_children(); ++c) {
        Mesh* mesh = dynamic_cast<Mesh*>(model->get_child(c));
        // Only direct children that are meshes are looked at, so a model without any passes.
        if (!mesh) continue;
        const int count = mesh->get_num_vertices();
        for (int i = 0; i < count; ++i) {
            const vec4 p = mesh->get_vertex_position(unsigned(i));
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
        }
    }
    return true;
}

} // namespace loader3d

} // namespace ksc
