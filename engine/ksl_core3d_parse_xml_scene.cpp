// The XML scene reader: the root's required version, then one scene node per recognised child.
#include "ksl_core3d_data.h"

#include "ksl_globals.h"
#include "ksl_scene3d.h"
#include "ksl_scene_data.h"
#include "ksl_scene_node_gpu_program.h"
#include "ksl_scene_node_script.h"
#include "ksl_scene_node_texture.h"
#include "ksl_scene_node_window.h"
#include "ksl_utils.h"

#include "base/ksc_nearest_name.h"
#include "base/ksc_utils_c_numbers.h"

#include <tinyxml2.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace ksl {

using tinyxml2::XML_SUCCESS;
using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

// Entities decoded and white space kept, so raw data keeps its bytes.
struct SceneDocument : XMLDocument {
    SceneDocument() : XMLDocument(true, tinyxml2::PRESERVE_WHITESPACE) {}
};

// A length of 0 parses up to the terminating zero.
bool parse(XMLDocument& doc, const char* text, unsigned length) {
    return doc.Parse(text, length ? static_cast<size_t>(length) : static_cast<size_t>(-1)) == XML_SUCCESS;
}

// ---- Mistakes: said once, where they are, and the reading goes on as before ----

// The scene text the player and the packer read is a demo's main.xml.
const char* const SCENE_FILE = "main.xml";

// The names the reading of one element asked for: what the parser knows of that element.
struct Asked {
    std::vector<std::string> attributes;
    std::vector<std::string> children;
};
thread_local Asked* t_asked = nullptr;
// Where warnings go instead of the log (the packer's check); null: the log.
thread_local std::vector<std::string>* t_warnings = nullptr;

void warn_at(int line, const std::string& text) {
    const std::string where = std::string(SCENE_FILE) + ":" + std::to_string(line) + ": " + text;
    if (t_warnings)
        t_warnings->push_back(where);
    else
        Utils::tracef_warning("%s", where.c_str());
}

void warn(const XMLElement* e, const std::string& text) {
    warn_at(e->GetLineNum(), text);
}

std::string tag(const XMLElement* e) {
    return std::string("<") + e->Name() + ">";
}

std::string did_you_mean(const std::string& given, const std::vector<std::string>& known) {
    const std::string near = ksc::nearest_name(given, known);
    return near.empty() ? std::string() : " (did you mean `" + near + "`?)";
}

const char* asked(const XMLElement* e, const char* name) {
    if (t_asked) t_asked->attributes.push_back(name);
    return e->Attribute(name);
}

bool child_is(const XMLElement* child, const char* name) {
    if (t_asked) t_asked->children.push_back(name);
    return strcmp(child->Name(), name) == 0;
}

void warn_ignored(const XMLElement* e, const char* name, const char* text, const std::string& why) {
    warn(e,
         tag(e) + " " + name + "=\"" + std::string(text).substr(0, 64) + "\" " + why + ", so it is ignored");
}

// Attribute readers: an absent or malformed value leaves the setting as it is; a malformed one is
// said.
template <typename T, typename Query>
bool read_as(const XMLElement* e, const char* name, T& value, Query query, const char* kind) {
    const char* text = asked(e, name);
    if (!text) return false;
    T v;
    if ((e->*query)(name, &v) != XML_SUCCESS) {
        warn_ignored(e, name, text, std::string("is not ") + kind);
        return false;
    }
    value = v;
    return true;
}

// Whether the whole number the parser read from `text` lies in [low, high]. The parser reads a number
// beyond its type's range as another value (2^32 as 0, 10^23 as -1), so the text is read again here;
// hexadecimal after "0x" takes 32 bits, as the parser reads it.
bool number_in_range(const char* text, long long low, long long high) {
    while (*text == ' ' || *text == '\t' || *text == '\r' || *text == '\n')
        ++text;
    const bool hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    errno = 0;
    char* end = nullptr;
    const long long v = strtoll(text, &end, hex ? 16 : 10);
    if (errno == ERANGE) return false;
    return hex ? v >= 0 && v <= 0xFFFFFFFFll : v >= low && v <= high;
}

// An integer attribute within [least, INT_MAX]; a number beyond int's range or below `least` is said
// and leaves the setting as it is.
bool read_int(const XMLElement* e, const char* name, int& value, int least = INT_MIN) {
    int v = value;
    if (!read_as(e, name, v, &XMLElement::QueryIntAttribute, "a whole number")) return false;
    const char* text = e->Attribute(name);
    if (!number_in_range(text, INT_MIN, INT_MAX)) {
        warn_ignored(e, name, text, "is out of range (a whole number from -2147483648 to 2147483647)");
        return false;
    }
    if (v < least) {
        warn_ignored(e, name, text, "is below " + std::to_string(least));
        return false;
    }
    value = v;
    return true;
}

