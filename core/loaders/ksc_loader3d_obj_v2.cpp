/*
 * Loads OBJ files through Tiny OBJ Loader and turns its flat arrays into materials and meshes.
 * load_from_file checks the name and hands the full path to buid_from_file, which reads the file
 * into memory, lets the library parse it with FolderMaterialReader supplying the MTL files, and
 * logs what was found. Materials are built before meshes because build_mesh looks them up by name
 * in the material manager. Faces with bad indexes are dropped one by one, so the rest of a shape
 * still loads.
 */
#include "loaders/ksc_loader3d_obj_v2.h"

#include "objects/ksc_material.h"
#include "meshes/ksc_mesh.h"
#include "meshes/ksc_model.h"
#include "base/ksc_utils_file.h"
#include "base/ksc_vec.h"

#include <tiny_obj_loader.h>

#include <exception>
#include <sstream>
#include <map>
#include <string>
#include <vector>

namespace ksc {

namespace {

// The whole regular file as a stream; a FIFO, a folder or a device is refused before it is read.
bool read_regular_file(const char* path, std::istringstream* in) {
    unsigned size = 0;
    unsigned char* bytes = utils::file_content_read(path, &size);
    if (!bytes) return false;
    // The stream gets its own copy, so the buffer can be freed right after. Passing the size keeps
    // the text whole even if it contains a zero byte.
    in->str(std::string(reinterpret_cast<const char*>(bytes), size));
    utils::file_content_free(bytes);
    return true;
}

// Material libraries named by the file are read from the model's folder only.
class FolderMaterialReader : public tinyobj::MaterialReader {
public:
    // Keeps the loader only as a pointer for its log, so the loader must outlive the reader.
    // buid_from_file creates the reader as a local for one parse.
    FolderMaterialReader(Loader3D_OBJ_V2* loader, const std::string& dir) : _loader(loader), _dir(dir) {}
    bool operator()(const std::string& name, std::vector<tinyobj::material_t>* materials,
                    std::map<std::string, int>* names, std::string* warn, std::string* err) override {
        if (!loader3d::is_name_inside_folder(name.c_str())) {
            _loader->tracef_warning("material library %s is outside the model's folder: not read",
                                    name.c_str());
            return false;
        }
        std::string path = _dir;
        // "models" and "a.mtl" give "models/a.mtl"; with an empty folder the name is used alone,
        // because a leading slash would make it an absolute path.
        if (!path.empty() && path.back() != '/') path += '/';
        path += name;
        std::istringstream in;
        if (!read_regular_file(path.c_str(), &in)) {
            if (warn) *warn += "Material file [ " + name + " ] not found in a path : " + _dir + "\n";
            return false;
        }
        tinyobj::LoadMtl(names, materials, &in, warn, err);
        return true;
    }

private:
    Loader3D_OBJ_V2* _loader;
    std::string _dir;
};

// Returns the manager's material of this name unchanged if there is one, so the first file to
// define a name decides its look. Null means that none could be created.
Material* build_material(Loader3D_OBJ_V2* loader, const tinyobj::material_t& m) {
    MaterialMgr* mgr = MaterialMgr::get();
    if (Resource* known = mgr->get_resource(m.name.c_str())) return static_cast<Material*>(known);
    Material* material = mgr->create_material(m.name.c_str());
    if (!material) return nullptr;
    material->set_ambient(m.ambient[0], m.ambient[1], m.ambient[2], 1.0f);
    material->set_diffuse(m.diffuse[0], m.diffuse[1], m.diffuse[2], 1.0f);
    material->set_specular(m.specular[0], m.specular[1], m.specular[2], 1.0f);
    // Scales the exponent from 0..1000 to 0..128, so 250 becomes 32. A result of exactly 0 is
    // replaced by 1.
    const float shininess = m.shininess / 1000.0f * 128.0f;
    material->set_shininess(shininess == 0.0f ? 1.0f : shininess);
    material->set_opacity(m.transmittance[0]);
    // Textures are added in this order and empty names leave no gap: without an ambient map the
    // diffuse map comes first.
    for (const std::string* t : {&m.ambient_texname, &m.diffuse_texname, &m.specular_texname}) {
        if (t->empty()) continue;
        if (loader3d::is_name_inside_folder(t->c_str()))
            material->async_loading_add_texture_filename(t->c_str());
        else
            loader->tracef_warning("texture %s of material %s is outside the model's folder: not used",
                                   t->c_str(), m.name.c_str());
    }
    return material;
}

// A corner whose indices all name something the file has; -1 means "absent" for uv and normal.
bool corner_in_range(const tinyobj::index_t& c, const tinyobj::attrib_t& a) {
    // The arrays are flat, three floats per position and normal and two per uv: 12 floats are 4
    // positions with indexes 0 to 3. The counts are signed on purpose. Without normals the count
    // is 0 and the test -1 < 0 holds, while an unsigned comparison would turn -1 into a huge
    // number and refuse the corner.
    const long positions = long(a.vertices.size() / 3), normals = long(a.normals.size() / 3),
               uvs = long(a.texcoords.size() / 2);
    return c.vertex_index >= 0 && c.vertex_index < positions && c.normal_index >= -1 &&
           c.normal_index < normals && c.texcoord_index >= -1 && c.texcoord_index < uvs;
}

// The faces of a shape that can be built: three corners, every index in range.
std::vector<size_t> usable_faces(const tinyobj::attrib_t& a, const tinyobj::shape_t& shape) {
    // Holds the offset of each face's first corner in the index list, not the face number. If the
    // second of three triangles is bad, the result is 0 and 6.
    std::vector<size_t> faces;
    const std::vector<tinyobj::index_t>& idx = shape.mesh.indices;
    size_t offset = 0;
    for (size_t f = 0; f < shape.mesh.num_face_vertices.size(); ++f) {
        const size_t corners = shape.mesh.num_face_vertices[f];
        if (corners == 3 && offset + 3 <= idx.size() && corner_in_range(idx[offset], a) &&
            corner_in_range(idx[offset + 1], a) && corner_in_range(idx[offset + 2], a))
            faces.push_back(offset);
        // Moves on for refused faces too, otherwise all later faces would read the wrong corners.
        offset += corners;
    }
    return faces;
}

// Builds one mesh from the usable faces of a shape, with three unshared vertices per face. Returns
// null when there is nothing to build, and the caller then adds no child.
Mesh* build_mesh(Loader3D_OBJ_V2* loader, const tinyobj::attrib_t& a, const tinyobj::shape_t& shape,
                 Model* model, const std::vector<tinyobj::material_t>& materials) {
    if (!model || a.vertices.empty() || shape.mesh.num_face_vertices.empty()) return nullptr;
    const std::vector<size_t> faces = usable_faces(a, shape);
    const size_t dropped = shape.mesh.num_face_vertices.size() - faces.size();
    if (dropped)
        loader->tracef_warning(
            "shape %s: %zu faces with a missing vertex, normal or texture coordinate dropped",
            shape.name.c_str(), dropped);
    // Checked after the warning, so a shape that loses all its faces is still reported.
    if (faces.empty()) return nullptr;
    const unsigned int count = unsigned(faces.size());
    Mesh* mesh = loader3d::new_mesh(model, shape.name.c_str(), 3 * count, count);
    if (!mesh) return nullptr;
    MaterialMgr* mgr = MaterialMgr::get();
    unsigned int n = 0;
    for (unsigned int i = 0; i < count; ++i) {
        // Face numbers of the library: the offset of a triangle's first corner over three.
        const size_t first = faces[i];
        for (size_t k = 0; k < 3; ++k, ++n) {
            const tinyobj::index_t& c = shape.mesh.indices[first + k];
            const float* p = &a.vertices[3 * size_t(c.vertex_index)];
            mesh->set_vertex_position(n, vec4(p[0], p[1], p[2], 1.0f));
            // A uv or normal marked absent is not set here, and the vertex keeps what the new mesh
            // gave it.
            if (c.texcoord_index >= 0) {
                const float* t = &a.texcoords[2 * size_t(c.texcoord_index)];
                mesh->set_vertex_uv(n, vec4(t[0], t[1], 1.0f, 1.0f), 0);
            }
            if (c.normal_index >= 0) {
                const float* v = &a.normals[3 * size_t(c.normal_index)];
                mesh->set_vertex_normal(n, vec4(v[0], v[1], v[2], 0.0f));
            }
        }
        // n already stands past this triangle's vertices: after the first one it is 3, and the
        // face gets 0, 1 and 2.
        mesh->set_face_indexes(i, n - 3, n - 2, n - 1);
        // Materials are listed by the library's face numbers, which differ from i once a face has
        // been dropped. With offsets 0 and 6, the mesh face i = 1 is library face 2. The division
        // relies on every face having three corners, which the triangulate argument of LoadObj
        // asks for.
        const size_t library_face = first / 3;
        const int mid =
            library_face < shape.mesh.material_ids.size() ? shape.mesh.material_ids[library_face] : -1;
        // A negative id means the face has no material. The lookup goes by name, so it finds the
        // material that build_material created or reused; a face whose material is not found keeps
        // the mesh's initial setting.
        if (mid >= 0 && size_t(mid) < materials.size()) {
            if (Resource* r = mgr->get_resource(materials[mid].name.c_str())) {
                Material* material = static_cast<Material*>(r);
                mesh->set_face_material(material->get_id(), i);
                mesh->add_material(material);
            }
        }
    }
    mesh->set_vertices_color(1.0f, 1.0f, 1.0f, 1.0f);
    return mesh;
}

} // namespace

Loader3D_OBJ_V2::Loader3D_OBJ_V2()
    : Loader3DBuiltin("ObjLoaderV2", "OBJ loader based on Tiny OBJ Loader (core plugin).") {}

Loader3D_OBJ_V2::~Loader3D_OBJ_V2() {}

int Loader3D_OBJ_V2::is_extension_supported(const char* extension) {
    return loader3d::extension_is(extension, "obj") ? 1 : 0;
}

// Null arguments return 0 without a log line, while a wrong file ending is logged as an error.
int Loader3D_OBJ_V2::load_from_file(Model* model, const char* file) {
    if (!model || !file) return 0;
    if (!loader3d::file_name_ends_with(file, "obj")) {
        tracef_error("unable to load file %s - its name does not end in .obj", model_path(file).c_str());
        return 0;
    }
    return buid_from_file(model, model_path(file).c_str());
}

// Takes a path that is ready to open and does not pass it through model_path again. The folder for
// material libraries comes from get_model_dir, not from this path.
int Loader3D_OBJ_V2::buid_from_file(Model* model, const char* path) {
    if (!path || !model) return 0;
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    // Stays false when the file does not open, so that case ends in the same error branch as a
    // failed parse.
    bool ok = false;
    std::istringstream in;
    const bool opened = read_regular_file(path, &in);
    if (opened) {
        FolderMaterialReader reader(this, get_model_dir());
        try {
            // The last argument asks the library to split polygons into triangles; usable_faces
            // accepts nothing else.
            ok = tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, &in, &reader, true);
        } catch (const std::exception& e) {
            // An exception from the parser becomes an ordinary failure with its text in the log,
            // and does not reach the caller of the loader.
            err += e.what();
            ok = false;
        }
    }
    if (!ok) {
        // The library's message goes on the one line that says the load failed.
        tracef_error("failed to load / parse %s - %s", path,
                     !opened       ? "cannot open it"
                     : err.empty() ? "cannot parse it"
                                   : loader3d::one_line(err).c_str());
        return 0;
    }
    // The library can report an error text and still succeed. The text is logged and loading goes
    // on with what was parsed.
    if (!err.empty()) tracef_error("error: %s", err.c_str());
    tracef("# of vertices: %ld", long(attrib.vertices.size()));
    tracef("# of normals: %ld", long(attrib.normals.size()));
    tracef("# of texcoords: %ld", long(attrib.texcoords.size()));
    tracef("# of meshes: %d", int(shapes.size()));
    for (size_t i = 0; i < shapes.size(); ++i) {
        tracef("meshes[%ld].name = %s", long(i), shapes[i].name.c_str());
        tracef("meshes[%ld].num_faces = %ld", long(i), long(shapes[i].mesh.num_face_vertices.size()));
        tracef("meshes[%ld].indices: %ld", long(i), long(shapes[i].mesh.indices.size()));
        tracef("meshes[%ld].material_ids: %ld", long(i), long(shapes[i].mesh.material_ids.size()));
    }
    tracef("# of materials: %d", int(materials.size()));
    for (size_t i = 0; i < materials.size(); ++i) {
        const tinyobj::material_t& m = materials[i];
        tracef("material[%ld].name = %s", long(i), m.name.c_str());
        tracef("  material.Ka = (%f, %f ,%f)", m.ambient[0], m.ambient[1], m.ambient[2]);
        tracef("  material.Kd = (%f, %f ,%f)", m.diffuse[0], m.diffuse[1], m.diffuse[2]);
        tracef("  material.Ks = (%f, %f ,%f)", m.specular[0], m.specular[1], m.specular[2]);
        tracef("  material.Tr = (%f, %f ,%f)", m.transmittance[0], m.transmittance[1], m.transmittance[2]);
        tracef("  material.Ke = (%f, %f ,%f)", m.emission[0], m.emission[1], m.emission[2]);
        tracef("  material.Ns = %f", m.shininess);
        tracef("  material.Ni = %f", m.ior);
        tracef("  material.dissolve = %f", m.dissolve);
        tracef("  material.illum = %d", m.illum);
        tracef("  material.map_Ka = %s", m.ambient_texname.c_str());
        tracef("  material.map_Kd = %s", m.diffuse_texname.c_str());
        tracef("  material.map_Ks = %s", m.specular_texname.c_str());
        tracef("  material.map_Ns = %s", m.specular_highlight_texname.c_str());
        tracef("  material.map_bump = %s", m.bump_texname.c_str());
        tracef("  material.map_d = %s", m.alpha_texname.c_str());
        tracef("  material.disp = %s", m.displacement_texname.c_str());
        for (const auto& p : m.unknown_parameter)
            tracef("  material.%s = %s", p.first.c_str(), p.second.c_str());
    }
    // Has to run before the meshes are built, since build_mesh only looks materials up and creates
    // none. The check by name keeps a material from being added twice to a model that already
    // holds it.
    for (const tinyobj::material_t& m : materials) {
        Material* material = build_material(this, m);
        if (material && !model->get_material_by_name(m.name.c_str())) model->add_material(material);
    }
    for (const tinyobj::shape_t& shape : shapes)
        if (Mesh* mesh = build_mesh(this, attrib, shape, model, materials)) model->add_child(mesh);
    // An empty model is only worth a warning; the return value comes from check_positions.
    if (model->get_num_children() == 0) tracef_warning("file %s holds no geometry: the model is empty", path);
    return check_positions(model, (std::string("file ") + path).c_str());
}

} // namespace ksc
