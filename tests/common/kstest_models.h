// Small model files written by the tests and by the fuzz seed writer: every byte made here, none
// committed.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace kstest {

using Bytes = std::string;

// Builds small model files in memory as byte strings: binary STL, OBJ with its MTL, glTF and GLB,
// 3DS, and a zip archive to wrap entries in. Everything binary goes through the put_ helpers,
// which append little-endian bytes whatever the host's order. Where a format states a length ahead
// of its content, the content is built first as a string of its own, then measured, then appended.
// The functions share no state, but some depend on each other's layout, as the glTF JSON does on
// the triangle's buffer.
inline void put_u16(Bytes& b, uint32_t v) {
    // Only the low 16 bits are kept: 0x12345 is written as 45 23.
    b.push_back(char(v & 0xFF));
    b.push_back(char((v >> 8) & 0xFF));
}

inline void put_u32(Bytes& b, uint32_t v) {
    put_u16(b, v & 0xFFFF);
    put_u16(b, v >> 16);
}

inline void put_f32(Bytes& b, float f) {
    uint32_t u;
    // Copies the bit pattern, not the value: 1.0f becomes 0x3F800000, written as 00 00 80 3F.
    memcpy(&u, &f, sizeof(u));
    put_u32(b, u);
}

struct StlTriangle {
    float normal[3];
    float v[3][3];
};

// Binary STL; `announced` replaces the true triangle count when not negative.
inline Bytes stl_file(const std::vector<StlTriangle>& triangles, long long announced = -1) {
    // The header must stay 80 bytes, since the count follows at offset 80; replace swaps 11
    // characters for 11.
    Bytes b(80, ' ');
    b.replace(0, 11, "kestrun stl");
    // Only this field changes, not the records: announcing 5 for two triangles still gives 84 + 2
    // * 50 = 184 bytes. An announced 0 is written as 0.
    put_u32(b, announced >= 0 ? uint32_t(announced) : uint32_t(triangles.size()));
    for (const StlTriangle& t : triangles) {
        for (float f : t.normal)
            put_f32(b, f);
        for (const auto& v : t.v)
            for (float f : v)
                put_f32(b, f);
        // The attribute byte count, which brings each record to 12 * 4 + 2 = 50 bytes.
        put_u16(b, 0);
    }
    return b;
}

// Two triangles of a unit square in the file's z = 0 plane, facing +z.
inline std::vector<StlTriangle> stl_square() {
    return {{{0, 0, 1}, {{1, 2, 3}, {1, 0, 0}, {1, 1, 0}}}, {{0, 0, 1}, {{0, 0, 0}, {1, 1, 0}, {0, 1, 0}}}};
}

// A quad and a five-corner face in two materials, with texture coordinates and normals.
inline Bytes obj_file() {
    // Corners are position/texture/normal, counted from 1. The second face goes 3, 5, 4 because
    // vertex 5 is the tip between those two corners.
    return "# kestrun\n"
           "mtllib two.mtl\n"
           "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0.5 1.5 0\n"
           "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvt 0.5 1\n"
           "vn 0 0 1\n"
           "usemtl red\n"
           "f 1/1/1 2/2/1 3/3/1 4/4/1\n"
           "usemtl blue\n"
           "f 1/1/1 2/2/1 3/3/1 5/5/1 4/4/1\n";
}

inline Bytes mtl_file() {
    // The material names must match the usemtl lines of obj_file. Each material leaves out
    // settings the other has, so a reader's defaults come into play.
    return "newmtl red\nKd 1 0 0\nNs 500\nmap_Kd red.png\n"
           "newmtl blue\nKd 0 0 1\nillum 2\nKs 0.5 0.5 0.5\nd 0.5\n";
}

