/*
 * Loads glTF 2 models, as JSON or binary GLB, from a file or from memory, by way of the tinygltf
 * library. Both entry points fill a gate that decides which files the library may read, then meet
 * in one function that parses, validates, and builds. Validation comes before building because the
 * build steps index accessors, views and nodes without checks of their own. Materials are created
 * first, then the node trees are walked, and a primitive with positions becomes a mesh hung
 * directly under the model with its world transform. The list of built meshes is shared through
 * the loader and emptied after the walk.
 */
#include "loaders/ksc_loader3d_gltf.h"

#include "base/ksc_mat4.h"
#include "objects/ksc_material.h"
#include "meshes/ksc_mesh.h"
#include "meshes/ksc_model.h"
#include "base/ksc_utils_file.h"
#include "base/ksc_utils_zip.h"
#include "base/ksc_vec.h"

#include <nlohmann/json.hpp>
#include <tiny_gltf.h>

#include <cstring>
#include <unistd.h>
#include <exception>
#include <string>
#include <vector>

namespace ksc {

namespace {

// What the file-system callbacks may hand to the library: files under `base` named by relative
// paths that stay inside it, and in memory loads the one buffer taken from a zip archive.
struct FileGate {
    // Used by gate_exists to report refusals, so it must be set before the gate reaches the
    // parser.
    Loader3D_CCGLTF* loader = nullptr;
    std::string base;       // the model's folder, empty for memory loads
    std::string memory_uri; // the buffer served from memory
    const unsigned char* memory = nullptr;
    unsigned int memory_size = 0;
    std::string refused; // said once, though the library asks more than once
};

// Such a uri carries its content in its own text, so there is no file to look up or to record.
bool is_data_uri(const std::string& uri) {
    return uri.compare(0, 5, "data:") == 0;
}

// The part of `path` that names something inside the gate's folder, or false.
bool allowed(const FileGate& gate, const std::string& path, std::string* rest) {
    // The memory buffer is matched by its exact uri, and `rest` is left untouched in that case.
    if (!gate.memory_uri.empty() && path == gate.memory_uri) return true;
    // With no folder, as in memory loads, nothing but the memory buffer is allowed.
    if (gate.base.empty()) return false;
    std::string prefix = gate.base;
    // The closing slash makes the prefix end at a folder boundary; without it, a base of "models"
    // would also match "models2/a.bin".
    if (prefix.back() != '/') prefix += '/';
    if (path.compare(0, prefix.size(), prefix) != 0) return false;
    *rest = path.substr(prefix.size());
    return loader3d::is_name_inside_folder(rest->c_str());
}

bool gate_exists(const std::string& path, void* user) {
    FileGate& gate = *static_cast<FileGate*>(user);
    std::string rest;
    if (!allowed(gate, path, &rest)) {
        // The library also tries "./name": only the try under the model's folder is worth a line.
        if (gate.base.empty()) {
            if (gate.refused != path && path.compare(0, 2, "./") != 0)
                gate.loader->tracef_error("%s: a model in memory reads no files", path.c_str());
        } else if (path.compare(0, gate.base.size(), gate.base) == 0) {
            gate.loader->tracef_error("%s is outside the model's folder: not read", path.c_str());
        }
        // Remembering the name lets the memory branch above stay quiet when the same path is asked
        // for again.
        gate.refused = path;
        return false;
    }
    if (!gate.memory_uri.empty() && path == gate.memory_uri) return true;
    // Either test is enough: a readable file counts as present even when no size above zero is
    // reported for it.
    return utils::file_size(path.c_str()) > 0 || access(path.c_str(), R_OK) == 0;
}

std::string gate_expand(const std::string& path, void*) {
    return path; // no shell expansion of names that come from the file
}

bool gate_read(std::vector<unsigned char>* out, std::string* err, const std::string& path, void* user) {
    const FileGate& gate = *static_cast<FileGate*>(user);
    std::string rest;
    // The name is tested again here, so reading does not depend on gate_exists having been asked
    // first. The messages end in a line break, which one_line later turns into a separator.
    if (!allowed(gate, path, &rest)) {
        if (err) *err += "refused: " + path + "\n";
        return false;
    }
    if (!gate.memory_uri.empty() && path == gate.memory_uri) {
        // The bytes are copied into the parser's vector, so the extracted block is needed only
        // until parsing ends.
        out->assign(gate.memory, gate.memory + gate.memory_size);
        return true;
    }
    unsigned int size = 0;
    unsigned char* data = utils::file_content_read(path.c_str(), &size);
    if (!data) {
        if (err) *err += "cannot read " + path + "\n";
        return false;
    }
    out->assign(data, data + size);
    utils::file_content_free(data);
    return true;
}

// The library expects a write callback in its table; this one refuses, as the loader only reads.
bool gate_write(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
    if (err) *err += "writing is not supported\n";
    return false;
}

// Texture images are only named on the materials; the engine loads them later.
bool keep_image_undecoded(tinygltf::Image*, const int, std::string*, std::string*, int, int,
                          const unsigned char*, int, void*) {
    return true;
}

// The limit is 1048576 elements. It matters because accessor_values creates a vector for each
// element, even when a short accessor entry in the JSON gives a huge count and no data behind it.
const size_t kMaxZeroElements = size_t(1) << 20;

// Zero stands for an unknown type; check_accessor relies on that to refuse the accessor before
// anything is read from it.
int components_of(int type) {
    switch (type) {
    case TINYGLTF_TYPE_SCALAR:
        return 1;
    case TINYGLTF_TYPE_VEC2:
        return 2;
    case TINYGLTF_TYPE_VEC3:
        return 3;
    case TINYGLTF_TYPE_VEC4:
        return 4;
    case TINYGLTF_TYPE_MAT2:
        return 4;
    case TINYGLTF_TYPE_MAT3:
        return 9;
    case TINYGLTF_TYPE_MAT4:
        return 16;
    default:
        return 0;
    }
}

// Columns of a matrix type, 0 for the others.
int matrix_columns(int type) {
    switch (type) {
    case TINYGLTF_TYPE_MAT2:
        return 2;
    case TINYGLTF_TYPE_MAT3:
        return 3;
    case TINYGLTF_TYPE_MAT4:
        return 4;
    default:
        return 0;
    }
}

// Zero again marks a type that cannot be read here, such as double, and makes check_accessor fail.
int component_size(int component_type) {
    switch (component_type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
        return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
        return 4;
    default:
        return 0;
    }
}

// Values of more than one byte are copied with memcpy because an accessor's offset and stride may
// leave them unaligned. The default case reads a float, so the component type must have passed
// component_size first.
float read_component(const unsigned char* p, int component_type) {
    switch (component_type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
        return float(int8_t(p[0]));
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return float(p[0]);
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
        int16_t v;
        memcpy(&v, p, 2);
        return float(v);
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        uint16_t v;
        memcpy(&v, p, 2);
        return float(v);
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
        uint32_t v;
        memcpy(&v, p, 4);
        return float(v);
    }
    default: {
        float v;
        memcpy(&v, p, 4);
        return v;
    }
    }
}

// Bytes of one element: matrix columns start on 4-byte boundaries, so the columns of byte and
// short matrices carry padding.
size_t element_size(const tinygltf::Accessor& a) {
    const size_t size = size_t(component_size(a.componentType));
    if (const int columns = matrix_columns(a.type)) {
        // Rounds a column up to a multiple of 4. A 3x3 matrix of bytes has columns of 3 bytes
        // padded to 4, so it takes 12 bytes instead of 9; with shorts, 6 bytes become 8, and the
        // matrix takes 24.
        const size_t column = (size_t(columns) * size + 3) / 4 * 4;
        return size_t(columns) * column;
    }
    return size_t(components_of(a.type)) * size;
}

// Element stride of an accessor in its buffer view.
size_t stride_of(const tinygltf::Accessor& a, const tinygltf::BufferView& view) {
    // A stride of zero means that the elements are tightly packed.
    return view.byteStride ? view.byteStride : element_size(a);
}

// Every accessor reads inside its buffer; a missing buffer view (-1) reads as zeros.
bool check_accessor(const tinygltf::Model& m, size_t i, std::string* why) {
    const tinygltf::Accessor& a = m.accessors[i];
    const std::string name = "accessor " + std::to_string(i);
    if (!components_of(a.type) || !component_size(a.componentType)) {
        *why = name + " has an unknown type";
        return false;
    }
    // Without a buffer view the elements are zeros: nothing bounds their number but this.
    if (a.bufferView < 0) {
        if (a.count > kMaxZeroElements) {
            *why = name + " has " + std::to_string(a.count) + " elements and no data";
            return false;
        }
        return true;
    }
    if (a.count == 0) return true;
    if (size_t(a.bufferView) >= m.bufferViews.size()) {
        *why = name + " names a missing buffer view";
        return false;
    }
    const tinygltf::BufferView& view = m.bufferViews[a.bufferView];
    if (view.buffer < 0 || size_t(view.buffer) >= m.buffers.size()) {
        *why = name + " names a missing buffer";
        return false;
    }
    const uint64_t buffer_size = m.buffers[view.buffer].data.size();
    const uint64_t elem = element_size(a);
    // The end of the last element, counted from the start of the view. The count is at least 1
    // here, so the subtraction cannot wrap. Ten float VEC3 with stride 16 and offset 0 end at 16 *
    // 9 + 12 = 156, because the last element needs no bytes up to the next stride.
    const uint64_t last =
        uint64_t(a.byteOffset) + uint64_t(stride_of(a, view)) * (uint64_t(a.count) - 1) + elem;
    // Two separate limits: the view must fit in its buffer, and the accessor must fit in its view.
    if (uint64_t(view.byteOffset) + uint64_t(view.byteLength) > buffer_size ||
        last > uint64_t(view.byteLength)) {
        *why = name + " reads past its buffer";
        return false;
    }
    return true;
}

// Attributes of one primitive have one count; indices stay below it.
bool check_primitive(const tinygltf::Model& m, const tinygltf::Primitive& p, std::string* why) {
    // Stays -1 until the first attribute sets the count that the others must match.
    // build_primitive depends on this, as it reads normals, colours and texture coordinates with
    // the index of the position.
    long count = -1;
    for (const auto& attr : p.attributes) {
        if (attr.second < 0 || size_t(attr.second) >= m.accessors.size()) {
            *why = "attribute " + attr.first + " names a missing accessor";
            return false;
        }
        const long n = long(m.accessors[attr.second].count);
        if (count >= 0 && n != count) {
            *why = "attribute " + attr.first + " has " + std::to_string(n) + " elements, not " +
                   std::to_string(count);
            return false;
        }
        count = n;
    }
    // A negative accessor number means that the primitive has no indices and uses its vertices in
    // order.
    if (p.indices >= 0) {
        if (size_t(p.indices) >= m.accessors.size()) {
            *why = "indices name a missing accessor";
            return false;
        }
        const tinygltf::Accessor& a = m.accessors[p.indices];
        // read_component would also accept signed and float data, so the type has to be limited
        // here.
        if (a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
            a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
            a.componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) {
            *why = "indices are not unsigned integers";
            return false;
        }
        // Skipped when the indices have no stored data, or when no attribute gave a count to
        // compare with.
        if (a.bufferView >= 0 && count >= 0) {
            const tinygltf::BufferView& view = m.bufferViews[a.bufferView];
            const unsigned char* base = m.buffers[view.buffer].data.data() + view.byteOffset + a.byteOffset;
            const size_t stride = stride_of(a, view);
            // With 4 vertices, index 3 passes and index 4 is refused. The corners later go to the
            // mesh without another test.
            for (size_t i = 0; i < a.count; ++i)
                if (read_component(base + i * stride, a.componentType) >= float(count)) {
                    *why =
                        "index " + std::to_string(i) + " is past the " + std::to_string(count) + " vertices";
                    return false;
                }
        }
    }
    // A negative number means no material and passes.
    if (p.material >= int(m.materials.size())) {
        *why = "a primitive names a missing material";
        return false;
    }
    return true;
}

// Children in range, no node its own ancestor, no node with two parents.
bool check_nodes(const tinygltf::Model& m, std::vector<int>* parent, std::string* why) {
    // The value -1 marks a root. The finished table is used again by world_matrix to climb from a
    // node to its ancestors.
    parent->assign(m.nodes.size(), -1);
    for (size_t i = 0; i < m.nodes.size(); ++i) {
        const tinygltf::Node& n = m.nodes[i];
        if (n.mesh >= int(m.meshes.size())) {
            *why = "node " + std::to_string(i) + " names a missing mesh";
            return false;
        }
        for (int c : n.children) {
            // A child that already has a parent is refused, which also catches the same child
            // listed twice under one node. This leaves one path upwards from a node.
            if (c < 0 || size_t(c) >= m.nodes.size() || (*parent)[c] >= 0 || size_t(c) == i) {
                *why = "node " + std::to_string(i) + " has a bad child";
                return false;
            }
            (*parent)[c] = int(i);
        }
    }
    for (size_t i = 0; i < m.nodes.size(); ++i) {
        size_t steps = 0;
        // A climb without a loop takes fewer steps than there are nodes, so exceeding that number
        // proves a loop. If nodes 0 and 1 are each other's child, the climb from 0 goes 1, 0, 1
        // and fails on the third step. Without this test, world_matrix and walk_node_tree would
        // not end on such a file.
        for (int p = (*parent)[i]; p >= 0; p = (*parent)[p])
            if (++steps > m.nodes.size()) {
                *why = "node " + std::to_string(i) + " is its own ancestor";
                return false;
            }
    }
    return true;
}

// Accessors come first because check_primitive reads index data through their views without
// testing the ranges again. On failure, `why` holds the reason for the error line.
bool validate(const tinygltf::Model& m, std::vector<int>* parent, std::string* why) {
    for (size_t i = 0; i < m.accessors.size(); ++i)
        if (!check_accessor(m, i, why)) return false;
    for (const tinygltf::Mesh& mesh : m.meshes)
        for (const tinygltf::Primitive& p : mesh.primitives)
            if (!check_primitive(m, p, why)) return false;
    return check_nodes(m, parent, why);
}

// Accessor elements as 4-vectors, each starting as (0, 0, 0, 1); no normalisation. Matrices are
// not read: no attribute the loader uses is one.
std::vector<vec4> accessor_values(const tinygltf::Model& m, int index) {
    const tinygltf::Accessor& a = m.accessors[index];
    // Components that the accessor lacks keep these defaults: a VEC3 leaves w at 1, and a scalar,
    // such as an index, is found in x.
    std::vector<vec4> out(a.count, vec4(0.0f, 0.0f, 0.0f, 1.0f));
    const int components = components_of(a.type);
    if (a.bufferView < 0 || !components || matrix_columns(a.type)) return out;
    const tinygltf::BufferView& view = m.bufferViews[a.bufferView];
    const unsigned char* base = m.buffers[view.buffer].data.data() + view.byteOffset + a.byteOffset;
    const size_t stride = stride_of(a, view), size = size_t(component_size(a.componentType));
    // Walks elements by stride and components by size, writing up to four floats from x onwards.
    // Four is the limit because matrix types have returned above.
    for (size_t j = 0; j < a.count; ++j)
        for (int c = 0; c < components; ++c)
            (&out[j].x)[c] = read_component(base + j * stride + size_t(c) * size, a.componentType);
    return out;
}

// A node's own transform: its matrix, or translation x rotation x scale (column-major).
mat4 local_matrix(const tinygltf::Node& n) {
    // A full matrix takes precedence; translation, rotation and scale are then not looked at.
    if (n.matrix.size() == 16) {
        float f[16];
        for (int i = 0; i < 16; ++i)
            f[i] = float(n.matrix[i]);
        return mat4(f);
    }
    // A part that the node does not give stays default-constructed, and the product below relies
    // on that being the identity.
    mat4 t, r, s;
    if (n.translation.size() == 3)
        t.init_translate(float(n.translation[0]), float(n.translation[1]), float(n.translation[2]));
    if (n.rotation.size() == 4) {
        const float x = float(n.rotation[0]), y = float(n.rotation[1]), z = float(n.rotation[2]),
                    w = float(n.rotation[3]);
        // The rotation is a quaternion in the order x, y, z, w, taken to be of unit length. For a
        // quarter turn about z, with z = w = 0.7071, the first column comes out as (0, 1, 0), so
        // the x axis turns onto the y axis.
        r = mat4(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0, //
                 2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0, //
                 2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0, //
                 0, 0, 0, 1);
    }
    if (n.scale.size() == 3) s.init_scale(float(n.scale[0]), float(n.scale[1]), float(n.scale[2]));
    return t * r * s;
}

// Follows texture to image to uri. An index out of range gives an empty string, as does an image
// without a uri, and record_texture passes over both.
std::string texture_uri(const tinygltf::Model& m, int texture) {
    if (texture < 0 || size_t(texture) >= m.textures.size()) return std::string();
    const int source = m.textures[texture].source;
    if (source < 0 || size_t(source) >= m.images.size()) return std::string();
    return m.images[source].uri;
}

// Extensions arrive as generic values, so each level is tested before it is read. The -1 for
// anything absent or of the wrong kind can go straight to texture_uri, which turns it into an
// empty name.
int texture_index_in(const tinygltf::Value& ext, const char* key) {
    if (!ext.IsObject() || !ext.Has(key)) return -1;
    const tinygltf::Value& t = ext.Get(key);
    if (!t.IsObject() || !t.Has("index") || !t.Get("index").IsInt()) return -1;
    return t.Get("index").Get<int>();
}

} // namespace

