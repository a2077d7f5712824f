// The reference's results against the running entries: a demo calls every entry of every kz_* module
// in the real player with failure arguments (each argument of the kind its page gives, valued to name
// nothing: -1, 4294967295 for a count held to 32 bits, 0.0, "" or nil), and a sample of entries with
// good ones, and writes what each call
// returned. The number of results and their Lua types must be those of the entry's page, and an entry
// made from a C function must answer its page's failure values. The pages' results are read from
// docs/api/results.tsv, which tools/gen-api-docs writes with the pages.
#include "kstest.h"
#include "kstest_api_pages.h"
#include "kstest_command.h"
#include "player_process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kstest::ProgramRun;

std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, sep))
        parts.push_back(part);
    if (!text.empty() && text.back() == sep) parts.emplace_back();
    return parts;
}

// An entry as its page gives it.
using Documented = kstest::ApiPage;

// What one call answered: "error" and the message, or the results as "type:value".
struct Answer {
    bool raised = false;
    std::string error;
    std::vector<std::string> results;
};

// The pages' entries by their names in the scripts ("kz_module.entry").
std::map<std::string, Documented> read_results_table() {
    std::map<std::string, Documented> table;
    for (const auto& [name, page] : kstest::read_api_pages(false))
        table["kz_" + name] = page;
    return table;
}

// The Lua type of a recorded result ("integer:0" -> "integer").
std::string type_of(const std::string& result) {
    return result.substr(0, result.find(':'));
}

// Whether the results' types are one of the page's ways out: "integer,float|nil;integer".
bool types_match(const std::vector<std::string>& results, const std::string& page) {
    for (const std::string& way : split(page, ';')) {
        const std::vector<std::string> types = way == "-" ? std::vector<std::string>() : split(way, ',');
        if (types.size() != results.size()) continue;
        bool all = true;
        for (size_t k = 0; k < types.size() && all; ++k) {
            const std::vector<std::string> either = split(types[k], '|');
            all = std::find(either.begin(), either.end(), type_of(results[k])) != either.end();
        }
        if (all) return true;
    }
    return false;
}

// Whether a recorded result is the page's failure answer ("a|b": either; "*": any value).
bool is_failure_value(const std::string& result, const std::string& page_fail) {
    const std::vector<std::string> either = split(page_fail, '|');
    if (either.size() > 1)
        return std::any_of(either.begin(), either.end(),
                           [&](const std::string& f) { return f == "*" || is_failure_value(result, f); });
    const std::string& fail = page_fail;
    const std::string type = type_of(result);
    const std::string value = result.size() > type.size() ? result.substr(type.size() + 1) : "";
    if (fail == "\"\"") return type == "string" && value.empty();
    if (fail == "a null pointer") return type == "userdata" && (value == "null");
    if (type == "integer" || type == "float")
        return std::strtod(value.c_str(), nullptr) == std::strtod(fail.c_str(), nullptr);
    return false;
}

std::string joined(const std::vector<std::string>& values) {
    std::string text;
    for (const std::string& v : values)
        text += (text.empty() ? "" : ", ") + v;
    return text.empty() ? "nothing" : text;
}

// The script: calls each entry of the results table (the entries of the modules' tables that are
// not in it too) and writes "module.entry <tab> call <tab> ok|error <tab> results..." lines.
const char* kCallScript = R"lua(
local out = io.open(OUT_FILE, 'w')
local function shown(v)
  local t = type(v)
  if t == 'number' then
    if math.type(v) == 'integer' then return 'integer:' .. string.format('%d', v) end
    return 'float:' .. string.format('%.9g', v)
  elseif t == 'string' then
    return 'string:' .. v:sub(1, 40):gsub('[%c]', ' ')
  elseif t == 'userdata' then
    local s = tostring(v)
    return 'userdata:' .. ((s:find('(nil)', 1, true) or s:match(': 0x0+$')) and 'null' or 'set')
  end
  return t