void read_flag(const XMLElement* e, const char* name, bool& value) {
    int v = value ? 1 : 0;
    if (read_as(e, name, v, &XMLElement::QueryIntAttribute, "0 or 1")) value = v != 0;
}

void read_unsigned(const XMLElement* e, const char* name, unsigned& value) {
    unsigned v = value;
    if (!read_as(e, name, v, &XMLElement::QueryUnsignedAttribute, "a whole number of 0 or more")) return;
    const char* text = e->Attribute(name);
    if (!number_in_range(text, 0, UINT_MAX)) {
        warn_ignored(e, name, text, "is out of range (a whole number from 0 to 4294967295)");
        return;
    }
    value = v;
}

void read_float(const XMLElement* e, const char* name, float& value) {
    // The parser reads numbers with the C library, in the locale a script may have changed.
    ksc::utils::CNumericScope c_numbers;
    read_as(e, name, value, &XMLElement::QueryFloatAttribute, "a number");
}

// Attributes and child elements the reading did not ask for are unknown to it: skipped, and said.
void warn_unknown_parts(const XMLElement* e, const Asked& known) {
    for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a; a = a->Next())
        if (std::find(known.attributes.begin(), known.attributes.end(), a->Name()) == known.attributes.end())
            warn(e, tag(e) + " has no attribute " + a->Name() + ", so it is ignored" +
                        did_you_mean(a->Name(), known.attributes));
    for (const XMLElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement())
        if (std::find(known.children.begin(), known.children.end(), c->Name()) == known.children.end())
            warn(c, "unknown element " + tag(c) + " in " + tag(e) + ", so it is skipped" +
                        did_you_mean(c->Name(), known.children));
}

// Where a byte that is not UTF-8 starts; npos when the text is UTF-8 throughout. Overlong forms,
// UTF-16 surrogates (ED A0 80 to ED BF BF) and code points above U+10FFFF are not UTF-8.
size_t first_non_utf8(const char* text, size_t length) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; i < length;) {
        const unsigned char c = b[i];
        size_t n = 0;
        unsigned char low = 0x80, high = 0xBF; // the range of the second byte
        if (c < 0x80) {
            n = 1;
        } else if (c >= 0xC2 && c <= 0xDF) {
            n = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 3;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        }
        if (n == 0 || i + n > length) return i;
        if (n > 1 && (b[i + 1] < low || b[i + 1] > high)) return i;
        for (size_t k = 2; k < n; ++k)
            if ((b[i + k] & 0xC0) != 0x80) return i;
        i += n;
    }
    return std::string::npos;
}

bool is_utf8(const char* text) {
    return !text || first_non_utf8(text, strlen(text)) == std::string::npos;
}

// Where in the document the first text that is not UTF-8 stands ("in a comment", "in <window>
// attribute title"), in document order; empty when no node's text shows it.
std::string non_utf8_place(const tinyxml2::XMLNode* node) {
    for (; node; node = node->NextSibling()) {
        if (const XMLElement* e = node->ToElement()) {
            if (!is_utf8(e->Name())) return " in the name of an element";
            for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a; a = a->Next())
                if (!is_utf8(a->Name()) || !is_utf8(a->Value()))
                    return " in " + tag(e) + " attribute " + std::string(a->Name()).substr(0, 64);
            for (const tinyxml2::XMLNode* c = e->FirstChild(); c; c = c->NextSibling())
                if (c->ToText() && !is_utf8(c->Value())) return " in the text of " + tag(e);
            const std::string inner = non_utf8_place(e->FirstChild());
            if (!inner.empty()) return inner;
        } else if (node->ToComment() && !is_utf8(node->Value())) {
            return " in a comment";
        } else if (node->ToDeclaration() && !is_utf8(node->Value())) {
            return " in the <?xml ...?> declaration";
        }
    }
    return "";
}

// A scene is UTF-8: a byte that is not shows as another letter, in a title or a name.
void warn_non_utf8(const char* text, size_t length, const XMLDocument& doc) {
    const size_t at = first_non_utf8(text, length);
    if (at == std::string::npos) return;
    const int line = 1 + static_cast<int>(std::count(text, text + at, '\n'));
    char byte[8];
    snprintf(byte, sizeof(byte), "0x%02X", static_cast<unsigned char>(text[at]));
    warn_at(line, std::string("the byte ") + byte + non_utf8_place(doc.FirstChild()) +
                      " is not UTF-8, so the text shows otherwise than written: save the file as UTF-8");
}

// What the parser adds after its line number, in brackets; empty when it adds nothing.
std::string parser_detail(const XMLDocument& doc) {
    const std::string full = doc.ErrorStr() ? doc.ErrorStr() : "";
    const size_t line = full.find("Line number=");
    const size_t detail = line == std::string::npos ? line : full.find(": ", line);
    return detail == std::string::npos ? std::string() : " (" + full.substr(detail + 2) + ")";
}

