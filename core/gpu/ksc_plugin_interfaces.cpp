/*
 * Gives the plug-in interfaces their out-of-line special members, and Loader3D the small state and
 * default behaviour it has of its own. Loader3D keeps four strings behind a private pointer, so
 * their layout stays hidden from separately built loaders. The getters return pointers into those
 * strings: a later set or the loader's destruction can leave such a pointer invalid, so a caller
 * that needs the text longer copies it.
 */
#include "gpu/ksc_plugin_interfaces.h"

#include <string>

namespace ksc {

// Out-of-line constructors and destructors keep each interface's virtual table in the core library.

ImageCodec::ImageCodec() {}
ImageCodec::~ImageCodec() {}

SimpleVideo::SimpleVideo() {}
SimpleVideo::~SimpleVideo() {}

Audio::Audio() {}
Audio::~Audio() {}

OpenCLPlugin::OpenCLPlugin() {}
OpenCLPlugin::~OpenCLPlugin() {}

FreeTypeGLPluginInterface::FreeTypeGLPluginInterface() {}
FreeTypeGLPluginInterface::~FreeTypeGLPluginInterface() {}

struct Loader3D::Loader3DData {
    std::string loader_name;
    std::string loader_description;
    std::string model_dir;
    std::string resource_dir;
};

Loader3D::Loader3D() : _loader_data(new Loader3DData()) {}

Loader3D::~Loader3D() {
    delete _loader_data;
}

int Loader3D::load_from_memory_v2(Model*, void*, unsigned, const char*) {
    return 0;
}

int Loader3D::load_from_memory_v3(Model*, void*, unsigned, const char*, unsigned char*, unsigned,
                                  const char*) {
    return 0;
}

int Loader3D::is_extension_supported(const char*) {
    return 0;
}

void Loader3D::set_loader_name(const char* name) {
    // Null leaves the earlier name in place rather than clearing it; the other three setters
    // follow the same rule.
    if (name) _loader_data->loader_name = name;
}

const char* Loader3D::get_loader_name() const {
    // Never null: before the first set the string is empty.
    return _loader_data->loader_name.c_str();
}

void Loader3D::set_loader_description(const char* description) {
    if (description) _loader_data->loader_description = description;
}

const char* Loader3D::get_loader_description() const {
    return _loader_data->loader_description.c_str();
}

void Loader3D::set_model_dir(const char* dir) {
    if (dir) _loader_data->model_dir = dir;
}

const char* Loader3D::get_model_dir() const {
    return _loader_data->model_dir.c_str();
}

void Loader3D::set_resource_dir(const char* dir) {
    if (dir) _loader_data->resource_dir = dir;
}

const char* Loader3D::get_resource_dir() const {
    return _loader_data->resource_dir.c_str();
}

} // namespace ksc
