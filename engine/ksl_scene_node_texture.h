// A texture of the scene: its image file, or the image file's bytes carried inline by the scene.
#pragma once

#include "ksl_scene_node.h"

namespace ksl {

class SceneNodeTexture : public SceneNode {
public:
    SceneNodeTexture();
    ~SceneNodeTexture() override;

    int init() override;
    // Frees the image bytes.
    int cleanup() override;

    void set_filename(const char* name); // null is ignored
    const char* get_filename() const;
    // True: the file name is used as written.
    void set_absolute_path_state(bool state);
    bool get_absolute_path_state() const;
    void set_pixel_format(int format);
    int get_pixel_format() const;

    // A copy of `count` bytes replaces the image bytes; null or 0 frees them.
    void set_raw_data(const unsigned char* bytes, unsigned count);
    // Replaces the image bytes with `count` zero bytes to be filled in place; null for 0.
    unsigned char* alloc_raw_data(unsigned count);
    void free_raw_data();
    const unsigned char* get_raw_data() const;
    unsigned get_raw_data_size() const;

private:
    struct TextureNodeData;
    TextureNodeData* _tex;
};

} // namespace ksl