// The line of the first NUL byte among the text's `length` bytes; 0 when there is none (a length of 0
// ends the text at its first NUL). The parser stops reading at a NUL and blames what it left open
// before it, lines earlier: the NUL is the fault, at its own line.
int nul_byte_line(const char* text, unsigned length) {
    const char* nul = length ? static_cast<const char*>(memchr(text, 0, length)) : nullptr;
    return nul ? 1 + static_cast<int>(std::count(text, nul, '\n')) : 0;
}

const char* const NUL_BYTE_WORDS = "the text holds a NUL byte, which XML does not allow";

// The parser's failure in words.
const char* parser_failure_words(tinyxml2::XMLError error) {
    switch (error) {
    case tinyxml2::XML_ERROR_PARSING_ELEMENT:
        return "an element is not well formed";
    case tinyxml2::XML_ERROR_PARSING_ATTRIBUTE:
        return "an attribute is not well formed (name=\"value\", the value in quotes)";
    case tinyxml2::XML_ERROR_PARSING_TEXT:
        return "text between elements is not well formed";
    case tinyxml2::XML_ERROR_PARSING_CDATA:
        return "a <![CDATA[ section is not closed by ]]>";
    case tinyxml2::XML_ERROR_PARSING_COMMENT:
        return "a comment is not closed by -->";
    case tinyxml2::XML_ERROR_PARSING_DECLARATION:
        return "the <?xml ...?> declaration is not well formed";
    case tinyxml2::XML_ERROR_PARSING_UNKNOWN:
        return "a <! ...> or <? ...> part is not well formed";
    case tinyxml2::XML_ERROR_EMPTY_DOCUMENT:
        return "the text holds no element";
    case tinyxml2::XML_ERROR_MISMATCHED_ELEMENT:
        return "an end tag does not match the element it closes";
    case tinyxml2::XML_ELEMENT_DEPTH_EXCEEDED:
        return "elements are nested too deep";
    default:
        return "the text is not well-formed XML";
    }
}

// The attributes every node kind shares; a window node has no `window` attribute of its own.
void read_name_layer_window(const XMLElement* e, SceneNode* node) {
    if (const char* name = asked(e, "name")) node->set_name(name);
    int layer = node->get_layer_id();
    read_int(e, "layer", layer);
    node->set_layer_id(layer);
    if (node->get_type() == SCENE_NODE_TYPE_WINDOW) return;
    if (const char* window = asked(e, "window")) node->set_window3d_name(window);
}

// A whole decimal integer in int's range, spaces around it allowed.
bool is_int_text(const char* text) {
    char* end = nullptr;
    errno = 0;
    const long value = strtol(text, &end, 10);
    if (end == text || errno == ERANGE || value < INT_MIN || value > INT_MAX) return false;
    while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n')
        ++end;
    return *end == 0;
}

// A layer that is no integer would be read as 0, which puts its node in another window than the
// author meant: the scene is refused, saying where. Empty when every layer is an integer.
std::string refused_layer(const XMLElement* root) {
    static const char* const layered[] = {"window", "gpu_program", "texture", "script"};
    for (const XMLElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        const char* layer = e->Attribute("layer");
        if (!layer || is_int_text(layer)) continue;
        for (const char* name : layered)
            if (strcmp(e->Name(), name) == 0)
                return std::string("the <") + name + "> element at line " + std::to_string(e->GetLineNum()) +
                       " has the layer \"" + std::string(layer).substr(0, 64) + "\", which is not an integer";
    }
    return "";
}

// A script whose layer no window has is compiled for none and never runs (a script without a layer
// goes to the first window): said once per script, by name.
void warn_scripts_without_window(SceneData* data) {
    std::vector<int> layers;
    for (unsigned i = 0; i < data->get_num_nodes(SCENE_NODE_TYPE_WINDOW); ++i)
        if (SceneNode* window = data->get_node_by_index(SCENE_NODE_TYPE_WINDOW, i))
            layers.push_back(window->get_layer_id());
    for (unsigned i = 0; i < data->get_num_script_nodes(); ++i) {
        SceneNodeScript* script = data->get_script_by_index(i);
        if (!script || script->get_layer_id() == 0 || script->get_run_mode() == SCRIPT_RUN_MODE_ZOMBIE ||
            std::find(layers.begin(), layers.end(), script->get_layer_id()) != layers.end())
            continue;
        Utils::tracef_warning("XML scene parser - the script %s has the layer %d, which no window has: it is "
                              "never run.",
                              script->get_name() ? script->get_name() : "", script->get_layer_id());
    }
}

// The text of the element's first child node (normally a CDATA section); empty without one.
const char* raw_text(const XMLElement* e) {
    const tinyxml2::XMLNode* first = e->FirstChild();
    const char* text = first ? first->Value() : nullptr;
    return text ? text : "";
}

// ---- window ----

struct WindowInt {
    const char* name;
    int SceneNodeWindow::*field;
    int least; // a smaller value is said and ignored
};