struct Loader3D_CCGLTF::GltfData {
    std::vector<int> build_list; // meshes built during the current load
};

Loader3D_CCGLTF::Loader3D_CCGLTF()
    : Loader3DBuiltin("glTF", "glTF 3D loader (core plugin)."), _gltf(new GltfData) {}

Loader3D_CCGLTF::~Loader3D_CCGLTF() {
    delete _gltf;
}

namespace {

// What the build steps share during one load. It refers to the parsed model and to the loader's
// list instead of owning them, so it must not outlive parse_and_build.
struct Build {
    Loader3D_CCGLTF* loader;
    const tinygltf::Model& m;
    Model* model;
    bool info;
    std::vector<int> parent;
    std::vector<int>& built;
};

void record_texture(Build& b, Material* material, int texture, const char* what) {
    const std::string uri = texture_uri(b.m, texture);
    if (uri.empty() || is_data_uri(uri)) return;
    // An unacceptable name costs only the texture: a warning is given, and both the material and
    // the load go on.
    if (!loader3d::is_name_inside_folder(uri.c_str())) {
        b.loader->tracef_warning("texture %s is outside the model's folder: not used", uri.c_str());
        return;
    }
    if (b.info) b.loader->tracef("- %s => %s", what, uri.c_str());
    // The name is passed on as the file gives it, relative to the model's folder.
    material->async_loading_add_texture_filename(uri.c_str());
}

// Must run before the node walk, since build_primitive finds materials by name in the material
// manager.
void build_materials(Build& b) {
    if (b.info)
        for (size_t i = 0; i < b.m.images.size(); ++i)
            if (!b.m.images[i].uri.empty())
                b.loader->tracef("image %d => %s", int(i), b.m.images[i].uri.c_str());
    for (size_t j = 0; j < b.m.materials.size(); ++j) {
        const tinygltf::Material& gm = b.m.materials[j];
        // A material without a name is still created and added to the model, but primitives cannot
        // look it up and get material id 0.
        Material* material = MaterialMgr::get()->create_material(gm.name.empty() ? nullptr : gm.name.c_str());
        if (!material) continue;
        if (b.info) b.loader->tracef("material %d - name => %s", int(j), gm.name.c_str());
        b.model->add_material(material);
        record_texture(b, material, gm.pbrMetallicRoughness.baseColorTexture.index,
                       "pbr_metallic_roughness base color texture");
        record_texture(b, material, gm.pbrMetallicRoughness.metallicRoughnessTexture.index,
                       "pbr_metallic_roughness texture");
        // Textures of this extension are added after the metallic-roughness ones and do not
        // replace them; the normal texture comes last.
        auto sg = gm.extensions.find("KHR_materials_pbrSpecularGlossiness");
        if (sg != gm.extensions.end()) {
            record_texture(b, material, texture_index_in(sg->second, "diffuseTexture"),
                           "pbr_specular_glossiness diffuse texture");
            record_texture(b, material, texture_index_in(sg->second, "specularGlossinessTexture"),
                           "pbr_specular_glossiness specular/glossiness texture");
        }
        record_texture(b, material, gm.normalTexture.index, "normal texture");
    }
}

// Multiplies each ancestor in from the left, giving root * ... * parent * node, so a vertex meets
// the node's own transform first. The climb ends because check_nodes has ruled out loops.
mat4 world_matrix(const Build& b, int node) {
    mat4 w = local_matrix(b.m.nodes[node]);
    for (int p = b.parent[node]; p >= 0; p = b.parent[p])
        w = local_matrix(b.m.nodes[p]) * w;
    return w;
}

// The first name wins, and the second is tried only when the first is absent. The pointer leads
// into the primitive's own map, so it is valid only as long as the parsed model.
const int* find_attribute(const tinygltf::Primitive& p, const char* a, const char* b = nullptr) {
    auto it = p.attributes.find(a);
    if (it == p.attributes.end() && b) it = p.attributes.find(b);
    return it == p.attributes.end() ? nullptr : &it->second;
}

// The corners of a primitive's triangles, three per face: a list as it is, strips and fans turned
// into lists keeping their winding; the other modes have no faces.
std::vector<unsigned int> triangle_list(const tinygltf::Model& m, const tinygltf::Primitive& p,
                                        unsigned int vertices) {
    std::vector<unsigned int> corners;
    if (p.mode != TINYGLTF_MODE_TRIANGLES && p.mode != TINYGLTF_MODE_TRIANGLE_STRIP &&
        p.mode != TINYGLTF_MODE_TRIANGLE_FAN)
        return corners;
    // Without indices, or with an empty index accessor, the vertices are taken in order as 0, 1, 2
    // and so on.
    if (p.indices >= 0 && m.accessors[p.indices].count > 0) {
        for (const vec4& v : accessor_values(m, p.indices))
            corners.push_back(unsigned(v.x));
    } else {
        for (unsigned int i = 0; i < vertices; ++i)
            corners.push_back(i);
    }
    if (p.mode == TINYGLTF_MODE_TRIANGLES) {
        // Drops corners left over at the end that do not fill a triangle: 8 corners become 6.
        corners.resize(corners.size() / 3 * 3);
        return corners;
    }
    std::vector<unsigned int> list;
    // The sum i + 2 avoids a subtraction that would wrap for fewer than three corners. For corners
    // 0 1 2 3, a strip gives (0, 1, 2) and (1, 3, 2), the odd triangle swapping its last two
    // corners to keep its facing. A fan gives (1, 2, 0) and (2, 3, 0).
    for (size_t i = 0; i + 2 < corners.size(); ++i) {
        if (p.mode == TINYGLTF_MODE_TRIANGLE_FAN)
            list.insert(list.end(), {corners[i + 1], corners[i + 2], corners[0]});
        else
            list.insert(list.end(), {corners[i], corners[i + 1 + i % 2], corners[i + 2 - i % 2]});
    }
    return list;
}

// One mesh of the model for one primitive; 1 when built.
int build_primitive(Build& b, const tinygltf::Primitive& p, const mat4& world, size_t index) {
    const int* position = find_attribute(p, "POSITION");
    // A primitive without positions is skipped and counts as not built.
    if (!position) return 0;
    const int* normal = find_attribute(p, "NORMAL");
    const int* color = find_attribute(p, "COLOR", "COLOR_0");
    const int* uv = find_attribute(p, "TEXCOORD", "TEXCOORD_0");
    const std::vector<vec4> positions = accessor_values(b.m, *position);
    const unsigned int vertices = unsigned(positions.size());
    if (vertices == 0) return 0;
    const std::vector<unsigned int> indices = triangle_list(b.m, p, vertices);
    // Points and lines give no corners, so their mesh is made with vertices and zero faces.
    const unsigned int faces = unsigned(indices.size() / 3);
    if (b.info) {
        b.loader->tracef("    - primitive %d - vertices count => %d", int(index), int(vertices));
        if (p.indices >= 0)
            b.loader->tracef("    - primitive %d - indices count => %d (faces => %d)", int(index),
                             int(b.m.accessors[p.indices].count), int(faces));
    }
    Material* material = nullptr;
    // Looked up by name, so only a named material can be found; the index itself was checked
    // during validation.
    if (p.material >= 0 && !b.m.materials[p.material].name.empty())
        material =
            static_cast<Material*>(MaterialMgr::get()->get_resource(b.m.materials[p.material].name.c_str()));

    // A mesh whose storage cannot be had is not hung under the model at all.
    Mesh* mesh = loader3d::new_mesh(b.model, nullptr, vertices, faces);
    if (!mesh) return 0;
    // Node trees are not reproduced in the model: each mesh hangs directly under it, so its
    // transform has to hold the whole chain of ancestors.
    mesh->set_transform(world);
    b.model->add_child(mesh);
    const int material_id = material ? material->get_id() : 0;
    if (material) mesh->add_material(material);
    // These arrays are as long as the positions, because check_primitive demanded equal counts;
    // the loop below can share one index.
    const std::vector<vec4> normals = normal ? accessor_values(b.m, *normal) : std::vector<vec4>();
    const std::vector<vec4> colors = color ? accessor_values(b.m, *color) : std::vector<vec4>();
    const std::vector<vec4> uvs = uv ? accessor_values(b.m, *uv) : std::vector<vec4>();
    for (unsigned int i = 0; i < vertices; ++i) {
        const vec4& v = positions[i];
        // The fourth component is set here whatever the accessor held: 1 for a position and 0 for
        // a normal, so that translation does not act on normals.
        mesh->set_vertex_position(i, vec4(v.x, v.y, v.z, 1.0f));
        if (normal) mesh->set_vertex_normal(i, vec4(normals[i].x, normals[i].y, normals[i].z, 0.0f));
        // The second coordinate changes sign, so 0.25 in the file is stored as -0.25.
        if (uv) mesh->set_vertex_uv(i, vec4(uvs[i].x, -uvs[i].y, 0.0f, 1.0f), 0);
        // Vertices without a colour attribute become opaque white.
        mesh->set_vertex_color(i, color ? colors[i] : vec4(1.0f, 1.0f, 1.0f, 1.0f));
    }
    for (unsigned int f = 0; f < faces; ++f) {
        mesh->set_face_indexes(f, indices[3 * f], indices[3 * f + 1], indices[3 * f + 2]);
        mesh->set_face_material(material_id, f);
    }
    return 1;
}

int build_mesh(Build& b, int mesh_index, int node) {
    const tinygltf::Mesh& gm = b.m.meshes[mesh_index];
    if (b.info) {
        b.loader->tracef("- building mesh %d", mesh_index);
        if (!gm.name.empty()) b.loader->tracef("  - name => %s", gm.name.c_str());
        b.loader->tracef("  - primitives count => %d", int(gm.primitives.size()));
    }
    const mat4 world = world_matrix(b, node);
    int built = 0;
    // All primitives are tried even after one fails, and the result is 1 as soon as one of them
    // was built.
    for (size_t i = 0; i < gm.primitives.size(); ++i)
        built |= build_primitive(b, gm.primitives[i], world, i);
    return built;
}

// Goes depth first, the node before its children. The recursion ends because check_nodes allows no
// loops.
void walk_node_tree(Build& b, int node, int level) {
    const tinygltf::Node& n = b.m.nodes[node];
    if (b.info) {
        const std::string indent(size_t(4 * level), ' ');
        b.loader->tracef("%s- level %d - node %d", indent.c_str(), level, node);
        b.loader->tracef("%s  - parent => %d", indent.c_str(), b.parent[node]);
        b.loader->tracef("%s  - mesh => %d", indent.c_str(), n.mesh);
        b.loader->tracef("%s  - children_count => %d", indent.c_str(), int(n.children.size()));
        b.loader->tracef("%s  - has_rotation => %s", indent.c_str(), n.rotation.size() == 4 ? "YES" : "NO");
        b.loader->tracef("%s  - has_translation => %s", indent.c_str(),
                         n.translation.size() == 3 ? "YES" : "NO");
        b.loader->tracef("%s  - has_matrix => %s", indent.c_str(), n.matrix.size() == 16 ? "YES" : "NO");
    }
    if (n.mesh >= 0) {
        bool listed = false;
        // A mesh joins the list once at least one of its primitives is built, and its later visits
        // are skipped. It therefore keeps the transform of the node that built it. A mesh that
        // gave nothing is tried again at the next node that names it.
        for (int done : b.built)
            listed = listed || done == n.mesh;
        if (!listed && build_mesh(b, n.mesh, node)) b.built.push_back(n.mesh);
    }
    for (int child : n.children)
        walk_node_tree(b, child, level + 1);
}

// Looks for the word anywhere in the options text; null options contain nothing.
bool has_option(const char* options, const char* word) {
    return options && strstr(options, word);
}

// The first top-level list of glTF JSON that is not an array, or empty. The parser passes over
// such a member as if it were not there.
std::string misshapen_list(const unsigned char* data, unsigned int size) {
    try {
        // With exceptions turned off, broken JSON gives a value that is not an object and leaves
        // through the next line. The answer serves only to word an error message.
        const nlohmann::json j = nlohmann::json::parse(data, data + size, nullptr, false);
        if (!j.is_object()) return std::string();
        for (const char* name :
             {"scenes", "nodes", "meshes", "accessors", "bufferViews", "buffers", "materials"}) {
            const auto it = j.find(name);
            if (it != j.end() && !it->is_array()) return name;
        }
    } catch (const std::exception&) {
    }
    return std::string();
}

// Version 1 assets are read by the parser as version 2, with nothing found in them, or refused.
bool is_version_1(const std::string& version) {
    // The dot matters: "1" and "1.0" match, while "10.0" does not.
    return version == "1" || version.compare(0, 2, "1.") == 0;
}

bool is_glb_version_1(const unsigned char* data, unsigned int size) {
    if (size < 8 || memcmp(data, "glTF", 4) != 0) return false;
    // The version follows the 4-byte magic as a little-endian number. Putting it together byte by
    // byte works on hosts of either byte order: 01 00 00 00 gives 1.
    return (uint32_t(data[4]) | uint32_t(data[5]) << 8 | uint32_t(data[6]) << 16 | uint32_t(data[7]) << 24) ==
           1;
}

// The asset version of glTF JSON the parser refused, or empty.
std::string json_asset_version(const unsigned char* data, unsigned int size) {
    try {
        // The text is parsed a second time because a refused file may leave no version in the
        // parser's model. Any surprise in its structure gives an empty string, which is not taken
        // for version 1.
        const nlohmann::json j = nlohmann::json::parse(data, data + size, nullptr, false);
        if (!j.is_object()) return std::string();
        const auto asset = j.find("asset");
        if (asset == j.end() || !asset->is_object()) return std::string();
        const auto version = asset->find("version");
        if (version == asset->end() || !version->is_string()) return std::string();
        return version->get<std::string>();
    } catch (const std::exception&) {
        return std::string();
    }
}

} // namespace