// glTF pieces: one triangle (3 positions, 3 uvs, 3 unsigned short indices) in one buffer.
inline Bytes gltf_triangle_bin() {
    // Positions take bytes 0 to 35, uvs 36 to 59, indices 60 to 65, then padding to 68. The JSON's
    // buffer views hard-code these offsets.
    Bytes b;
    const float pos[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const float uv[6] = {0, 0, 1, 0, 0.25f, 0.75f};
    for (float f : pos)
        put_f32(b, f);
    for (float f : uv)
        put_f32(b, f);
    put_u16(b, 0);
    put_u16(b, 1);
    put_u16(b, 2);
    put_u16(b, 0); // padding to 4 bytes
    return b;
}

// The JSON of that triangle; `buffer_uri` empty means the GLB binary chunk. `index_count` and
// `position_count` let a test break the accessors.
inline Bytes gltf_triangle_json(const std::string& buffer_uri, size_t bin_size, int position_count = 3,
                                int index_count = 3) {
    std::string buffer = "{\"byteLength\":" + std::to_string(bin_size);
    // The URI is inserted unescaped, so it must hold no quotes or backslashes.
    if (!buffer_uri.empty()) buffer += ",\"uri\":\"" + buffer_uri + "\"";
    buffer += "}";
    // The counts change the accessors alone while the views keep their lengths: a position_count
    // of 4 asks for 48 bytes of a 36-byte view.
    return "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],"
           "\"nodes\":[{\"mesh\":0,\"translation\":[0,2,0]}],"
           "\"materials\":[{\"name\":\"gltf_mat\",\"pbrMetallicRoughness\":{\"baseColorTexture\":{\"index\":"
           "0}}}],"
           "\"textures\":[{\"source\":0}],\"images\":[{\"uri\":\"base.png\"}],"
           "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"TEXCOORD_0\":1},\"indices\":2,"
           "\"material\":0}]}],"
           "\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":" +
           std::to_string(position_count) +
           ",\"type\":\"VEC3\",\"min\":[0,0,0],\"max\":[1,1,0]},"
           "{\"bufferView\":1,\"componentType\":5126,\"count\":3,\"type\":\"VEC2\"},"
           "{\"bufferView\":2,\"componentType\":5123,\"count\":" +
           std::to_string(index_count) +
           ",\"type\":\"SCALAR\"}],"
           "\"bufferViews\":[{\"buffer\":0,\"byteOffset\":0,\"byteLength\":36},"
           "{\"buffer\":0,\"byteOffset\":36,\"byteLength\":24},"
           "{\"buffer\":0,\"byteOffset\":60,\"byteLength\":6}],"
           "\"buffers\":[" +
           buffer + "]}";
}

// A GLB holding the triangle.
inline Bytes glb_triangle() {
    Bytes json = gltf_triangle_json("", gltf_triangle_bin().size());
    // GLB chunks are aligned to 4 bytes, and JSON allows trailing spaces. Pad before the lengths
    // below are taken, or they would miss the padding.
    while (json.size() % 4)
        json += ' ';
    const Bytes bin = gltf_triangle_bin();
    Bytes b;
    put_u32(b, 0x46546C67); // "glTF"
    put_u32(b, 2);
    // The total counts the 12-byte file header and both 8-byte chunk headers too.
    put_u32(b, uint32_t(12 + 8 + json.size() + 8 + bin.size()));
    put_u32(b, uint32_t(json.size()));
    put_u32(b, 0x4E4F534A); // "JSON"
    b += json;
    put_u32(b, uint32_t(bin.size()));
    put_u32(b, 0x004E4942); // "BIN\0"
    b += bin;
    return b;
}

// ---- 3DS: a tree of chunks (16-bit id, 32-bit length with the 6-byte header) ----

inline Bytes chunk(uint32_t id, const Bytes& body) {
    // The length includes the header: an empty body gives 6, a four-byte one 10. Nesting is done
    // by passing finished chunks as the body.
    Bytes b;
    put_u16(b, id);
    put_u32(b, uint32_t(6 + body.size()));
    return b + body;
}

inline Bytes rgb_chunk(float r, float g, float b) {
    Bytes body;
    put_f32(body, r);
    put_f32(body, g);
    put_f32(body, b);
    return chunk(0x0010, body);
}

inline Bytes percent_chunk(unsigned percent) {
    Bytes body;
    put_u16(body, percent);
    return chunk(0x0030, body);
}

struct Material3ds {
    std::string name;
    float diffuse[3];
    unsigned shininess_percent;
    std::string texture;
};

// Each point needs three floats and each face three indices, as they are written without a length
// of their own. Counts are 16-bit, so 65536 points would be announced as 0.
struct Mesh3ds {
    std::string name;
    std::vector<std::vector<float>> points;
    std::vector<std::vector<unsigned>> faces;
    std::string material; // of every face, or none
};

// A lens of 48 means a field of view of 50 degrees.
struct Camera3ds {
    std::string name;
    float position[3], target[3];
    float lens; // the field of view is 2400 / lens degrees
    float znear, zfar;
};

inline Bytes file_3ds(const std::vector<Material3ds>& materials, const std::vector<Mesh3ds>& meshes,
                      const std::vector<Camera3ds>& cameras = {}) {
    Bytes edit;
    for (const Material3ds& m : materials) {
        // Adding the character '\0' appends a real terminator; the literal "\0" would append
        // nothing.
        Bytes body = chunk(0xA000, m.name + '\0') + chunk(0xA010, rgb_chunk(0.1f, 0.1f, 0.1f)) +
                     chunk(0xA020, rgb_chunk(m.diffuse[0], m.diffuse[1], m.diffuse[2])) +
                     chunk(0xA030, rgb_chunk(0.5f, 0.5f, 0.5f)) +
                     chunk(0xA040, percent_chunk(m.shininess_percent));
        if (!m.texture.empty()) body += chunk(0xA200, chunk(0xA300, m.texture + '\0'));
        edit += chunk(0xAFFF, body);
    }
    for (const Mesh3ds& m : meshes) {
        Bytes points;
        put_u16(points, uint32_t(m.points.size()));
        for (const auto& p : m.points)
            for (float f : p)
                put_f32(points, f);
        Bytes faces;
        put_u16(faces, uint32_t(m.faces.size()));
        for (const auto& f : m.faces) {
            for (unsigned i : f)
                put_u16(faces, i);
            // The face's flags, making each record 8 bytes.
            put_u16(faces, 0);
        }
        // The group belongs inside the face chunk, after the records, and lists every face index
        // from 0. Without a material it is left out.
        if (!m.material.empty()) {
            Bytes group = m.material + '\0';
            put_u16(group, uint32_t(m.faces.size()));
            for (size_t i = 0; i < m.faces.size(); ++i)
                put_u16(group, uint32_t(i));
            faces += chunk(0x4130, group);
        }
        Bytes matrix;
        const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
        for (float f : identity)
            put_f32(matrix, f);
        const Bytes trimesh = chunk(0x4110, points) + chunk(0x4120, faces) + chunk(0x4160, matrix);
        edit += chunk(0x4000, m.name + '\0' + chunk(0x4100, trimesh));
    }
    for (const Camera3ds& c : cameras) {
        Bytes body;
        for (float f : c.position)
            put_f32(body, f);
        for (float f : c.target)
            put_f32(body, f);
        put_f32(body, 0.0f); // roll
        put_f32(body, c.lens);
        Bytes ranges;
        put_f32(ranges, c.znear);
        put_f32(ranges, c.zfar);
        // The ranges chunk follows the eight fixed floats: position, target, roll and lens, 32
        // bytes.
        edit += chunk(0x4000, c.name + '\0' + chunk(0x4700, body + chunk(0x4720, ranges)));
    }
    Bytes version;
    put_u32(version, 3);
    return chunk(0x4D4D, chunk(0x0002, version) + chunk(0x3D3D, edit));
}

// Two meshes: a triangle in material "m3_red" and a quad of two faces without material.
inline Bytes file_3ds_sample(const std::string& prefix = "m3_") {
    // The prefix goes into both the material's name and the mesh's reference to it, so the two
    // keep matching.
    return file_3ds({{prefix + "red", {1, 0, 0}, 50, "red.png"}, {prefix + "green", {0, 1, 0}, 0, ""}},
                    {{"tri", {{1, 2, 3}, {2, 2, 3}, {1, 3, 3}}, {{0, 1, 2}}, prefix + "red"},
                     {"quad", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 2, 3}}, ""}});
}