struct WindowFlag {
    const char* name;
    bool SceneNodeWindow::*field;
};

const WindowInt kWindowInts[] = {
    {"style", &SceneNodeWindow::style, INT_MIN},
    {"init_delay", &SceneNodeWindow::init_delay, INT_MIN},
    {"gl_version_major", &SceneNodeWindow::gl_version_major, INT_MIN},
    {"gl_version_minor", &SceneNodeWindow::gl_version_minor, INT_MIN},
    // A window of no pixels, or of a negative size the X server reads as a huge one, is never made.
    {"width", &SceneNodeWindow::width, 1},
    {"height", &SceneNodeWindow::height, 1},
    {"x_offset", &SceneNodeWindow::x_offset, INT_MIN},
    {"y_offset", &SceneNodeWindow::y_offset, INT_MIN},
    {"color_bits", &SceneNodeWindow::color_bits, INT_MIN},
    {"depth_bits", &SceneNodeWindow::depth_bits, INT_MIN},
    {"rpi_alpha_flag", &SceneNodeWindow::rpi_alpha_flag, INT_MIN}, // stored unchanged, not as a flag
    {"vk_present_mode", &SceneNodeWindow::vk_present_mode, INT_MIN},
};

const WindowFlag kWindowFlags[] = {
    {"resizable", &SceneNodeWindow::resizable},
    {"menubar", &SceneNodeWindow::menubar},
    {"build_opengl_extensions_list", &SceneNodeWindow::build_gl_ext_list},
    {"display_progress_bar", &SceneNodeWindow::display_progress_bar},
    {"gl_core_profile", &SceneNodeWindow::gl_core_profile},
    {"gl_debug_profile", &SceneNodeWindow::gl_debug_profile},
    {"gl_forward_compatible", &SceneNodeWindow::gl_forward_compatible},
    {"double_buffer", &SceneNodeWindow::double_buffer},
    {"sw_renderer", &SceneNodeWindow::sw_renderer},
    {"fullscreen", &SceneNodeWindow::fullscreen},
    {"update_title_bar", &SceneNodeWindow::update_title_bar},
    {"use_desktop_resolution", &SceneNodeWindow::use_desktop_resolution},
    {"separate_render_thread", &SceneNodeWindow::separate_render_thread},
    {"osx_syphon_enabled", &SceneNodeWindow::syphon_enabled},
    {"vsync", &SceneNodeWindow::vsync},
};

struct WindowString {
    const char* name;
    std::string SceneNodeWindow::*field;
};

const WindowString kWindowStrings[] = {
    {"renderer_options", &SceneNodeWindow::renderer_options},
    {"vulkan_instance_layers", &SceneNodeWindow::vk_instance_layers},
    {"vulkan_instance_extensions", &SceneNodeWindow::vk_instance_extensions},
    {"vulkan_device_layers", &SceneNodeWindow::vk_device_layers},
    {"vulkan_device_extensions", &SceneNodeWindow::vk_device_extensions},
};

// ---- gpu_program stages, in index order ----

const char* const kStageSuffixes[SceneNodeGpuProgram::NUM_STAGES] = {"vs",  "ps", "gs", "tcs",
                                                                     "tes", "cs", "ms", "ts"};

std::string attr(const char* prefix, int stage) {
    return std::string(prefix) + kStageSuffixes[stage];
}

// ---- script ----

struct NamedCode {
    const char* text;
    int code;
};

const NamedCode kRunModes[] = {
    {"INIT", SCRIPT_RUN_MODE_INIT},           {"FRAME", SCRIPT_RUN_MODE_FRAME},
    {"FRAME2", SCRIPT_RUN_MODE_FRAME2},       {"SIZE", SCRIPT_RUN_MODE_SIZE},
    {"ZOMBIE", SCRIPT_RUN_MODE_ZOMBIE},       {"DRAG_N_DROP", SCRIPT_RUN_MODE_DRAG_N_DROP},
    {"TERMINATE", SCRIPT_RUN_MODE_TERMINATE}, {"TIMER", SCRIPT_RUN_MODE_TIMER},
};

const NamedCode kLanguages[] = {
    {"LUA", SCRIPT_LANGUAGE_LUA},           {"PYTHON", SCRIPT_LANGUAGE_PYTHON_2},
    {"PYTHON_2", SCRIPT_LANGUAGE_PYTHON_2}, {"PYTHON_3", SCRIPT_LANGUAGE_PYTHON_3},
    {"WREN", SCRIPT_LANGUAGE_WREN},
};

// The code of an exactly matching text, else `fallback`.
template <size_t N> int lookup(const NamedCode (&table)[N], const char* text, int fallback) {
    if (!text) return fallback;
    for (const NamedCode& entry : table)
        if (strcmp(entry.text, text) == 0) return entry.code;
    return fallback;
}