int Loader3D_CCGLTF::load_from_file(Model* model, const char* file) {
    return load_from_file_v2(model, file, nullptr);
}

// Parses `data` (GLB when it starts so, JSON otherwise) through the gate and builds the model.
static int parse_and_build(Loader3D_CCGLTF* loader, std::vector<int>& built, Model* model,
                           const unsigned char* data, unsigned int size, FileGate& gate, const char* options,
                           const char* what) {
    const bool glb = size >= 4 && memcmp(data, "glTF", 4) == 0;
    // Tested on the raw header before the parser runs, so that the user is told about the version
    // and not about a parse failure.
    if (is_glb_version_1(data, size)) {
        loader->tracef_error("unable to load %s - glTF 1.0 is not supported", what);
        return 0;
    }
    tinygltf::Model m;
    std::string err, warn;
    bool ok = false;
    try {
        tinygltf::TinyGLTF reader;
        // The callbacks receive a pointer to the gate, which the caller keeps alive for the whole
        // parse.
        tinygltf::FsCallbacks fs = {gate_exists, gate_expand, gate_read, gate_write, &gate};
        reader.SetFsCallbacks(fs);
        reader.SetImageLoader(keep_image_undecoded, nullptr);
        // Both calls pass the gate's folder as the base for external names; `allowed` then expects
        // to see that folder at the front of a path.
        if (glb)
            ok = reader.LoadBinaryFromMemory(&m, &err, &warn, data, size, gate.base);
        else
            ok = reader.LoadASCIIFromString(&m, &err, &warn, reinterpret_cast<const char*>(data), size,
                                            gate.base);
    } catch (const std::exception& e) {
        // An exception is turned into an ordinary parse failure, with its text added to what the
        // library had already reported.
        err += e.what();
        ok = false;
    }
    // After a successful parse the version comes from the model; after a refusal it is read from
    // the raw JSON. A refused GLB needs no second look, as its header was tested above.
    if (ok ? is_version_1(m.asset.version) : !glb && is_version_1(json_asset_version(data, size))) {
        loader->tracef_error("unable to load %s - glTF 1.0 is not supported", what);
        return 0;
    }
    if (!ok) {
        // The warnings stand in when the parser failed without giving an error text.
        loader->tracef_error("unable to parse %s - %s", what,
                             loader3d::one_line(err.empty() ? warn : err).c_str());
        return 0;
    }
    std::vector<int> parent;
    std::string why;
    // Nothing has been added to the engine's model up to here, so a file refused by validation
    // leaves it as it was.
    if (!validate(m, &parent, &why)) {
        loader->tracef_error("unable to validate data for %s - %s", what, why.c_str());
        return 0;
    }
    Build b{loader, m, model, has_option(options, "print_info"), parent, built};
    build_materials(b);
    if (b.info) b.loader->tracef("- meshes count => %d", int(m.meshes.size()));
    // Starts from every node and not only from roots, so child nodes are reached more than once.
    // The built list keeps that from making duplicate meshes, and world_matrix climbs to the root
    // from wherever the walk began.
    for (size_t i = 0; i < m.nodes.size(); ++i)
        walk_node_tree(b, int(i), 0);
    const bool any = !built.empty();
    // The list belongs to the loader and outlives this load. It is emptied before the exits below,
    // because old entries would make the next model skip meshes with the same index.
    built.clear();
    if (!any) {
        std::string reason =
            m.nodes.empty() ? "it has no nodes" : "no node places a mesh with vertex positions";
        // A list of the wrong JSON kind is passed over by the parser, so it explains an empty
        // result better than the general reasons and replaces them. Parser warnings follow in
        // brackets.
        const std::string list = misshapen_list(data, size);
        if (!list.empty()) reason = "its \"" + list + "\" is not an array";
        if (!warn.empty()) reason += " (" + loader3d::one_line(warn) + ")";
        loader->tracef_error("unable to load %s - %s", what, reason.c_str());
        return 0;
    }
    // Comes after the walk because it reads the positions back from the meshes. Float data in a
    // buffer can hold infinities that range checks on accessors do not see.
    if (!loader->check_positions(model, what)) return 0;
    if (!warn.empty()) loader->tracef_warning("%s: %s", what, loader3d::one_line(warn).c_str());
    return 1;
}

