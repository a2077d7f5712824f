// The recording renderer of the object tests, extended with the geometry, texture-state and buffer
// mapping calls that meshes make. Draw calls note the face range of the active material subset.
#pragma once

#include "geometry/ksc_geometry_core.h"
#include "recording_renderer.h"

#include <cstdio>
#include <string>
#include <vector>

namespace kstest {

class MeshRecordingRenderer : public RecordingRenderer {
public:
    std::vector<ksc::GeometryCore*> killed;
    unsigned char mapped_block[64] = {};

    int vertex_buffer_gcore_upload(ksc::RendererGpu*, ksc::GeometryCore*) override {
        calls.push_back("upload");
        return 1;
    }
    int vertex_buffer_gcore_update(ksc::GeometryCore*) override {
        calls.push_back("update");
        return 1;
    }
    int vertex_buffer_gcore_bind(ksc::GeometryCore*) override {
        calls.push_back("bind");
        return 1;
    }
    int vertex_buffer_gcore_unbind(ksc::GeometryCore*) override {
        calls.push_back("unbind");
        return 1;
    }
    void vertex_buffer_gcore_draw(ksc::GeometryCore* g) override {
        const ksc::MaterialSubset* s = g ? g->get_active_subset() : nullptr;
        if (!s) {
            calls.push_back("draw all");
            return;
        }
        char text[64];
        snprintf(text, sizeof(text), "draw %u-%u", s->first_face, s->last_face);
        calls.push_back(text);
    }
    int vertex_buffer_gcore_kill(ksc::GeometryCore* g) override {
        calls.push_back("kill");
        killed.push_back(g);
        return 1;
    }
    void set_texture2d_state(bool state) override { calls.push_back(state ? "tex2d on" : "tex2d off"); }
    int texture_bind(ksc::TextureData*, unsigned int) override { return 1; }
    void* gpu_buffer_map(ksc::GpuBufferData*, const char* access) override {
        calls.push_back(std::string("map ") + (access ? access : "null"));
        return mapped_block;
    }
    void gpu_buffer_unmap(ksc::GpuBufferData*) override { calls.push_back("unmap"); }

    // The calls whose first word is one of the given words, in order.
    std::vector<std::string> only(const std::vector<std::string>& words) const {
        std::vector<std::string> out;
        for (const std::string& c : calls)
            for (const std::string& w : words)
                if (c.compare(0, c.find(' '), w) == 0) {
                    out.push_back(c);
                    break;
                }
        return out;
    }
};

} // namespace kstest
