// An argument that names a place (an element, an offset, a slot, a unit, a binding point, a layer, a
// coordinate) refuses a value outside 0..4294967295 instead of holding it to the nearest end: the call
// changes nothing, answers its failure values, and one line names the entry and the argument.
#include <gtest/gtest.h>

#include "api_harness.h"
#include "kstest_api_pages.h"

#include <string>
#include <vector>

namespace {

class PlaceArgumentsTest : public kstest::ApiTest {
protected:
    // The log's lines that refuse an argument for its range.
    std::vector<std::string> refusals() const { return log.lines_with(" lies outside "); }
};

// Each side of 0..4294967295, one past its end.
const char* const kOutside[] = {"-1", "4294967296"};

// A value of a page's argument kind that reads without a refusal.
std::string quiet_value(char kind) {
    switch (kind) {
    case 'n':
        return "0.0";
    case 's':
        return "''";
    case 't':
        return "{}";
    case 'b':
        return "false";
    case 'p':
    case '-':
        return "nil";
    default:
        return "0";
    }
}

// Whether a result is a page's failure answer ("a|b": either; "*": any value).
bool is_failure_value(const kstest::LuaValue& v, const std::string& fail) {
    const size_t bar = fail.find('|');
    if (bar != std::string::npos)
        return is_failure_value(v, fail.substr(0, bar)) || is_failure_value(v, fail.substr(bar + 1));
    if (fail == "*") return true;
    if (fail == "\"\"") return v.type == LUA_TSTRING && v.text.empty();
    if (fail == "a null pointer")
        return (v.type == LUA_TLIGHTUSERDATA || v.type == LUA_TUSERDATA) && v.pointer == nullptr;
    if (fail == "nil") return v.is_nil();
    return v.type == LUA_TNUMBER && v.number == std::stod(fail);
}

// Every entry whose page gives an argument refused outside 0..4294967295 (the rows' own kinds, so a
// new row is covered as it comes), called with that argument at -1 and at 4294967296 and the others
// at values that read quietly: no Lua error, the page's failure answers, and one line naming the
// entry and the argument with the value given.
TEST_F(PlaceArgumentsTest, EveryPlaceArgumentRefusesBothSidesOfItsRangeWithALine) {
    const kstest::ApiPages pages = kstest::read_api_pages();
    ASSERT_GE(pages.size(), 2800u) << "docs/api/results.tsv is missing or short (run tools/gen-api-docs)";
    // The place arguments that were held to the range's ends, by the entry: all must be on the pages.
    for (const char* entry : {"vertex_pool.vb_set_vertex_position", "gpu_buffer.sub_data_write_4f",
                              "gpu_buffer.sub_data_write_1ui", "renderer.light_set_diffuse",
                              "texture.reset_texture_unit", "render_target.array2d_set_draw_layer",
                              "gpu_program.get_vertex_attrib_name", "vk.descriptorset_add_raytracing_tlas"}) {
        const auto page = pages.find(entry);
        ASSERT_NE(pages.end(), page) << entry;
        EXPECT_NE(std::string::npos, page->second.args.find('r')) << entry << " does not refuse";
    }
    for (const auto& [name, page] : pages) {
        const std::string module = "kz_" + name.substr(0, name.find('.'));
        const std::string entry = name.substr(name.find('.') + 1);
        for (size_t k = 0; k < page.args.size(); ++k) {
            if (page.args[k] != 'r') continue;
            for (const char* outside : kOutside) {
                std::string args;
                for (size_t a = 0; a < page.args.size(); ++a)
                    args += (a ? ", " : "") + (a == k ? std::string(outside) : quiet_value(page.args[a]));
                const std::string call = module + "." + entry + "(" + args + ")";
                SCOPED_TRACE(call);
                log.clear();
                ASSERT_TRUE(run("return " + call)) << error;
                const std::vector<std::string> lines = refusals();
                ASSERT_EQ(1u, lines.size()) << log.text();
                const std::string said = ": argument " + std::to_string(k + 1) + " (" + outside + ")";
                const bool named = lines[0].find(module + "." + entry + said) != std::string::npos ||
                                   lines[0].find(module + "." + page.row + said) != std::string::npos;
                EXPECT_TRUE(named) << lines[0];
                if (page.form == "FN" && !page.absent) {
                    ASSERT_EQ(page.fails.size(), results.size());
                    for (size_t r = 0; r < results.size(); ++r)
                        EXPECT_TRUE(is_failure_value(results[r], page.fails[r])) << "result " << r + 1;
                }
            }
        }
    }
}

// A place refused changes nothing: what a setter wrote first at the range's near end (element 0,
// offset 0, slot 0) reads back as it was.
struct Untouched {
    const char* what;
    const char* setup;   // makes the thing and writes `first` at place 0
    const char* first;   // the values written
    const char* call;    // PLACE stands for the refused value
    const char* readout; // the values at place 0
};

const Untouched kUntouched[] = {
    {"a pool's vertex", "V = kz_vertex_pool.create(4) kz_vertex_pool.vertex_set_position(V, 0, 1, 2, 3, 1)",
     "1, 2, 3, 1", "kz_vertex_pool.vertex_set_position(V, PLACE, 9, 9, 9, 1)",
     "kz_vertex_pool.vertex_get_position(V, 0)"},
    {"a mapped pool's vertex",
     "V = kz_vertex_pool.create(4) kz_vertex_pool.vb_map(V) kz_vertex_pool.vb_set_vertex_position(V, 0, 1, "
     "2, 3, 4)",
     "1, 2, 3, 4", "kz_vertex_pool.vb_set_vertex_position(V, PLACE, 9, 9, 9, 9)",
     "kz_vertex_pool.vb_get_vertex_position(V, 0)"},
    {"a mapped pool's colour through its handle",
     "V = kz_vertex_pool.create(4) kz_vertex_pool.vb_map(V) H = kz_node.getptr(V) "
     "kz_vertex_pool.vb_set_vertex_color_ptr(H, 0, 0.25, 0.5, 0.75, 1)",
     "0.25, 0.5, 0.75, 1", "kz_vertex_pool.vb_set_vertex_color_ptr(H, PLACE, 9, 9, 9, 9)",
     "kz_vertex_pool.vb_get_vertex_color_ptr(H, 0)"},
    {"a buffer's floats",
     "B = kz_gpu_buffer.create('STORAGE', 'GL_DYNAMIC_DRAW', 64, '') kz_gpu_buffer.sub_data_write_4f(B, 0, "
     "1, 2, 3, 4)",
     "1, 2, 3, 4", "kz_gpu_buffer.sub_data_write_4f(B, PLACE, 9, 9, 9, 9)",
     "kz_gpu_buffer.sub_data_read_4f(B, 0)"},
    {"a buffer's unsigned",
     "B = kz_gpu_buffer.create('STORAGE', 'GL_DYNAMIC_DRAW', 64, '') kz_gpu_buffer.sub_data_write_1ui(B, 0, "
     "7)",
     "7", "kz_gpu_buffer.sub_data_write_1ui(B, PLACE, 9)", "kz_gpu_buffer.sub_data_read_1ui(B, 0)"},
    {"a face's vertices",
     "M = kz_mesh.create_box(1, 1, 1, 1, 1, 1) kz_mesh.set_face_vertex_indices(M, 0, 2, 1, 0)", "2, 1, 0",
     "kz_mesh.set_face_vertex_indices(M, 0, PLACE, 0, 1)", "kz_mesh.get_face_vertex_indices(M, 0)"},
    {"a program's attribute slot",
     "P = kz_gpu_program.create([[#version 130\nvoid main() { gl_Position = vec4(0.0); }]], "
     "[[#version 130\nvoid main() { gl_FragColor = vec4(1.0); }]]) "
     "kz_gpu_program.set_vertex_attrib_name(P, 0, 'first')",
     "'first'", "kz_gpu_program.set_vertex_attrib_name(P, PLACE, 'moved')",
     "kz_gpu_program.get_vertex_attrib_name(P, 0)"},
};

// "same" when the readout gives exactly the values written first, else what differs.
std::string same_as_first(const Untouched& u) {
    return std::string("local want, got = table.pack(") + u.first + "), table.pack(" + u.readout + ")\n" +
           "if want.n ~= got.n then return 'got ' .. got.n .. ' values' end\n"
           "for i = 1, want.n do\n"
           "  if want[i] ~= got[i] then return 'value ' .. i .. ' is ' .. tostring(got[i]) end\n"
           "end\n"
           "return 'same'";
}

TEST_F(PlaceArgumentsTest, ARefusedPlaceLeavesTheNearEndAsItWas) {
    for (const Untouched& u : kUntouched) {
        for (const char* outside : kOutside) {
            std::string call = u.call;
            call.replace(call.find("PLACE"), 5, outside);
            SCOPED_TRACE(std::string(u.what) + ": " + call);
            ASSERT_TRUE(run(u.setup)) << error;
            ASSERT_EQ("same", text_of(same_as_first(u)));
            log.clear();
            ASSERT_TRUE(run(call)) << error;
            EXPECT_EQ(1u, refusals().size()) << log.text();
            EXPECT_EQ("same", text_of(same_as_first(u)));
        }
    }
}

} // namespace
