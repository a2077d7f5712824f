/*
 * Turns a Wavefront OBJ file and its MTL libraries into materials and meshes in two phases that
 * share one OBJ_Model. load_from_file first runs read_obj_file, which fills plain lists of
 * positions, normals, uvs, groups and materials and keeps the face indexes as written. Only when
 * the whole file is read does build_model resolve those indexes, create the materials and then a
 * mesh for each group that has triangles. Groups refer to materials by list position, because the
 * lists grow while reading. Bad indexes are counted rather than refused, and load_from_file
 * reports the counts at the end.
 */
#include "loaders/ksc_loader3d_obj.h"

#include "geometry/ksc_geometry_core.h"
#include "objects/ksc_material.h"
#include "meshes/ksc_mesh.h"
#include "meshes/ksc_model.h"
#include "base/ksc_utils_c_numbers.h"
#include "base/ksc_utils_file.h"
#include "base/ksc_vec.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace ksc {

namespace {

const char kDefaultMaterial[] = "KSC_obj_default_material";
const char kDefaultGroup[] = "obj_default_group";
// Names are cut to this length both when stored and when looked up, so a longer name still finds
// its entry. Two names that differ only after character 127 share one entry.
const size_t kNameMax = 127;
const size_t kTextureNameMax = 255;
const int kTextureSlots = 4;

// A 0 stands for a value that was not written. File indexes start at 1, so list_index treats 0 as
// out of range and falls back to the first entry.
struct Corner {
    int position = 0, uv = 0, normal = 0; // as written: 1-based, range checked when the mesh is built
};

// How the corners of one face statement are written, decided by its first corner.
enum CornerForm { CORNER_POS_NORMAL, CORNER_POS_UV_NORMAL, CORNER_POS_UV, CORNER_POS, CORNER_NONE };

} // namespace

// These defaults serve a material that usemtl names but no library defines. A newmtl line puts
// other colours in their place.
struct OBJ_Material {
    // Set by build_model, or by build_mesh for a material that build_model skipped; stays null
    // when the manager creates none.
    Material* built = nullptr;
    std::string name;
    int index = 0;
    vec4 ambient{0.6f, 0.6f, 0.6f, 1.0f};
    vec4 diffuse{0.8f, 0.8f, 0.8f, 1.0f};
    vec4 specular{0.6f, 0.6f, 0.6f, 1.0f};
    float specular_exp = 24.0f;
    float opacity = 1.0f;
    std::string textures[kTextureSlots];
    // Faces read while this material was current. build_model skips a material with none.
    int face_count = 0;
    int texture_slot = 0; // library reading state
    // Decides whether a Ks line counts: only the value 2 lets it replace the specular colour.
    int illum = 1;
};

struct OBJ_Triangle {
    Corner c[3];
};

struct OBJ_Group {
    std::string name;
    int index = 0;
    std::vector<OBJ_Triangle> triangles;
    // build_mesh takes the first entry; an empty list sends it to first_material.
    std::vector<int> materials; // positions in the model's list
};

struct OBJ_Model {
    std::vector<vec4> positions, normals, uvs;
    long face_count = 0;
    long triangle_count = 0;
    std::vector<OBJ_Material> materials;
    std::vector<OBJ_Group> groups;
    // Stays -1 until a g line, a usemtl line or the first face selects a group.
    int current_group = -1;
    // Position 0 is the default material that read_obj_file adds before reading anything, so faces
    // ahead of the first usemtl have a valid entry to count in.
    int current_material = 0;
    int group_counter = 0;
    // Counts single indexes, not corners: one corner with a bad uv and a bad normal adds 2.
    long corners_out_of_range = 0;
    long faces_dropped = 0;
    long names_refused = 0;

    // The entry of that name (127 characters compared), appended when there is none.
    template <class T> static int find_or_add(std::vector<T>& list, const std::string& name) {
        const std::string n = name.substr(0, kNameMax);
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i].name == n) return int(i);
        T entry;
        entry.name = n;
        entry.index = int(list.size());
        // The append may move all entries, which is why callers get a position back. A reference
        // into the list must not be kept across a call that can add a name.
        list.push_back(entry);
        return entry.index;
    }
    int add_material(const std::string& name) { return find_or_add(materials, name); }
    int add_group(const std::string& name) { return find_or_add(groups, name); }
    // The material of a group without its own: the first one the file defines or names.
    int first_material() const { return materials.size() >= 2 ? 1 : 0; }
};