// An attribute whose value is none of the table's names is said, with the nearest of them.
template <size_t N>
int lookup_attribute(const XMLElement* e, const char* name, const NamedCode (&table)[N], int fallback) {
    const char* text = asked(e, name);
    const int code = lookup(table, text, -1);
    if (!text || code != -1) return text ? code : fallback;
    std::vector<std::string> names;
    std::string list;
    for (const NamedCode& entry : table) {
        names.emplace_back(entry.text);
        list += (list.empty() ? "" : ", ") + names.back();
    }
    warn(e, tag(e) + " " + name + "=\"" + std::string(text).substr(0, 64) + "\" is none of " + list +
                ", so it is ignored" + did_you_mean(text, names));
    return fallback;
}

} // namespace

// ---- Reading a scene text ----

int Core3D::load_xml_scene_graph_from_memory(const char* text, Scene3D* scene, int width, int height) {
    return load_xml_scene_graph_from_memory_v2(text, 0, scene, width, height);
}

int Core3D::load_xml_scene_graph_from_memory_v2(const char* text, unsigned length, Scene3D* scene, int width,
                                                int height) {
    if (!text) return load_default_xml_scene_graph(scene, width, height);
    if (!scene) return 0;
    SceneDocument doc;
    if (!parse(doc, text, length)) {
        Utils::tracef_error("XML scene parser: the xml code has some syntax errors.");
        if (const int nul = nul_byte_line(text, length))
            Utils::tracef_error("%s:%d: %s.", SCENE_FILE, nul, NUL_BYTE_WORDS);
        else
            Utils::tracef_error("%s:%d: %s%s.", SCENE_FILE, doc.ErrorLineNum(),
                                parser_failure_words(doc.ErrorID()), parser_detail(doc).c_str());
        return 0;
    }
    XMLElement* root = doc.FirstChildElement();
    if (!root) {
        Utils::tracef_error("XML scene parser - unable to find the XML root element. Loading aborted.");
        return 0;
    }
    const std::string refused = refused_layer(root);
    if (!refused.empty()) {
        Utils::tracef_error("XML scene parser - %s. Loading aborted.", refused.c_str());
        return 0;
    }
    init_scripting_plugins_lib_prefix();
    if (doc.LastChildElement() != root) {
        const char* stars = "**********************************************";
        Utils::tracef_warning("%s", stars);
        Utils::tracef_warning("XML scene parser - the XML has some nodes outside root node <%s>. "
                              "Check the XML file for extra root nodes.",
                              _get_xml_scene_root_name());
        Utils::tracef_warning("%s", stars);
    }
    _parse_xml_root_node_attributes(root);

    struct Reader {
        const char* element;
        int (Core3D::*read)(XMLElement*, Scene3D*);
    };
    static const Reader readers[] = {
        {"window", &Core3D::_parse_xml_node_window},
        {"gpu_program", &Core3D::_parse_xml_node_gpu_program},
        {"texture", &Core3D::_parse_xml_node_texture},
        {"script", &Core3D::_parse_xml_node_script},
    };
    // A skipped or partly read element neither stops the reading nor changes the result.
    std::vector<std::string> elements;
    for (const Reader& r : readers)
        elements.emplace_back(r.element);
    struct Named {
        std::string element, name;
        int line;
    };
    std::vector<Named> named;
    for (XMLElement* e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        const Reader* reader = nullptr;
        for (const Reader& r : readers)
            if (strcmp(e->Name(), r.element) == 0) reader = &r;
        if (!reader) {
            warn(e, "unknown element " + tag(e) + ", so it is skipped" + did_you_mean(e->Name(), elements));
            continue;
        }
        Asked known;
        t_asked = &known;
        const int read = (this->*reader->read)(e, scene);
        t_asked = nullptr;
        if (read == 1) warn_unknown_parts(e, known);
        const char* name = e->Attribute("name");
        if (!name || read != 1) continue;
        auto first = std::find_if(named.begin(), named.end(), [&](const Named& n) {
            return n.element == reader->element && n.name == name;
        });
        if (first != named.end())
            warn(e, "a second " + tag(e) + " named " + name + ": the first, at line " +
                        std::to_string(first->line) + ", is the one found by that name");
        else
            named.push_back({reader->element, name, e->GetLineNum()});
    }
    warn_non_utf8(text, length ? length : strlen(text), doc);
    SceneData* data = scene->get_scene_data();
    if (data->get_num_nodes(SCENE_NODE_TYPE_WINDOW) == 0) _scene_graph_create_default_node_window(scene);
    data->optimize_script_lists();
    warn_scripts_without_window(data);
    return 1;
}

int Core3D::collect_xml_scene_warnings(const char* text, unsigned length,
                                       std::vector<std::string>& warnings) {
    t_warnings = &warnings;
    const int result = text ? load_xml_scene_graph_from_memory_v2(text, length, get_scene3d(), 0, 0) : 0;
    t_warnings = nullptr;
    return result;
}

