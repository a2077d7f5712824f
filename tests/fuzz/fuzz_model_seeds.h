// Seed inputs of the model-loader fuzz targets: small valid models of each kind, from the writers
// the tests use. write_model_seeds(dir) fills <dir>/obj, <dir>/stl, <dir>/gltf and
// <dir>/3ds.
#pragma once

#include "kstest_models.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace kesfuzz {

inline bool write_seed(const std::string& dir, const std::string& name, const std::string& bytes) {
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
    FILE* f = fopen((dir + "/" + name).c_str(), "wb");
    if (!f) return false;
    const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return fclose(f) == 0 && ok;
}

inline bool write_model_seeds(const std::string& dir) {
    const std::string bin = kstest::gltf_triangle_bin();
    const std::string json = kstest::gltf_triangle_json("", bin.size());
    // A JSON with its buffer inline, so the file target reads a whole model.
    static const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string b64;
    for (size_t i = 0; i < bin.size(); i += 3) {
        unsigned v = unsigned((unsigned char)bin[i]) << 16;
        if (i + 1 < bin.size()) v |= unsigned((unsigned char)bin[i + 1]) << 8;
        if (i + 2 < bin.size()) v |= unsigned((unsigned char)bin[i + 2]);
        b64 += kBase64[(v >> 18) & 63];
        b64 += kBase64[(v >> 12) & 63];
        b64 += i + 1 < bin.size() ? kBase64[(v >> 6) & 63] : '=';
        b64 += i + 2 < bin.size() ? kBase64[v & 63] : '=';
    }
    const std::string inline_json =
        kstest::gltf_triangle_json("data:application/octet-stream;base64," + b64, bin.size());
    const std::vector<std::pair<std::string, std::pair<std::string, std::string>>> seeds = {
        {"obj", {"faces.obj", kstest::obj_file()}},
        {"obj", {"faces_b.obj", kstest::obj_file() + "\n"}}, // the other reader
        {"stl", {"square.stl", kstest::stl_file(kstest::stl_square())}},
        {"gltf", {"triangle.glb", kstest::glb_triangle()}},
        {"gltf", {"triangle.gltf", inline_json}},
        {"gltf", {"triangle_b.gltf", inline_json + " "}}, // the other road
        {"3ds", {"sample.3ds", kstest::file_3ds_sample()}},
    };
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return false;
    for (const auto& s : seeds)
        if (!write_seed(dir + "/" + s.first, s.second.first, s.second.second)) return false;
    return true;
}

} // namespace kesfuzz
