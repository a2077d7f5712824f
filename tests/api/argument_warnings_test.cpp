// A kz_* entry given a missing argument, a value of another type, nil where a number is wanted or
// the id of another kind of node says so once per script line (script, line, entry, argument and
// what was given) and then answers as it always did.
#include <gtest/gtest.h>

#include "api_harness.h"

#include "api/ksl_api_frame.h"
#include "api/scene/ksl_api_camera.h"
#include "api/scene/ksl_api_mesh.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

class ArgumentWarningsTest : public kstest::ApiTest {
protected:
    // The warning lines of the log that name an entry's argument or an id.
    std::vector<std::string> warnings() const {
        std::vector<std::string> found;
        for (const std::string& line : log.lines())
            if (line.find(": kz_") != std::string::npos && (line.find(" is wanted") != std::string::npos))
                found.push_back(line);
        return found;
    }
};

struct EntryRow {
    const char* name;
    const char* shape;
    std::string params; // per C parameter: r when its type reads an argument, o when it is an output
};

template <typename T> constexpr char entry_param_kind() {
    using P = std::remove_pointer_t<T>;
    const bool output = std::is_reference_v<T> || (std::is_pointer_v<T> && !std::is_same_v<T, const char*> &&
                                                   !std::is_same_v<T, void*> && !std::is_const_v<P>);
    return output ? 'o' : 'r';
}

template <typename R, typename... A> std::string entry_param_kinds(R (*)(A...)) {
    return std::string{entry_param_kind<A>()...};
}

// The generated rows of two per-frame families, from their own row files.
#define KSL_API_FN_ROWLIST(name, function, shape) {#name, shape, entry_param_kinds(&function)},
#define KSL_API_OWN_ROWLIST(name)
#define KSL_API_ALIAS_ROWLIST(name, row)
#define KSL_API_WARN_ROWLIST(name, row, message)
#define KSL_API_STOP_ROWLIST()
#define KSL_API_PASS ROWLIST
const EntryRow kCameraRows[] = {
#include "api/scene/ksl_api_camera_lua.inc"
};
const EntryRow kMeshRows[] = {
#include "api/scene/ksl_api_mesh_lua.inc"
};
#undef KSL_API_PASS
#undef KSL_API_FN_ROWLIST
#undef KSL_API_OWN_ROWLIST

// The hand-written rows (KSL_API_OWN) of every module that has them, from their own row files.
#define KSL_API_FN_ROWLIST(name, function, shape)
#define KSL_API_OWN_ROWLIST(name) #name,
#define KSL_API_PASS ROWLIST
struct OwnRows {
    const char* module;
    std::vector<std::string> names;
};
const OwnRows kOwnRows[] = {
    {"imgui",
     {
#include "api/ui/ksl_api_imgui_lua.inc"
     }},
    {"font",
     {
#include "api/ui/ksl_api_font_lua.inc"
     }},
    {"vertex_pool",
     {
#include "api/scene/ksl_api_vertex_pool_lua.inc"
     }},
    {"mesh",
     {
#include "api/scene/ksl_api_mesh_lua.inc"
     }},
    {"app",
     {
#include "api/scene/ksl_api_app_lua.inc"
     }},
    {"camera",
     {
#include "api/scene/ksl_api_camera_lua.inc"
     }},
    {"polyline",
     {
#include "api/scene/ksl_api_polyline_lua.inc"
     }},
    {"gpu_buffer",
     {
#include "api/gpu/ksl_api_gpu_buffer_lua.inc"
     }},
    {"gpu_program",
     {
#include "api/gpu/ksl_api_gpu_program_lua.inc"
     }},
    {"vk",
     {
#include "api/gpu/ksl_api_vk_lua.inc"
     }},
    {"texture",
     {
#include "api/gpu/ksl_api_texture_lua.inc"
     }},
    {"render_target",
     {
#include "api/gpu/ksl_api_render_target_lua.inc"
     }},
    {"renderer",
     {
#include "api/gpu/ksl_api_renderer_lua.inc"
     }},
    {"sqlite3",
     {
#include "api/utils/ksl_api_sqlite3_lua.inc"
     }},
    {"rivatuner",
     {
#include "api/utils/ksl_api_rivatuner_lua.inc"
     }},
    {"utils",
     {
#include "api/utils/ksl_api_utils_lua.inc"
     }},
    {"leap",
     {
#include "api/plugins/ksl_api_leapmotion_lua.inc"
     }},
    {"bullet3",
     {
#include "api/plugins/ksl_api_bullet3_lua.inc"
     }},
    {"imagemagick",
     {
#include "api/plugins/ksl_api_imagemagick_lua.inc"
     }},
    {"tml",
     {
#include "api/plugins/ksl_api_tml_lua.inc"
     }},
    {"physx3",
     {
#include "api/plugins/ksl_api_physx3_lua.inc"
     }},
    {"physx4",
     {
#include "api/plugins/ksl_api_physx4_lua.inc"
     }},
    {"flex",
     {
#include "api/plugins/ksl_api_flex_lua.inc"
     }},
};
#undef KSL_API_PASS
#undef KSL_API_FN_ROWLIST
#undef KSL_API_OWN_ROWLIST
#undef KSL_API_ALIAS_ROWLIST
#undef KSL_API_WARN_ROWLIST
#undef KSL_API_STOP_ROWLIST