end
local function record(qualified, call, f, ...)
  local args = table.pack(...)
  local r = table.pack(pcall(f, table.unpack(args, 1, args.n)))
  local line = {qualified, call}
  if not r[1] then
    line[3] = 'error'
    line[4] = tostring(r[2]):gsub('[%c]', ' ')
  else
    line[3] = 'ok'
    for i = 2, r.n do line[#line + 1] = shown(r[i]) end
  end
  out:write(table.concat(line, '\t'), '\n')
  out:flush()
end
local function failure_args(kinds)
  local a = {n = #kinds}
  for i = 1, #kinds do
    local k = kinds:sub(i, i)
    if k == 'i' or k == 'r' then a[i] = -1 elseif k == 'h' then a[i] = 4294967295
    elseif k == 'n' then a[i] = 0.0 elseif k == 's' then a[i] = '' end
  end
  return a
end
local documented = {}
for line in io.lines(RESULTS_FILE) do
  local module, entry, form, kinds = line:match('^([^#\t][^\t]*)\t([^\t]+)\t([^\t]+)\t([^\t]+)')
  if module then
    local qualified = 'kz_' .. module .. '.' .. entry
    documented[qualified] = true
    local f = _G['kz_' .. module] and _G['kz_' .. module][entry]
    if not f then
      out:write(qualified, '\tfail\tmissing\n')
    else
      local a = failure_args(kinds == '-' and '' or kinds)
      record(qualified, 'fail', f, table.unpack(a, 1, a.n))
    end
  end
end
for module, functions in pairs(_G) do
  if type(module) == 'string' and module:match('^kz_') and type(functions) == 'table' then
    for name in pairs(functions) do
      if not documented[module .. '.' .. name] then out:write(module, '.', name, '\tfail\tundocumented\n') end
    end
  end
end
GOOD_CALLS(record)
out:write('end\n')
out:close()
)lua";

// Entries called with good arguments: "good" calls answer results of the page's types, "made" calls
// an id that is not 0 too, "refused" calls (a real object, a bad index) the page's failure answers.
const char* kGoodCalls = R"lua(
function GOOD_CALLS(record)
  local mesh = kz_mesh.create_box(1, 1, 1, 1, 1, 1)
  record('kz_node.getptr', 'good', kz_node.getptr, mesh)
  record('kz_utils.renderer_getptr', 'good', kz_utils.renderer_getptr)
  record('kz_utils.get_demo_dir', 'good', kz_utils.get_demo_dir)
  record('kz_imgui.get_item_rect', 'good', kz_imgui.get_item_rect)
  record('kz_render_target.create_rb', 'made', kz_render_target.create_rb, 16, 16, 1, 0)
  record('kz_render_target.create_rb', 'made', kz_render_target.create_rb, 16, 16, 0, 0)
  record('kz_render_target.create_rb', 'made', kz_render_target.create_rb, 16, 16, 13, 0)
  local pool = kz_vertex_pool.create(4, 0)
  record('kz_vertex_pool.vertex_get_color', 'good', kz_vertex_pool.vertex_get_color, pool, 0)
  record('kz_vertex_pool.vertex_get_color', 'refused', kz_vertex_pool.vertex_get_color, pool, 4)
  record('kz_vertex_pool.vertex_get_position', 'refused', kz_vertex_pool.vertex_get_position, pool, 4)
  record('kz_texture.create_2d', 'good', kz_texture.create_2d, 4, 4, 1)
  record('kz_camera.create_persp', 'good', kz_camera.create_persp, 60, 1, 1, 100)
  record('kz_font.create_from_zip', 'refused', kz_font.create_from_zip, 'none.zip', 'none.ttf', 20, 256, 256, 32, 256)
  -- An id that names no database: SQLite's error code, as the pages' failure lines give it.
  record('kz_sqlite3.db_close', 'refused', kz_sqlite3.db_close, 987654)
  record('kz_sqlite3.db_exec', 'refused', kz_sqlite3.db_exec, 987654, 'SELECT 1')
  record('kz_sqlite3.db_prepare', 'refused', kz_sqlite3.db_prepare, 987654, 'SELECT 1')
  record('kz_sqlite3.db_finalize', 'refused', kz_sqlite3.db_finalize, 987654)
  record('kz_sqlite3.db_step', 'refused', kz_sqlite3.db_step, 987654)
end
)lua";