int Core3D::_parse_xml_root_node_attributes(XMLElement* root) {
    if (!root) return 0;
    int v[4] = {-1, -1, -1, -1};
    const char* names[4] = {"required_version_major", "required_version_minor", "required_version_patch",
                            "required_version_build"};
    for (int i = 0; i < 4; ++i)
        read_int(root, names[i], v[i]);
    set_engine_version_required(v[0], v[1], v[2], v[3]);
    // Read from an archive or a text, a scene for a newer player is played anyway: it is told.
    if (!is_required_version_supported()) {
        std::string wanted, have;
        for (int i = 0; i < 4; ++i) {
            wanted += (i ? "." : "") + (v[i] < 0 ? std::string("x") : std::to_string(v[i]));
            have += (i ? "." : "") + std::to_string(G.get_ksl_version(i));
        }
        warn(root, tag(root) + " requires player version " + wanted + " and this player is " + have +
                       ": the scene is read anyway and may use what this player lacks");
    }
    return 1;
}

// ---- window ----

int Core3D::_parse_xml_node_window(XMLElement* element, Scene3D* scene) {
    if (!element || !scene) return 0;
    _parse_xml_node_window_attributes(element, _scene_graph_create_default_node_window(scene));
    return 1;
}

int Core3D::_parse_xml_node_window_attributes(XMLElement* e, SceneNodeWindow* node) {
    if (!e || !node) return 0;
    read_name_layer_window(e, node);
    if (const char* title = asked(e, "title")) node->set_caption(title);
    for (const WindowInt& a : kWindowInts)
        read_int(e, a.name, node->*a.field, a.least);
    for (const WindowFlag& a : kWindowFlags)
        read_flag(e, a.name, node->*a.field);
    for (const WindowString& a : kWindowStrings)
        if (const char* text = asked(e, a.name)) node->*a.field = text;
    if (const char* msaa = asked(e, "msaa")) node->set_msaa(msaa);
    if (const char* type = asked(e, "renderer_type")) node->set_renderer_type(type);
    if (const char* shared = asked(e, "shared_window")) node->set_shared_win3d_name(shared);
    read_unsigned(e, "gpu_index", node->gpu_index);
    read_float(e, "alpha", node->alpha);
    // Below 1 means no timer.
    if (read_int(e, "render_timer_interval", node->render_timer_interval) && node->render_timer_interval < 1)
        node->render_timer_interval = -1;
    return 1;
}

// ---- gpu_program ----

int Core3D::_parse_xml_node_gpu_program_check_platform(XMLElement* element) {
    if (!element) return 0;
    const char* platform = asked(element, "target_platform");
    if (!platform || strcmp(platform, "linux") == 0) return 1;
    if (const char* name = asked(element, "name"))
        Utils::tracef_warning("GPU program %s can be compiled on %s platform only.", name, platform);
    return 0;
}

int Core3D::_parse_xml_node_gpu_program(XMLElement* element, Scene3D* scene) {
    if (!element || !scene) return 0;
    if (!_parse_xml_node_gpu_program_check_platform(element)) return 0;
    SceneNodeGpuProgram* node = _scene_graph_create_default_node_gpu_program(scene);
    _parse_xml_node_gpu_program_attributes(element, node);
    for (XMLElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement()) {
        if (child_is(child, "raw_data")) {
            _parse_xml_node_gpu_program_raw_data(child, node, 0);
            continue;
        }
        for (int stage = 0; stage < SceneNodeGpuProgram::NUM_STAGES; ++stage) {
            if (child_is(child, attr("raw_data_", stage).c_str())) {
                _parse_xml_node_gpu_program_raw_data(child, node, stage + 1);
                break;
            }
        }
    }
    return 1;
}

int Core3D::_parse_xml_node_gpu_program_attributes(XMLElement* e, SceneNodeGpuProgram* node) {
    if (!e || !node) return 0;
    read_name_layer_window(e, node);
    if (const char* file = asked(e, "filename")) node->set_program_filename(file);
    bool absolute = node->get_program_filename_abspath_state();
    read_flag(e, "absolute_path", absolute);
    node->set_program_filename_abspath_state(absolute);
    if (const char* zip = asked(e, "zip_filename")) node->set_zip_filename(zip);
    // The scene's delay goes to every stage; the second name wins.
    float delay = node->get_frame_update_delay(0);
    read_float(e, "livecoding_from_file_update_delay", delay);
    read_float(e, "livecoding_update_delay", delay);
    for (int stage = 0; stage < SceneNodeGpuProgram::NUM_STAGES; ++stage)
        node->set_frame_update_delay(stage, delay);

    for (int stage = 0; stage < SceneNodeGpuProgram::NUM_STAGES; ++stage) {
        bool abs = node->get_shader_filename_abspath_state(stage);
        read_flag(e, attr("absolute_path_", stage).c_str(), abs);
        const char* file = asked(e, attr("filename_", stage).c_str());
        if (!file || !node->set_shader_filename(file, abs, stage))
            node->set_shader_filename_abspath_state(stage, abs);
        bool live = node->get_frame_update_from_file_state(stage);
        read_flag(e, attr("livecoding_from_file_", stage).c_str(), live);
        read_flag(e, attr("livecoding_", stage).c_str(), live);
        node->set_frame_update_from_file_state(stage, live);
    }
    return 1;
}