// Whether the row's first Lua argument is read: the first C parameter that neither is the window
// (w), a constant (#) nor an output reads it, by its letter or by its type.
bool entry_reads_first_argument(const EntryRow& row) {
    for (size_t k = 0; k < row.params.size(); ++k) {
        const char letter = ksl::api::detail::param_shape(row.shape, k).letter;
        if (letter == 'w' || letter == '#' || letter == 'o' || letter == 'm') continue;
        if (letter == '.') {
            if (row.params[k] == 'o') continue;
            return true;
        }
        return true;
    }
    return false;
}

struct MistakeCase {
    const char* call;
    const char* said; // what the warning says after "kz_..."
};

TEST_F(ArgumentWarningsTest, EachMistakeIsSaidOnceAtItsLineAndTheEntryAnswersAsBefore) {
    ASSERT_TRUE(
        run("mesh = kz_mesh.create_box(1, 1, 1, 1, 1, 1)\ncam = kz_camera.create_persp(60, 1, 1, 100)"))
        << error;
    const MistakeCase cases[] = {
        {"kz_camera.bind()",
         "kz_camera.bind: argument 1 is missing where an integer is wanted, so it reads as 0"},
        {"kz_camera.bind(nil)", "kz_camera.bind: argument 1 is nil where an integer is wanted"},
        {"kz_camera.bind({})", "kz_camera.bind: argument 1 is a table where an integer is wanted"},
        {"kz_camera.bind(true)", "kz_camera.bind: argument 1 is the boolean true where an integer is wanted"},
        {"kz_camera.bind(mesh)", "kz_camera.bind: argument 1 is the id "},
        {"kz_camera.set_position(cam, 'left', 0, 0)",
         "kz_camera.set_position: argument 2 is the string \"left\" where a number is wanted"},
    };
    // Each case on a line of its own: a line that said its mistake says it no more.
    std::string lines_before;
    for (const MistakeCase& c : cases) {
        SCOPED_TRACE(c.call);
        lines_before += "\n";
        log.clear();
        // Called every frame of a hundred, from one line: one warning, naming that line.
        ASSERT_TRUE(run(lines_before + "for frame = 1, 100 do\n  r = " + c.call + "\nend\nreturn r"))
            << error;
        EXPECT_EQ(0, results.at(0).integer) << "the entry answers its failure value as before";
        const std::vector<std::string> said = warnings();
        ASSERT_EQ(1u, said.size()) << log.text();
        const std::string line = std::to_string(lines_before.size() + 2);
        EXPECT_EQ(0u, said[0].find("[string \"api_test\"]:" + line + ": ")) << said[0];
        EXPECT_NE(std::string::npos, said[0].find(c.said)) << said[0];
    }
    log.clear();
    ASSERT_TRUE(run(lines_before + "\n\nr = kz_camera.bind(mesh)")) << error;
    ASSERT_EQ(1u, warnings().size()) << log.text();
    EXPECT_NE(std::string::npos, warnings()[0].find("of a mesh, where the id of a camera is wanted"))
        << log.text();

    // Right arguments, and a string that holds a number, say nothing.
    log.clear();
    ASSERT_TRUE(run("kz_camera.bind(cam)\nkz_camera.set_position(cam, '1.5', 0, 0)")) << error;
    EXPECT_TRUE(warnings().empty()) << log.text();
}