namespace {

// The rest of the line, the line feed consumed.
std::string rest_of_line(FILE* f) {
    std::string s;
    int c;
    while ((c = fgetc(f)) != EOF && c != '\n')
        s.push_back(char(c));
    return s;
}

// Leading blanks skipped, then up to 127 characters up to the first line break.
std::string read_string(const std::string& line) {
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
        ++i;
    // Stopping at a carriage return as well makes names from files with CRLF line ends equal to
    // those from files with plain line feeds.
    size_t end = line.find_first_of("\r\n", i);
    if (end == std::string::npos) end = line.size();
    return line.substr(i, std::min(end - i, kNameMax));
}

const char* corner_format(CornerForm form) {
    switch (form) {
    case CORNER_POS_NORMAL:
        return "%d//%d";
    case CORNER_POS_UV_NORMAL:
        return "%d/%d/%d";
    case CORNER_POS_UV:
        return "%d/%d";
    default:
        return "%d";
    }
}

// The order of the tests matters, because a shorter pattern also matches the start of a longer
// form: "7/3/2" would pass as position and uv if the three-value test did not come first. "7//2"
// is caught by its double slash, "7/3" converts only two values in the three-value test and so
// reaches the next one, and "7" reaches the last.
CornerForm corner_form(const char* token) {
    int a, b, c;
    if (strstr(token, "//")) return CORNER_POS_NORMAL;
    if (sscanf(token, "%d/%d/%d", &a, &b, &c) == 3) return CORNER_POS_UV_NORMAL;
    if (sscanf(token, "%d/%d", &a, &b) == 2) return CORNER_POS_UV;
    if (sscanf(token, "%d", &a) == 1) return CORNER_POS;
    return CORNER_NONE;
}

// One corner in the form; the number of values converted (as the scanner counts them).
int scan_corner(CornerForm form, int converted, int a, int b, int c, Corner& out) {
    // Values that were not converted leave their field at 0. In the form without uv the second
    // number is the normal, so b goes to a different field than in the other forms.
    switch (form) {
    case CORNER_POS_NORMAL:
        if (converted >= 1) out.position = a;
        if (converted >= 2) out.normal = b;
        break;
    case CORNER_POS_UV_NORMAL:
        if (converted >= 1) out.position = a;
        if (converted >= 2) out.uv = b;
        if (converted >= 3) out.normal = c;
        break;
    case CORNER_POS_UV:
        if (converted >= 1) out.position = a;
        if (converted >= 2) out.uv = b;
        break;
    default:
        if (converted >= 1) out.position = a;
        break;
    }
    return converted;
}

// Reads straight from the stream, where %d skips leading white space including line feeds. A face
// may therefore continue on the next line, and the corners end at the first text that is not a
// number.
int read_corner(FILE* f, CornerForm form, Corner& out) {
    int a = 0, b = 0, c = 0;
    int n;
    switch (form) {
    case CORNER_POS_NORMAL:
        n = fscanf(f, "%d//%d", &a, &b);
        break;
    case CORNER_POS_UV_NORMAL:
        n = fscanf(f, "%d/%d/%d", &a, &b, &c);
        break;
    case CORNER_POS_UV:
        n = fscanf(f, "%d/%d", &a, &b);
        break;
    default:
        n = fscanf(f, "%d", &a);
        break;
    }
    // fscanf returns a negative value at the end of the file; folding it into 0 leaves callers one
    // value to test for "no more corners".
    return n > 0 ? scan_corner(form, n, a, b, c, out) : 0;
}

// Reads the corners of one face into the current group, split into triangles. The first corner is
// read as text because it decides the form in which all the others are scanned.
void read_face(FILE* f, OBJ_Model& obj) {
    char token[512];
    if (fscanf(f, "%511s", token) != 1) return;
    ++obj.face_count;
    ++obj.materials[obj.current_material].face_count;
    // Has to happen before the reference to the group is taken below, since adding a group can
    // move the list.
    if (obj.current_group < 0) obj.current_group = obj.add_group(kDefaultGroup);
    const CornerForm form = corner_form(token);
    // The face has been counted by now but adds no triangle.
    if (form == CORNER_NONE) return;
    OBJ_Group& group = obj.groups[obj.current_group];
    OBJ_Triangle t;
    int a = 0, b = 0, c = 0;
    const int n = sscanf(token, corner_format(form), &a, &b, &c);
    scan_corner(form, n, a, b, c, t.c[0]);
    read_corner(f, form, t.c[1]);
    read_corner(f, form, t.c[2]);
    group.triangles.push_back(t);
    ++obj.triangle_count;
    // Fan: corner 1, the previous corner, the new one.
    for (;;) {
        Corner next;
        // The letter that starts the next statement ends the fan and stays in the stream for
        // read_obj_file. For "f 1 2 3 4 5" the triangles are (1,2,3), (1,3,4) and (1,4,5): the
        // last triangle always supplies corner 1 and the previous corner.
        if (read_corner(f, form, next) <= 0) break;
        OBJ_Triangle fan;
        fan.c[0] = group.triangles.back().c[0];
        fan.c[1] = group.triangles.back().c[2];
        fan.c[2] = next;
        group.triangles.push_back(fan);
        ++obj.triangle_count;
    }
}

// An entry is appended even if some numbers are missing, with 0 in their place. Skipping it would
// shift every later entry against the indexes in the faces.
void read_floats(FILE* f, std::vector<vec4>& out, int count, float w) {
    vec4 v(0.0f, 0.0f, 0.0f, w);
    if (count == 3)
        (void)fscanf(f, "%f %f %f", &v.x, &v.y, &v.z);
    else
        (void)fscanf(f, "%f %f", &v.x, &v.y);
    out.push_back(v);
}

// The text after `key` and one separator, up to the line end, at most `max` characters.
std::string after_key(const char* line, const char* key, size_t max) {
    // The key must occur in the line, as the callers check first; strstr would otherwise give a
    // null pointer. "map_Kd wood.png" gives "wood.png".
    const char* p = strstr(line, key) + strlen(key);
    if (*p) ++p;
    size_t n = strcspn(p, "\r\n");
    return std::string(p, std::min(n, max));
}

// A component that does not convert keeps its old value. That matters for a line such as "map_Ka
// a.png", which also matches the Ka test but holds no number and so leaves the colour alone.
void read_color(const char* line, vec4& c) {
    char word[256];
    float r = c.x, g = c.y, b = c.z;
    if (sscanf(line, "%255s %f %f %f", word, &r, &g, &b) >= 1) c = vec4(r, g, b, 1.0f);
    c.w = 1.0f;
}

void read_float(const char* line, float& v) {
    char word[256];
    float f = v;
    if (sscanf(line, "%255s %f", word, &f) == 2) v = f;
}

// The face normal (p3 - p2) x (p1 - p2), normalised.
vec4 face_normal(const vec4& p1, const vec4& p2, const vec4& p3) {
    // The normal points to the side from which the corners run counter-clockwise. For (0,0,0),
    // (1,0,0), (0,1,0) the vectors are a = (-1,1,0) and b = (-1,0,0), and a x b = (0,0,1).
    vec4 a(p3.x - p2.x, p3.y - p2.y, p3.z - p2.z, 0.0f);
    vec4 b(p1.x - p2.x, p1.y - p2.y, p1.z - p2.z, 0.0f);
    vec4 n(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
    n.normalize();
    return n;
}

} // namespace

Loader3D_OBJ::Loader3D_OBJ() : Loader3DBuiltin("ObjLoaderV1", "OBJ 3D loader (core plugin).") {}

Loader3D_OBJ::~Loader3D_OBJ() {}

int Loader3D_OBJ::is_extension_supported(const char* extension) {
    return loader3d::extension_is(extension, "obj") ? 1 : 0;
}

// Dispatches on the first word of each statement, mostly on its first letter alone. The result is
// 0 only when the file does not open; unknown statements are passed over.
int Loader3D_OBJ::read_obj_file(OBJ_Model& obj, const char* path) {
    FILE* f = utils::file_fopen_regular(path, ~0ull);
    if (!f) return 0;
    obj.current_material = obj.add_material(kDefaultMaterial);
    char token[512];
    while (fscanf(f, "%511s", token) == 1) {
        switch (token[0]) {
        case 'v':
            // Numbers beyond those read here stay in the stream and come up as the next token,
            // where the default case drops them with the rest of the line. In "v 1 2 3 1" the last
            // 1 goes that way.
            if (token[1] == '\0')
                read_floats(f, obj.positions, 3, 1.0f);
            else if (token[1] == 'n')
                read_floats(f, obj.normals, 3, 0.0f);
            else if (token[1] == 't')
                read_floats(f, obj.uvs, 2, 0.0f);
            break;
        case 'f':
            read_face(f, obj);
            break;
        case 'g': {
            std::string name = read_string(rest_of_line(f));
            if (name.empty()) name = "obj_group_" + std::to_string(obj.group_counter);
            obj.current_group = obj.add_group(name);
            ++obj.group_counter;
            break;
        }
        case 'm': {
            const std::string line = rest_of_line(f);
            char word[512] = "";
            // rest_of_line starts with the separator after the keyword, hence the + 1. Only the
            // first word after it is taken as the library name.
            if (line.size() > 1 && sscanf(line.c_str() + 1, "%511s", word) == 1 && word[0])
                read_material_file(obj, word);
            break;
        }
        case 'u':
            if (strncmp(token + 1, "semtl", 5) == 0) {
                const std::string name = read_string(rest_of_line(f));
                if (name.empty()) break;
                // Each usemtl opens a group of its own, which is what keeps a mesh to one
                // material. The counter separates repeated uses: "g box" followed by "usemtl red"
                // gives "obj_group_red_1", and a second "usemtl red" gives "obj_group_red_2". The
                // group "box" stays empty if no face came in between, and build_model passes it
                // over.
                obj.current_group =
                    obj.add_group("obj_group_" + name + "_" + std::to_string(obj.group_counter));
                ++obj.group_counter;
                obj.current_material = obj.add_material(name);
                obj.groups[obj.current_group].materials.push_back(obj.current_material);
            } else {
                rest_of_line(f);
            }
            break;
        default:
            rest_of_line(f);
            break;
        }
    }
    fclose(f);
    return 1;
}

void Loader3D_OBJ::read_material_file(OBJ_Model& obj, const char* name) {
    // The library sits beside the model: a name that leaves its folder is not opened.
    if (!loader3d::is_name_inside_folder(name)) {
        tracef_warning("material library %s is outside the model's folder: not read", name);
        return;
    }
    FILE* f = utils::file_fopen_regular(model_path(name).c_str(), ~0ull);
    if (!f) return;
    char line[256];
    OBJ_Material* current = nullptr;
    while (fgets(line, sizeof(line), f)) {
        // The key tests below search the whole line, so a comment that mentions a key would
        // otherwise be taken for a setting.
        if (line[0] == '#' || line[0] == '\n' || line[0] == '\r') continue;
        if (strstr(line, "newmtl")) {
            const std::string name = after_key(line, "newmtl", kNameMax);
            const int i = obj.add_material(name);
            OBJ_Material& m = obj.materials[i];
            // The name may already be listed because faces used it before this library was read.
            // The entry is reset to the library defaults, but its count must survive or
            // build_model would skip a material in use.
            const int face_count = m.face_count;
            m = OBJ_Material();
            m.name = name;
            m.index = i;
            m.face_count = face_count;
            m.ambient = vec4(0.4f, 0.4f, 0.4f, 1.0f);
            m.diffuse = vec4(0.7f, 0.7f, 0.8f, 1.0f);
            m.specular = vec4(0.2f, 0.2f, 0.2f, 1.0f);
            // The pointer stays valid until the next newmtl, the only place in this loop that can
            // grow the list, and there it is set anew.
            current = &m;
            continue;
        }
        // Settings ahead of the first newmtl belong to no material and are ignored.
        if (!current) continue;
        // Has to be tested before "Kd", which is part of this key.
        if (strstr(line, "map_Kd")) {
            if (current->texture_slot < kTextureSlots)
                current->textures[current->texture_slot] = after_key(line, "map_Kd", kTextureNameMax);
            ++current->texture_slot;
        } else if (strstr(line, "Kd")) {
            read_color(line, current->diffuse);
        } else if (strstr(line, "Ns")) {
            read_float(line, current->specular_exp);
        } else if (strstr(line, "Ka")) {
            read_color(line, current->ambient);
        } else if (strstr(line, "illum ")) {
            char word[256];
            int illum = 1;
            if (sscanf(line, "%255s %d", word, &illum) != 2) illum = 1;
            current->illum = illum;
        } else if (strstr(line, "Ks")) {
            // The illum line must come before Ks in the library, since the value is looked up at
            // this moment. Otherwise the specular colour set at newmtl stays.
            if (current->illum == 2) read_color(line, current->specular);
        } else if (strstr(line, "d ") || strstr(line, "Tr ")) {
            read_float(line, current->opacity);
        }
    }
    fclose(f);
}

namespace {

// A material the manager already knows by this name is returned as it is, so values from this file
// do not change it and models naming the same material share it.
Material* build_material(Loader3D_OBJ* loader, OBJ_Material& m) {
    MaterialMgr* mgr = MaterialMgr::get();
    if (Resource* known = mgr->get_resource(m.name.c_str())) return static_cast<Material*>(known);
    Material* material = mgr->create_material(m.name.c_str());
    if (!material) return nullptr;
    material->set_ambient(m.ambient);
    material->set_diffuse(m.diffuse);
    material->set_specular(m.specular);
    // Scales the exponent from 0..1000 to 0..128: the default 24 becomes 3.072 and 1000 becomes
    // 128. A result of exactly 0 is replaced by 1.
    const float shininess = m.specular_exp / 1000.0f * 128.0f;
    material->set_shininess(shininess == 0.0f ? 1.0f : shininess);
    material->set_opacity(m.opacity);
    for (const std::string& t : m.textures) {
        if (t.empty()) continue;
        if (loader3d::is_name_inside_folder(t.c_str()))
            material->async_loading_add_texture_filename(t.c_str());
        else
            loader->tracef_warning("texture %s of material %s is outside the model's folder: not used",
                                   t.c_str(), m.name.c_str());
    }
    return material;
}

// A file index (1-based) as a list position; out of range takes the first entry.
int list_index(int file_index, size_t count, long& out_of_range) {
    // The caller must make sure the list is not empty, since the fallback position 0 has to exist.
    // Index 1 gives 0, and index 0 gives -1, which is counted and becomes 0.
    const long p = long(file_index) - 1;
    if (p < 0 || p >= long(count)) {
        ++out_of_range;
        return 0;
    }
    return int(p);
}

// Builds the mesh of one group with three vertices of its own per triangle. Returns null when the
// file has no positions or no mesh can be made.
Mesh* build_mesh(Loader3D_OBJ* loader, OBJ_Model& obj, OBJ_Group& group, Model* model) {
    const int mi = group.materials.empty() ? obj.first_material() : group.materials[0];
    OBJ_Material& m = obj.materials[mi];
    // first_material can pick a material that no face was counted for, which build_model did not
    // build.
    if (!m.built) m.built = build_material(loader, m);
    // Without any position there is nothing a corner could fall back to.
    if (obj.positions.empty()) {
        obj.faces_dropped += long(group.triangles.size());
        return nullptr;
    }
    const unsigned int triangles = unsigned(group.triangles.size());
    Mesh* mesh = loader3d::new_mesh(model, group.name.c_str(), 3 * triangles, triangles);
    if (!mesh) return nullptr;
    const int material_id = m.built ? m.built->get_id() : 0;
    if (m.built) mesh->add_material(m.built);
    // May be null, in which case the face normals are not stored.
    vec4* face_normals = mesh->get_mesh_data() ? mesh->get_mesh_data()->get_face_normals_ptr() : nullptr;
    unsigned int n = 0;
    for (unsigned int i = 0; i < triangles; ++i) {
        const OBJ_Triangle& t = group.triangles[i];
        mesh->set_face_material(material_id, i);
        vec4 p[3], normal_sum(0.0f, 0.0f, 0.0f, 0.0f);
        for (int k = 0; k < 3; ++k) {
            p[k] = obj.positions[list_index(t.c[k].position, obj.positions.size(), obj.corners_out_of_range)];
            p[k].w = 1.0f;
            mesh->set_vertex_position(n + k, p[k]);
            if (!obj.uvs.empty()) {
                const vec4& uv = obj.uvs[list_index(t.c[k].uv, obj.uvs.size(), obj.corners_out_of_range)];
                mesh->set_vertex_uv(n + k, vec4(uv.x, uv.y, 0.0f, 1.0f), 0);
            }
            if (!obj.normals.empty()) {
                const vec4& nv =
                    obj.normals[list_index(t.c[k].normal, obj.normals.size(), obj.corners_out_of_range)];
                mesh->set_vertex_normal(n + k, vec4(nv.x, nv.y, nv.z, 0.0f));
                normal_sum = vec4(normal_sum.x + nv.x, normal_sum.y + nv.y, normal_sum.z + nv.z, 0.0f);
            }
        }
        vec4 fn;
        // With normals in the file the face normal is the mean of the three corner normals, not
        // normalised again. Without them the geometric normal is used for the face and for its
        // three vertices, which gives flat shading.
        if (!obj.normals.empty()) {
            fn = vec4(normal_sum.x / 3.0f, normal_sum.y / 3.0f, normal_sum.z / 3.0f, 0.0f);
        } else {
            fn = face_normal(p[0], p[1], p[2]);
            for (int k = 0; k < 3; ++k)
                mesh->set_vertex_normal(n + k, fn);
        }
        if (face_normals) face_normals[i] = fn;
        mesh->set_face_indexes(i, n, n + 1, n + 2);
        // Triangle i owns vertices 3i to 3i + 2, so triangle 2 uses 6, 7 and 8.
        n += 3;
    }
    mesh->set_vertices_color(1.0f, 1.0f, 1.0f, 1.0f);
    return mesh;
}

} // namespace

void Loader3D_OBJ::build_model(OBJ_Model& obj, Model* model) {
    // Materials come first, so that the meshes find them built. One that the model already holds
    // under this name is not added again.
    for (OBJ_Material& m : obj.materials) {
        if (m.face_count == 0) continue;
        m.built = build_material(this, m);
        if (m.built && !model->get_material_by_name(m.name.c_str())) model->add_material(m.built);
    }
    for (OBJ_Group& g : obj.groups) {
        if (g.triangles.empty()) continue;
        if (Mesh* mesh = build_mesh(this, obj, g, model)) model->add_child(mesh);
    }
}

int Loader3D_OBJ::load_from_file(Model* model, const char* file) {
    if (!model || !file) return 0;
    const std::string path = model_path(file);
    if (!loader3d::file_name_ends_with(file, "obj")) {
        tracef_error("unable to load file %s - its name does not end in .obj", path.c_str());
        return 0;
    }
    OBJ_Model obj;
    bool read = false;
    {
        // The file's numbers are in the C form, whatever locale a script set.
        utils::CNumericScope c_numbers;
        read = read_obj_file(obj, path.c_str()) != 0;
    }
    if (!read) {
        tracef_error("unable to load file %s - cannot open it", path.c_str());
        return 0;
    }
    tracef("# of positions: %ld", long(obj.positions.size()));
    tracef("# of texccords: %ld", long(obj.uvs.size()));
    tracef("# of normals: %ld", long(obj.normals.size()));
    tracef("# of faces: %ld", obj.face_count);
    // Groups without triangles are included, though they get no mesh.
    tracef("# of meshes: %ld", long(obj.groups.size()));
    tracef("# of materials: %ld", long(obj.materials.size()));
    build_model(obj, model);
    if (obj.corners_out_of_range)
        tracef_warning("file %s: %ld face corners name a missing vertex, texture coordinate or normal: they "
                       "take the first one",
                       path.c_str(), obj.corners_out_of_range);
    if (obj.faces_dropped)
        tracef_warning("file %s: %ld triangles dropped: the file has no positions", path.c_str(),
                       obj.faces_dropped);
    if (model->get_num_children() == 0)
        tracef_warning("file %s holds no geometry: the model is empty", path.c_str());
    // Bad indexes and an empty model only lead to warnings; the result is left to check_positions.
    return check_positions(model, ("file " + path).c_str());
}

} // namespace ksc