// Entries whose failure arguments are good ones: their results' types are checked, not their values.
// Makers (a name holding "create") make a default object from any arguments; these answer values too.
const char* const kGoodWithFailureArguments[] = {
    // Values computed from the arguments: digests of "", an all-bits colour, rotations of zeros (w 1),
    // alignment of the largest value, names of unknown codes.
    "kz_utils.md5",
    "kz_utils.sha1",
    "kz_utils.sha256",
    "kz_utils.sha256_v0",
    "kz_utils.sha512",
    "kz_utils.crc32",
    "kz_utils.unpack_rgba_u8",
    "kz_utils.math_quat_from_euler_angles",
    "kz_utils.math_quat_from_lookat",
    "kz_utils.math_quat_from_vectors_rotation",
    "kz_utils.trackball_get_orientation",
    "kz_utils.align_up",
    "kz_utils.align_down",
    "kz_utils.vendor_id_to_vendor_name",
    "kz_renderer.opengl_error_code_to_str",
    // "" names the database and the shared variable the sweep's makers made before them.
    "kz_sqlite3.db_open",
    "kz_sqlite3.db_open_v2",
    "kz_sqlite3.db_close",
    "kz_sqlite3.db_exec",
    "kz_sqlite3.db_finalize",
    "kz_sqlite3.db_prepare",
    "kz_sqlite3.db_step",
    "kz_utils.shared_variable_is_exist",
    // The OpenGL renderer runs these explicit-API operations for any arguments and answers 1.
    "kz_renderer.pipeline_state_build",
    "kz_renderer.vk_pipeline_state_build",
    "kz_renderer.vk_pipeline_state_build_v3",
    "kz_vk.pipeline_build",
    "kz_vk.pipeline_build_v2",
    "kz_vk.raytracing_tlas_update_instance_transform",
    "kz_vk.raytracing_tlas_update_instance_transform_v2",
    "kz_vk.raytracing_tlas_update_instance_transform_v3",
    "kz_vk.raytracing_tlas_update_instance_transform_v4",
    // The gizmo always answers a turned quaternion: a zero one comes back as the identity.
    "kz_imgui.imguizmoquat_gizmo3d_v2",
    "kz_imgui.imguizmoquat_gizmo3d_v3",
};

class ApiResults : public ::testing::Test {
protected:
    std::string play_calls_demo() {
        const std::string folder = dir.file("calls");
        EXPECT_EQ(0, mkdir(folder.c_str(), 0755));
        std::ofstream(folder + "/main.xml") << "<norrand><window name=\"main\" title=\"Calls\" width=\"64\" "
                                               "height=\"48\"/><script name=\"init\" run_mode=\"INIT\" "
                                               "filename=\"init.lua\"/></norrand>";
        std::ofstream(folder + "/init.lua")
            << "OUT_FILE = [[" << dir.file("answers.txt") << "]]\n"
            << "RESULTS_FILE = [[" << KESTRUN_API_DOCS_DIR << "/results.tsv]]\n"
            << kGoodCalls << kCallScript;
        const std::string pack =
            std::string(KESTRUN_PACK_PROGRAM) + " " + folder + " " + dir.file("calls.kslz");
        EXPECT_EQ(0, kstest::run_command(pack));
        // The desktop's file dialogs find no display backend and answer at once instead of waiting for
        // a user; the player's own window does not use it.
        setenv("GDK_BACKEND", "none", 1);
        // Thousands of calls: the limit runs from the last answer written, not from the start, so a
        // slow machine only makes the run longer.
        program.set_progress_file(dir.file("answers.txt"));
        const ProgramRun r = program.run({"/demofile=\"calls.kslz\"", "/benchmark_max_frames=3"});
        unsetenv("GDK_BACKEND");
        EXPECT_EQ(0, r.status) << r.err;
        return kstest::read_file(dir.file("_kestrun_log.txt"));
    }

    kstest::TempDir dir;
    kstest::PlayerProcess program{dir};
};