inline uint32_t crc32_of(const Bytes& data) {
    uint32_t crc = 0xFFFFFFFFu;
    // Reading the bytes as unsigned keeps 0x80 and above from being sign-extended into the upper
    // bits of crc.
    for (unsigned char c : data) {
        crc ^= c;
        // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A zip archive of stored (uncompressed) entries: name, bytes.
inline Bytes stored_zip(const std::vector<std::pair<std::string, Bytes>>& entries) {
    Bytes out, central;
    for (const auto& e : entries) {
        // The offset must be taken before the local header is appended, as the central directory
        // points to that header's start.
        const uint32_t crc = crc32_of(e.second), offset = uint32_t(out.size());
        // Writes both header kinds, which share their middle fields: 30 bytes plus the name
        // locally, 46 plus the name in the central directory.
        auto header = [&](Bytes& b, bool in_central) {
            put_u32(b, in_central ? 0x02014B50 : 0x04034B50);
            if (in_central) put_u16(b, 20);
            // Version needed, flags, method 0 (stored), time and date; 0x21 packs month 1 and day
            // 1, as a zero date would have neither.
            for (uint32_t v : {20u, 0u, 0u, 0u, 0x21u})
                put_u16(b, v);
            put_u32(b, crc);
            // Compressed and plain size are equal because entries are stored.
            put_u32(b, uint32_t(e.second.size()));
            put_u32(b, uint32_t(e.second.size()));
            put_u16(b, uint32_t(e.first.size()));
            put_u16(b, 0);
            if (in_central) {
                for (int i = 0; i < 3; ++i) // comment length, disk, internal attributes
                    put_u16(b, 0);
                put_u32(b, 0); // external attributes
                put_u32(b, offset);
            }
            b += e.first;
        };
        header(out, false);
        out += e.second;
        header(central, true);
    }
    // Taken before the directory is appended, so it marks the directory's start.
    const uint32_t central_offset = uint32_t(out.size());
    out += central;
    put_u32(out, 0x06054B50);
    put_u16(out, 0);
    put_u16(out, 0);
    // Entries on this disk, then in total. An empty list leaves just this 22-byte end record.
    put_u16(out, uint32_t(entries.size()));
    put_u16(out, uint32_t(entries.size()));
    put_u32(out, uint32_t(central.size()));
    put_u32(out, central_offset);
    put_u16(out, 0);
    return out;
}

} // namespace kstest