int Loader3D_CCGLTF::load_from_file_v2(Model* model, const char* file, const char* options) {
    if (!model || !file) return 0;
    const std::string path = model_path(file);
    unsigned int size = 0;
    unsigned char* data = utils::file_content_read(path.c_str(), &size);
    if (!data) {
        tracef_error("unable to parse file %s - cannot read it", path.c_str());
        return 0;
    }
    FileGate gate;
    gate.loader = this;
    const size_t slash = path.rfind('/');
    // The folder keeps its final slash: "data/a/b.gltf" gives "data/a/". A path without a slash
    // gives ".", because an empty base would make the gate treat the load as one from memory.
    gate.base = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    const std::string what = "file " + path;
    const int result =
        parse_and_build(this, _gltf->build_list, model, data, size, gate, options, what.c_str());
    // The file's bytes must last until now, since parse_and_build may go through them again to
    // word an error.
    utils::file_content_free(data);
    return result;
}

// A null archive name means that no external buffer is fetched.
int Loader3D_CCGLTF::load_from_memory_v2(Model* model, void* data, unsigned size, const char* options) {
    return load_from_memory_v3(model, data, size, options, nullptr, 0, nullptr);
}

// The uri of the first buffer of glTF JSON, or empty.
static std::string first_buffer_uri(const unsigned char* data, unsigned int size) {
    try {
        const nlohmann::json j = nlohmann::json::parse(data, data + size, nullptr, false);
        // The order of the tests matters: the member must exist before it is indexed, and the
        // array must hold something before its first element is taken.
        if (!j.is_object() || !j.contains("buffers") || !j["buffers"].is_array() || j["buffers"].empty())
            return std::string();
        const nlohmann::json& b = j["buffers"][0];
        if (b.is_object() && b.contains("uri") && b["uri"].is_string()) return b["uri"].get<std::string>();
    } catch (const std::exception&) {
    }
    return std::string();
}