TEST_F(ApiResults, EveryEntryAnswersTheResultsAndFailureValuesOfItsPage) {
    const std::map<std::string, Documented> table = read_results_table();
    ASSERT_GE(table.size(), 2800u) << "docs/api/results.tsv is missing or short (run tools/gen-api-docs)";
    const std::string log = play_calls_demo();
    const std::string written = kstest::read_file(dir.file("answers.txt"));
    ASSERT_NE(std::string::npos, written.find("\nend\n"))
        << "the calls did not all run:\n"
        << written.substr(written.size() > 2000 ? written.size() - 2000 : 0) << "\n"
        << log;

    std::map<std::string, Answer> failed_calls;
    std::vector<std::pair<std::string, Answer>> good_calls, bad_good_calls;
    std::istringstream lines(written);
    std::string line;
    while (std::getline(lines, line)) {
        const std::vector<std::string> cols = split(line, '\t');
        if (cols.size() < 3) continue;
        const std::string& entry = cols[0];
        if (cols[2] == "missing" || cols[2] == "undocumented") {
            ADD_FAILURE() << entry << ": "
                          << (cols[2] == "missing" ? "on its page, but not in the module"
                                                   : "in the module, but not in docs/api/results.tsv");
            continue;
        }
        Answer a;
        a.raised = cols[2] == "error";
        if (a.raised)
            a.error = cols.size() > 3 ? cols[3] : "";
        else
            a.results.assign(cols.begin() + 3, cols.end());
        if (cols[1] == "fail") {
            failed_calls[entry] = a;
        } else if (cols[1] == "good" || cols[1] == "made") {
            good_calls.emplace_back(entry, a);
            if (cols[1] == "made") {
                EXPECT_TRUE(!a.results.empty() && a.results[0] != "integer:0")
                    << entry << " (good arguments) made nothing: " << joined(a.results);
            }
        } else {
            bad_good_calls.emplace_back(entry, a);
        }
    }

    // The page an entry's answers are compared with: an alias and a warned name answer as their row.
    auto page_of = [&](const std::string& qualified) -> const Documented* {
        auto it = table.find(qualified);
        for (int hops = 0; it != table.end() && hops < 4; ++hops) {
            const std::string& form = it->second.form;
            if (form.rfind("ALIAS:", 0) != 0 && form.rfind("WARN:", 0) != 0) return &it->second;
            it = table.find(qualified.substr(0, qualified.find('.') + 1) + form.substr(form.find(':') + 1));
        }
        return nullptr;
    };
    auto check_types = [&](const std::string& entry, const std::string& call, const Documented& page,
                           const Answer& a) {
        if (a.raised) {
            // The pages of the entries that check a table argument say they raise.
            if (page.form == "OWN:raises" && a.error.find("table expected") != std::string::npos) return;
            ADD_FAILURE() << entry << " (" << call << " arguments) raised a Lua error: " << a.error;
            return;
        }
        EXPECT_TRUE(types_match(a.results, page.types))
            << entry << " (" << call << " arguments): the page gives the results " << page.types
            << ", the entry returned " << joined(a.results);
    };

    size_t called = 0;
    for (const auto& [entry, documented] : table) {
        const auto answered = failed_calls.find(entry);
        if (answered == failed_calls.end()) {
            ADD_FAILURE() << entry << " was not called";
            continue;
        }
        ++called;
        const Documented* page = page_of(entry);
        if (!page) {
            ADD_FAILURE() << entry << " names no row of its module";
            continue;
        }
        check_types(entry, "failure", *page, answered->second);
        // A call whose every argument names nothing answers the page's failure values; so does every
        // call of a module whose plug-in is not there.
        const Answer& a = answered->second;
        const bool good_arguments =
            entry.find("create") != std::string::npos ||
            std::find(std::begin(kGoodWithFailureArguments), std::end(kGoodWithFailureArguments), entry) !=
                std::end(kGoodWithFailureArguments);
        if (page->form != "FN" || (page->args.empty() && !page->absent) || a.raised ||
            a.results.size() != page->fails.size() || good_arguments)
            continue;
        for (size_t k = 0; k < page->fails.size(); ++k)
            EXPECT_TRUE(is_failure_value(answered->second.results[k], page->fails[k]))
                << entry << " (failure arguments): result " << k + 1 << " is " << answered->second.results[k]
                << ", the page's failure answer " << page->fails[k];
    }
    EXPECT_EQ(table.size(), called);

    ASSERT_FALSE(good_calls.empty());
    for (const auto& [entry, a] : good_calls)
        if (const Documented* page = page_of(entry)) check_types(entry, "good", *page, a);
    for (const auto& [entry, a] : bad_good_calls) {
        const Documented* page = page_of(entry);
        if (!page) continue;
        check_types(entry, "refused", *page, a);
        if (a.results.size() != page->fails.size()) continue;
        for (size_t k = 0; k < page->fails.size(); ++k) {
            EXPECT_TRUE(is_failure_value(a.results[k], page->fails[k]))
                << entry << " (refused arguments): result " << k + 1 << " is " << a.results[k]
                << ", the page's failure answer " << page->fails[k];
        }
    }
}

} // namespace