// Every generated row of kz_camera and kz_mesh called with no arguments, one call a line: a row
// whose shape reads a first argument says it is missing, and every warning names the row of its line.
TEST_F(ArgumentWarningsTest, EveryRowNamesItselfAndItsLine) {
    for (const auto& module :
         {std::make_pair("camera", std::vector<EntryRow>(std::begin(kCameraRows), std::end(kCameraRows))),
          std::make_pair("mesh", std::vector<EntryRow>(std::begin(kMeshRows), std::end(kMeshRows)))}) {
        // The rows' lines follow the lines of the module before: a line says its mistake once.
        static size_t first_line = 1;
        std::string snippet(first_line - 1, '\n');
        for (const EntryRow& row : module.second)
            snippet +=
                std::string("pcall(function() return kz_") + module.first + "." + row.name + "() end)\n";
        log.clear();
        ASSERT_TRUE(run(snippet)) << error;
        const std::vector<std::string> said = warnings();
        for (size_t line = 0; line < module.second.size(); ++line) {
            const EntryRow& row = module.second[line];
            const std::string at = "[string \"api_test\"]:" + std::to_string(first_line + line) + ": kz_" +
                                   module.first + "." + row.name + ": argument 1 is missing";
            bool found = false;
            for (const std::string& w : said)
                found = found || w.find(at) == 0;
            if (entry_reads_first_argument(row)) {
                EXPECT_TRUE(found) << at << "\n" << log.text();
            }
        }
        for (const std::string& w : said) {
            const size_t colon = w.find("]:") + 2;
            const size_t line = std::stoul(w.substr(colon));
            ASSERT_GE(line, first_line) << w;
            ASSERT_LT(line - first_line, module.second.size()) << w;
            EXPECT_NE(std::string::npos, w.find(std::string(": kz_") + module.first + "." +
                                                module.second[line - first_line].name + ": "))
                << w;
        }
        first_line += module.second.size();
    }
}

// The first argument of an entry as its reference page gives it ("`prog` integer"); "" when the
// page lists no arguments.
std::string first_argument(const std::string& page, const std::string& name) {
    const size_t entry = page.find("\n### " + name + "\n");
    if (entry == std::string::npos) return "";
    const size_t args = page.find("\n- Arguments: ", entry);
    const size_t next = page.find("\n### ", entry + 1);
    if (args == std::string::npos || args > next) return "";
    const size_t start = args + 14;
    const size_t end = page.find_first_of(";\n", start);
    return page.substr(start, end - start);
}

// Whether the entry's page says it raises a Lua error for an argument (a table it checks first).
bool raises(const std::string& page, const std::string& name) {
    const size_t entry = page.find("\n### " + name + "\n");
    const size_t next = page.find("\n### ", entry + 1);
    const size_t said = page.find("\n- Raises a Lua error", entry);
    return entry != std::string::npos && said != std::string::npos && said < next;
}

// Whether a call with no arguments reads a missing first argument: its page names one of a type a
// reader reads (and not one whose absence is a documented default).
bool reads_first_argument(const std::string& argument) {
    if (argument.empty() || argument == "none") return false;
    for (const char* own_rules : {"left out", "bytes", "shown as text", "own rules", "buffer"})
        if (argument.find(own_rules) != std::string::npos) return false;
    for (const char* read : {"` integer", "` number", "` string", "` pointer", "` flag"})
        if (argument.find(read) != std::string::npos) return true;
    return false;
}