int Loader3D_CCGLTF::load_from_memory_v3(Model* model, void* data, unsigned size, const char* options,
                                         unsigned char* zip_data, unsigned zip_size, const char* zip_name) {
    if (!model || !data || size == 0) return 0;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    FileGate gate;
    gate.loader = this;
    unsigned char* extracted = nullptr;
    const bool glb = size >= 4 && memcmp(bytes, "glTF", 4) == 0;
    // Read ahead of the real parse, so that the buffer can be taken from the archive before the
    // library asks for it. A GLB skips this step.
    const std::string uri = glb ? std::string() : first_buffer_uri(bytes, size);
    if (zip_name && !uri.empty() && !is_data_uri(uri)) {
        // The name is checked before it is joined to the model directory to form the entry's name.
        if (!loader3d::is_name_inside_folder(uri.c_str())) {
            tracef_error("%s is outside the model's folder: not read", uri.c_str());
            return 0;
        }
        const std::string entry = std::string(get_model_dir()) + uri;
        unsigned int n = 0;
        // An archive on disk is tried first when its name is not empty; the one in memory is used
        // when that gives nothing.
        if (*zip_name) extracted = utils::zip_extract_file(zip_name, entry.c_str(), &n);
        if (!extracted && zip_data && zip_size)
            extracted = utils::zip_extract_file_from_memory(zip_data, zip_size, entry.c_str(), &n);
        if (!extracted) {
            tracef_error("unable to load the .bin file in memory");
            return 0;
        }
        // From here the gate answers to this exact uri with the extracted bytes. Its folder stays
        // empty, so the parser gets no other file.
        gate.memory_uri = uri;
        gate.memory = extracted;
        gate.memory_size = n;
    }
    const int result = parse_and_build(this, _gltf->build_list, model, bytes, size, gate, options, "memory");
    // Freed only after the parse, because the gate points into this block without owning it. The
    // pointer is still null when nothing was extracted.
    utils::zip_free(extracted);
    return result;
}

} // namespace ksc