int Core3D::_parse_xml_node_gpu_program_raw_data(XMLElement* e, SceneNodeGpuProgram* node, int index) {
    if (!e || !node || index < 0 || index > SceneNodeGpuProgram::NUM_STAGES) return 0;
    const char* text = raw_text(e);
    const unsigned length = static_cast<unsigned>(strlen(text));
    if (index == 0)
        node->set_program_source_code(text, length);
    else
        node->set_source_code(text, length, index - 1);
    return 1;
}

// ---- texture ----

int Core3D::_parse_xml_node_texture(XMLElement* element, Scene3D* scene) {
    if (!element || !scene) return 0;
    SceneNodeTexture* node = _scene_graph_create_default_node_texture(scene);
    _parse_xml_node_texture_attributes(element, node);
    for (XMLElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
        if (child_is(child, "raw_data")) _parse_xml_node_texture_raw_data(child, node);
    return 1;
}

int Core3D::_parse_xml_node_texture_attributes(XMLElement* e, SceneNodeTexture* node) {
    if (!e || !node) return 0;
    read_name_layer_window(e, node);
    if (const char* file = asked(e, "filename")) node->set_filename(file);
    bool absolute = node->get_absolute_path_state();
    read_flag(e, "absolute_path", absolute);
    node->set_absolute_path_state(absolute);
    int format = node->get_pixel_format();
    read_int(e, "pixel_format", format);
    node->set_pixel_format(format);
    return 1;
}

int Core3D::_parse_xml_node_texture_raw_data(XMLElement* e, SceneNodeTexture* node) {
    if (!e || !node) return 0;
    int declared = 0;
    read_int(e, "raw_data_size_bytes", declared);
    const char* text = raw_text(e);
    const size_t length = strlen(text);
    if (declared < 1 || length == 0) return 1;
    // Two digits per byte: a declared size beyond what the text can fill is not allocated.
    const size_t size = std::min(static_cast<size_t>(declared), length / 2);
    if (size == 0) return 1;
    unsigned char* bytes = node->alloc_raw_data(static_cast<unsigned>(size));
    size_t pos = 0;
    // One line feed may stand before each digit of a pair.
    auto next_digit = [&](int& digit) {
        if (pos < length && text[pos] == '\n') ++pos;
        if (pos >= length) return false;
        digit = Utils::to_hex(text[pos++]);
        return true;
    };
    for (size_t i = 0; i < size; ++i) {
        int high, low;
        if (!next_digit(high) || !next_digit(low)) break;
        bytes[i] = static_cast<unsigned char>((16 * high + low) % 256);
    }
    return 1;
}

// ---- script ----

int Core3D::_parse_xml_node_script(XMLElement* element, Scene3D* scene) {
    if (!element || !scene) return 0;
    SceneNodeScript* node = _scene_graph_create_default_node_script(scene);
    _parse_xml_node_script_attributes(element, node);
    for (XMLElement* child = element->FirstChildElement(); child; child = child->NextSiblingElement())
        if (child_is(child, "raw_data")) _parse_xml_node_script_raw_data(child, node);
    const Script* script = node->get_script();
    // A file that cannot be read yet is reported by the compile, which reads it again.
    if (!script->get_source_code() || script->get_source_code_len() == 0) load_script_file_v2(node, false);
    return 1;
}

int Core3D::_parse_xml_node_script_attributes(XMLElement* e, SceneNodeScript* node) {
    if (!e || !node) return 0;
    Script* script = node->get_script();
    if (const char* name = asked(e, "name")) {
        node->set_name(name);
        script->set_name(name);
    }
    bool live = script->get_update_from_file_state();
    read_flag(e, "update_from_file_every_frame", live);
    read_flag(e, "livecoding_from_file", live);
    read_flag(e, "livecoding", live);
    node->set_update_from_file_every_frame(live);
    float delay = script->get_update_delay();
    read_float(e, "livecoding_from_file_update_delay", delay);
    read_float(e, "livecoding_interval", delay);
    node->set_frame_update_delay(delay);
    int layer = node->get_layer_id();
    read_int(e, "layer", layer);
    node->set_layer_id(layer);
    bool active = node->get_active_state();
    read_flag(e, "active", active);
    node->set_active_state(active);
    if (const char* window = asked(e, "window")) {
        node->set_window3d_name(window);
        script->set_window3d_name(window);
    }
    if (!e->Attribute("run_mode"))
        warn(e, tag(e) + " " + (node->get_name() ? node->get_name() : "") +
                    " has no run_mode, so it runs only when a script asks for it (run_mode=\"INIT\", "
                    "\"FRAME\", ... "
                    "or \"ZOMBIE\" to say so)");
    node->set_run_mode(
        static_cast<SCRIPT_RUN_MODE>(lookup_attribute(e, "run_mode", kRunModes, node->get_run_mode())));
    node->set_language(
        static_cast<SCRIPT_LANGUAGE>(lookup_attribute(e, "language", kLanguages, node->get_language())));
    node->set_filename(asked(e, "filename"));
    node->set_zip_filename(asked(e, "zip_filename"));
    bool absolute = script->get_absolute_path_state();
    read_flag(e, "absolute_path", absolute);
    script->set_absolute_path_state(absolute);
    bool own_state = script->get_own_state();
    read_flag(e, "lua_create_new_state", own_state);
    script->set_own_state(own_state);
    return 1;
}

int Core3D::_parse_xml_node_script_raw_data(XMLElement* e, SceneNodeScript* node) {
    if (!e || !node) return 0;
    node->set_source_code((std::string("\r\n") + raw_text(e)).c_str());
    return 1;
}

// ---- Required version ----

int Core3D::is_required_version_supported() {
    const int* required = _data->version_required;
    if (required[0] == -1) return 1;
    for (int part = 0; part < 4; ++part) {
        // Parts after the major one count only when set.
        if (part > 0 && required[part] < 0) return 1;
        const int engine = G.get_ksl_version(part);
        if (engine < required[part]) return 0;
        if (engine > required[part]) return 1;
    }
    return 1;
}

int Core3D::read_xml_scene_version_required(const char* path) {
    if (!path || !*path) return 0;
    char* text = Utils::read_file_content(path);
    if (!text) {
        Utils::tracef_debug("XML scene parser - unable to open the file %s", path);
        return 0;
    }
    const int result = read_xml_scene_version_required_from_memory(text);
    Utils::safe_delete_array(text);
    return result;
}

int Core3D::read_xml_scene_version_required_from_memory(const char* text) {
    if (!text) return 0;
    SceneDocument doc;
    if (!parse(doc, text, 0)) return 0;
    XMLElement* root = doc.FirstChildElement();
    if (!root || strcmp(root->Name(), _get_xml_scene_root_name()) != 0) return 0;
    return _parse_xml_root_node_attributes(root);
}

// ---- Probes ----

int Core3D::is_xml_valid_from_memory(const char* text, unsigned length) {
    if (!text) return 0;
    SceneDocument doc;
    // Exactly `length` bytes: 0 is an empty document, which does not parse.
    if (doc.Parse(text, length) != XML_SUCCESS) {
        Utils::tracef_debug("XML parser - XML buffer has syntax errors.");
        return 0;
    }
    if (!doc.FirstChildElement()) {
        Utils::tracef_debug("XML parser - invalid XML buffer (no root element).");
        return 0;
    }
    return 1;
}

int Core3D::is_xml_scene_graph_from_memory(const char* text, unsigned length) {
    if (!text) return 0;
    SceneDocument doc;
    if (doc.Parse(text, length) != XML_SUCCESS) return 0;
    const XMLElement* root = doc.FirstChildElement();
    if (!root) return 0;
    return strcmp(root->Name(), "norrand") == 0 || strcmp(root->Name(), "kestrun") == 0 ? 1 : 0;
}

namespace {

// The parser's failure in words, the detail it adds after the line number, and the line.
std::string parser_message(const XMLDocument& doc, const char* text, unsigned length) {
    if (const int nul = nul_byte_line(text, length))
        return std::string(NUL_BYTE_WORDS) + " at line " + std::to_string(nul);
    return parser_failure_words(doc.ErrorID()) + parser_detail(doc) + " at line " +
           std::to_string(doc.ErrorLineNum());
}

} // namespace

int Core3D::check_xml_scene_from_memory(const char* text, unsigned length, std::string& message) {
    message.clear();
    if (!text || length == 0) {
        message = "the text is empty";
        return 0;
    }
    SceneDocument doc;
    if (doc.Parse(text, length) != XML_SUCCESS) {
        message = parser_message(doc, text, length);
        return 0;
    }
    const XMLElement* root = doc.FirstChildElement();
    if (!root) {
        message = "no root element";
        return 0;
    }
    if (!is_xml_scene_graph_from_memory(text, length)) {
        message = std::string("the root element <") + root->Name() + "> is neither <norrand> nor <kestrun>";
        return 0;
    }
    message = refused_layer(root);
    return message.empty() ? 1 : 0;
}

int Core3D::is_kestrun_xml_from_memory(const char* text, unsigned length) {
    if (!text) return 0;
    return is_xml_valid_from_memory(text, length) && is_xml_scene_graph_from_memory(text, length) ? 1 : 0;
}

} // namespace ksl