// Every hand-written row called with no arguments, one call a line: a row whose first argument a
// reader reads says an argument is missing, as a generated row does, and every warning names its
// line's row.
TEST_F(ArgumentWarningsTest, EveryHandWrittenRowNamesItselfAndItsLine) {
    // The dialogs wait for a user; calls of a clipboard read the X selection.
    const std::vector<std::string> skip = {"thread_sleep", "nfd_open_dialog", "nfd_save_dialog",
                                           "nfd_pick_folder"};
    const kstest::DisplayTurn turn("clipboard");
    // Past the lines the other tests of this Lua state used: a line says its mistake once.
    size_t first_line = 20001;
    for (const OwnRows& module : kOwnRows) {
        SCOPED_TRACE(module.module);
        const std::string page =
            kstest::read_file(std::string(KESTRUN_API_DOCS_DIR) + "/kz_" + module.module + ".md");
        ASSERT_FALSE(page.empty()) << module.module;
        std::string snippet(first_line - 1, '\n');
        snippet += "if kz_" + std::string(module.module) + " then\n";
        for (const std::string& name : module.names)
            snippet +=
                std::find(skip.begin(), skip.end(), name) != skip.end()
                    ? "\n"
                    : "pcall(function() return kz_" + std::string(module.module) + "." + name + "() end)\n";
        snippet += "end\n";
        log.clear();
        ASSERT_TRUE(run(snippet)) << error;
        const std::vector<std::string> said = warnings();
        const bool loaded = integer_of("return kz_" + std::string(module.module) + " and 1 or 0") == 1;
        for (size_t line = 0; loaded && line < module.names.size(); ++line) {
            const std::string& name = module.names[line];
            if (std::find(skip.begin(), skip.end(), name) != skip.end()) continue;
            const std::string at = "[string \"api_test\"]:" + std::to_string(first_line + 1 + line) +
                                   ": kz_" + module.module + "." + name + ": argument ";
            bool found = false;
            // A hand-written entry may read its arguments in any order: the first it reads is told.
            for (const std::string& w : said)
                found = found || (w.find(at) == 0 && w.find(" is missing") != std::string::npos);
            if (reads_first_argument(first_argument(page, name)) && !raises(page, name)) {
                EXPECT_TRUE(found) << at << " (" << first_argument(page, name) << ")\n" << log.text();
            }
        }
        for (const std::string& w : said) {
            const size_t colon = w.find("]:") + 2;
            const size_t line = std::stoul(w.substr(colon));
            ASSERT_GT(line, first_line) << w;
            ASSERT_LE(line - first_line, module.names.size()) << w;
            EXPECT_NE(std::string::npos, w.find(std::string(": kz_") + module.module + "." +
                                                module.names[line - first_line - 1] + ": "))
                << w;
        }
        first_line += module.names.size() + 2;
    }
}

// The entries of a reference page with their arguments as the page lists them: name and type.
struct PageEntry {
    std::string name;
    std::vector<std::pair<std::string, std::string>> arguments;
    bool raises = false;
};

