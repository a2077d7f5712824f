/*
 * Keeps a texture node's settings and an optional heap block of image bytes in one private record
 * that lives as long as the node. New bytes enter through alloc_raw_data, which frees the old
 * block first, so the node owns at most one. Nothing here locks, so threads sharing a node need
 * their own ordering.
 */
#include "ksl_scene_node_texture.h"

#include <cstring>
#include <string>

namespace ksl {

struct SceneNodeTexture::TextureNodeData {
    std::string filename;
    bool absolute = true;
    unsigned char* raw = nullptr;
    unsigned raw_size = 0;
    int pixel_format = 1;
};

SceneNodeTexture::SceneNodeTexture() : SceneNode(SCENE_NODE_TYPE_TEXTURE), _tex(new TextureNodeData) {
    SceneNodeTexture::init();
}

SceneNodeTexture::~SceneNodeTexture() {
    // Must come before the delete, as cleanup reaches the bytes through _tex.
    SceneNodeTexture::cleanup();
    delete _tex;
}

// Leaves the image bytes alone: a node that holds some keeps them through a reset.
int SceneNodeTexture::init() {
    _tex->filename.clear();
    _tex->absolute = true;
    _tex->pixel_format = 1;
    return SceneNode::init();
}

int SceneNodeTexture::cleanup() {
    free_raw_data();
    return SceneNode::cleanup();
}

void SceneNodeTexture::set_filename(const char* name) {
    if (name) _tex->filename = name;
}

const char* SceneNodeTexture::get_filename() const {
    return _tex->filename.c_str();
}
void SceneNodeTexture::set_absolute_path_state(bool state) {
    _tex->absolute = state;
}
bool SceneNodeTexture::get_absolute_path_state() const {
    return _tex->absolute;
}
void SceneNodeTexture::set_pixel_format(int format) {
    _tex->pixel_format = format;
}
int SceneNodeTexture::get_pixel_format() const {
    return _tex->pixel_format;
}

void SceneNodeTexture::set_raw_data(const unsigned char* bytes, unsigned count) {
    if (!bytes || count == 0) {
        free_raw_data();
        return;
    }
    // The old block is freed before the copy starts, so bytes must not point into this node's own
    // data.
    memcpy(alloc_raw_data(count), bytes, count);
}

unsigned char* SceneNodeTexture::alloc_raw_data(unsigned count) {
    free_raw_data();
    if (count == 0) return nullptr;
    _tex->raw = new unsigned char[count]();
    _tex->raw_size = count;
    return _tex->raw;
}

void SceneNodeTexture::free_raw_data() {
    delete[] _tex->raw;
    _tex->raw = nullptr;
    _tex->raw_size = 0;
}

const unsigned char* SceneNodeTexture::get_raw_data() const {
    return _tex->raw;
}
unsigned SceneNodeTexture::get_raw_data_size() const {
    return _tex->raw_size;
}

} // namespace ksl