// "`a` integer; `b` string (a path)" as (name, type) pairs.
std::vector<std::pair<std::string, std::string>> listed_arguments(const std::string& list) {
    std::vector<std::pair<std::string, std::string>> out;
    for (size_t start = 0; start < list.size();) {
        const size_t end = list.find("; `", start);
        const std::string item = list.substr(start, end == std::string::npos ? end : end - start);
        const size_t close = item.find('`', 1);
        if (!item.empty() && item[0] == '`' && close != std::string::npos) {
            const std::string type = close + 2 < item.size() ? item.substr(close + 2) : std::string();
            out.push_back({item.substr(1, close - 1), type.substr(0, type.find(' '))});
        }
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return out;
}

std::vector<PageEntry> page_entries(const std::string& page) {
    std::vector<PageEntry> entries;
    for (size_t at = page.find("\n### "); at != std::string::npos; at = page.find("\n### ", at + 1)) {
        PageEntry e;
        e.name = page.substr(at + 5, page.find('\n', at + 5) - at - 5);
        e.raises = raises(page, e.name);
        const size_t next = page.find("\n### ", at + 1);
        const size_t args = page.find("\n- Arguments: ", at);
        if (args != std::string::npos && args < next)
            e.arguments = listed_arguments(page.substr(args + 14, page.find('\n', args + 1) - args - 14));
        entries.push_back(e);
    }
    return entries;
}

// A module, the names its pages give the first argument when it is the id of the module's kind of
// node, and a snippet making a node of another kind.
struct IdModule {
    const char* module;
    std::vector<std::string> id_names;
    const char* other; // returns the id of a node of another kind
};

// Every entry whose first argument is the id of its module's kind of node, handed the id of another
// kind (every other argument of its type, 1 or "x"), says so at its line: none does nothing silently.
// A Lua error raised inside an entry jumps over the entry's scope: the entry ends all the same, so
// a call from C afterwards (when the script's Lua state may be gone) takes no script for its caller.
TEST_F(ArgumentWarningsTest, AnEntryThatRaisesLeavesNoRunningEntryBehind) {
    const long long pool = integer_of("return kz_vertex_pool.create(4)");
    ASSERT_GT(pool, 0);
    const std::string call = "kz_vertex_pool.update_vertices_color(" + std::to_string(pool) + ", 1, 5)";
    for (const std::string& snippet : {call, "pcall(function() " + call + " end)"}) {
        run(snippet);
        EXPECT_EQ(nullptr, ksl::api::detail::t_entry_call.state) << snippet;
    }
}

TEST_F(ArgumentWarningsTest, EveryEntryTakingANodeIdSaysAnIdOfAnotherKind) {
    const char* const mesh = "return kz_mesh.create_box(1, 1, 1, 1, 1, 1)";
    const char* const material = "return kz_material.create()";
    const IdModule modules[] = {
        {"texture", {"texture_id", "rt_id"}, mesh},
        {"gpu_program", {"prog"}, mesh},
        {"render_target", {"rt_id", "src_rt_id"}, mesh},
        {"gpu_buffer", {"buf"}, mesh},
        {"camera", {"id", "camera_id"}, mesh},
        {"mesh", {"mesh"}, material},
        {"object", {"id"}, material},
        {"polyline", {"id"}, mesh},
        {"font", {"font"}, mesh},
        {"vertex_pool", {"id"}, mesh},
        {"light", {"id"}, mesh},
        {"material", {"id"}, mesh},
        {"model", {"id"}, mesh},
    };
    size_t first_line = 40001; // past the lines the other tests of this Lua state used
    for (const IdModule& m : modules) {
        SCOPED_TRACE(m.module);
        const std::string page =
            kstest::read_file(std::string(KESTRUN_API_DOCS_DIR) + "/kz_" + m.module + ".md");
        ASSERT_FALSE(page.empty());
        const long long other = integer_of(m.other);
        ASSERT_GT(other, 0) << m.other;
        std::vector<std::string> called;
        std::string snippet(first_line - 1, '\n');
        for (const PageEntry& e : page_entries(page)) {
            if (e.raises || e.arguments.empty() || e.arguments[0].second != "integer") continue;
            if (std::find(m.id_names.begin(), m.id_names.end(), e.arguments[0].first) == m.id_names.end())
                continue;
            std::string args = std::to_string(other);
            bool plain = true;
            for (size_t k = 1; k < e.arguments.size(); ++k) {
                const std::string& type = e.arguments[k].second;
                plain =
                    plain && (type == "integer" || type == "number" || type == "flag" || type == "string");
                args += type == "string" ? ", 'x'" : ", 1";
            }
            if (!plain) continue;
            snippet += "pcall(kz_" + std::string(m.module) + "." + e.name + ", " + args + ")\n";
            called.push_back(e.name);
        }
        ASSERT_FALSE(called.empty());
        log.clear();
        ASSERT_TRUE(run(snippet)) << error;
        const std::vector<std::string> said = warnings();
        for (size_t k = 0; k < called.size(); ++k) {
            const std::string at = "[string \"api_test\"]:" + std::to_string(first_line + k) + ": kz_" +
                                   m.module + "." + called[k] + ": argument 1 is the id " +
                                   std::to_string(other) + " of a";
            bool found = false;
            for (const std::string& w : said)
                found = found || w.find(at) == 0;
            EXPECT_TRUE(found) << at << "\n" << log.text();
        }
        first_line += called.size();
    }
}

} // namespace
