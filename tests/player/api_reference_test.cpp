// The script authors' reference (docs/api, made by tools/gen-api-docs) against the modules a running
// player has: a demo's INIT script writes every function of every kz_* table and has the module
// listing traced to the log, and each page must name exactly those functions, split at the listing's
// stop as the listing is.
#include "kstest.h"
#include "kstest_command.h"
#include "player_process.h"

#include "base/ksc_keyboard.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kstest::ProgramRun;

// A module's page: its entries before the listing's stop and after it, in page order.
struct Page {
    bool found = false;
    bool not_listed = false; // the page says the module is not in the listing
    std::vector<std::string> listed;
    std::vector<std::string> hidden;
};

Page read_page(const std::string& module) {
    Page page;
    const std::string text = kstest::read_file(std::string(KESTRUN_API_DOCS_DIR) + "/" + module + ".md");
    if (text.empty()) return page;
    page.found = true;
    page.not_listed = text.find("Not in the listing") != std::string::npos;
    std::istringstream lines(text);
    std::string line;
    std::vector<std::string>* section = nullptr;
    while (std::getline(lines, line)) {
        if (line == "## Entries")
            section = &page.listed;
        else if (line == "## Hidden entries")
            section = &page.hidden;
        else if (line.rfind("## ", 0) == 0)
            section = nullptr;
        else if (section && line.rfind("### ", 0) == 0)
            section->push_back(line.substr(4));
    }
    return page;
}

// "kz_module.function" lines between two markers of a text, in order, by module.
std::map<std::string, std::vector<std::string>>
qualified_names(const std::string& text, const std::string& begin, const std::string& end) {
    std::map<std::string, std::vector<std::string>> names;
    const size_t from = text.find(begin);
    const size_t to = text.find(end, from == std::string::npos ? 0 : from);
    if (from == std::string::npos || to == std::string::npos) return names;
    std::istringstream lines(text.substr(from + begin.size(), to - from - begin.size()));
    std::string line;
    while (std::getline(lines, line)) {
        // The name ends the line; a log line may carry a prefix before it.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        const size_t at = line.rfind("kz_");
        if (at == std::string::npos || (at > 0 && line[at - 1] != ' ' && line[at - 1] != '\t')) continue;
        const std::string qualified = line.substr(at);
        const size_t dot = qualified.find('.');
        if (dot == std::string::npos) continue;
        names[qualified.substr(0, dot)].push_back(qualified.substr(dot + 1));
    }
    return names;
}

class ApiReference : public ::testing::Test {
protected:
    // Plays a demo whose INIT script writes the functions of every kz_* table to functions.txt and
    // traces the listing between two markers; answers the log.
    std::string play_listing_demo() {
        const std::string folder = dir.file("listing");
        EXPECT_EQ(0, mkdir(folder.c_str(), 0755));
        std::ofstream(folder + "/main.xml")
            << "<norrand><window name=\"main\" title=\"Listing\" width=\"64\" "
               "height=\"48\"/><script name=\"init\" run_mode=\"INIT\" "
               "filename=\"init.lua\"/></norrand>";
        std::ofstream(folder + "/init.lua")
            << "local out = io.open([[" << dir.file("functions.txt") << "]], 'w')\n"
            << "for module, functions in pairs(_G) do\n"
               "  if type(module) == 'string' and module:match('^kz_') and type(functions) == 'table' then\n"
               "    for name in pairs(functions) do out:write(module, '.', name, '\\n') end\n"
               "  end\n"
               "end\n"
               "out:write('end\\n')\n"
               "out:close()\n"
               "print('API listing begins')\n"
               "kz_utils.dump_all_funcs(0)\n"
               "print('API listing ends')\n";
        const std::string pack =
            std::string(KESTRUN_PACK_PROGRAM) + " " + folder + " " + dir.file("listing.kslz");
        EXPECT_EQ(0, kstest::run_command(pack));
        const ProgramRun r = program.run({"/demofile=\"listing.kslz\"", "/benchmark_max_frames=3"});
        EXPECT_EQ(0, r.status) << r.err;
        return kstest::read_file(dir.file("_kestrun_log.txt"));
    }

    kstest::TempDir dir;
    kstest::PlayerProcess program{dir};
};

TEST_F(ApiReference, EveryFunctionOfEveryModuleHasItsEntryAndTheListingSplitsThePagesAsTheyDo) {
    const std::string log = play_listing_demo();
    const std::string written = kstest::read_file(dir.file("functions.txt"));
    ASSERT_NE(std::string::npos, written.find("end\n")) << "the INIT script did not run:\n" << log;
    const auto functions = qualified_names("\n" + written, "\n", "\nend\n");
    const auto listing = qualified_names(log, "API listing begins", "API listing ends");
    ASSERT_GE(functions.size(), 40u) << written;
    ASSERT_FALSE(listing.empty()) << log;

    size_t entries = 0;
    for (const auto& [module, names] : functions) {
        SCOPED_TRACE(module);
        const Page page = read_page(module);
        if (!page.found) {
            ADD_FAILURE() << "no page docs/api/" << module << ".md (run tools/gen-api-docs)";
            continue;
        }
        const std::set<std::string> in_table(names.begin(), names.end());
        std::set<std::string> on_page(page.listed.begin(), page.listed.end());
        on_page.insert(page.hidden.begin(), page.hidden.end());
        for (const std::string& name : in_table)
            EXPECT_TRUE(on_page.count(name))
                << module << "." << name << " has no entry (run tools/gen-api-docs)";
        for (const std::string& name : on_page)
            EXPECT_TRUE(in_table.count(name)) << "the page's entry " << name << " names no function";
        entries += in_table.size();

        // The listing names the entries before the stop, in their order; the rest are hidden.
        const auto listed = listing.find(module);
        if (page.not_listed) {
            EXPECT_TRUE(listed == listing.end()) << "listed, though its page says it is not";
            continue;
        }
        if (listed == listing.end()) {
            ADD_FAILURE() << "not in the listing, though its page says it is";
            continue;
        }
        const std::vector<std::string>& in_listing = listed->second;
        const size_t common = std::min(in_listing.size(), page.listed.size());
        size_t first = 0;
        while (first < common && in_listing[first] == page.listed[first])
            ++first;
        EXPECT_TRUE(first == in_listing.size() && first == page.listed.size())
            << "the listing and the page part at position " << first << ": listed "
            << (first < in_listing.size() ? in_listing[first] : "(end)") << ", on the page "
            << (first < page.listed.size() ? page.listed[first] : "(end)");
        const std::set<std::string> listed_names(listed->second.begin(), listed->second.end());
        for (const std::string& name : page.hidden)
            EXPECT_TRUE(!listed_names.count(name) || name == "_stop_dump_" ||
                        std::count(page.listed.begin(), page.listed.end(), name))
                << name << " is hidden on the page but listed";
    }
    EXPECT_GE(entries, 2800u);

    // Every page is a module's, and the index names every page.
    const std::string index = kstest::read_file(std::string(KESTRUN_API_DOCS_DIR) + "/README.md");
    for (const auto& [module, names] : listing)
        EXPECT_TRUE(functions.count(module)) << module << " is listed but has no table";
    for (const auto& [module, names] : functions)
        EXPECT_NE(std::string::npos, index.find("](" + module + ".md)")) << module << " is not in the index";
    for (size_t at = index.find("](kz_"); at != std::string::npos; at = index.find("](kz_", at + 1)) {
        const size_t end = index.find(".md)", at);
        ASSERT_NE(std::string::npos, end);
        const std::string module = index.substr(at + 2, end - at - 2);
        EXPECT_TRUE(functions.count(module)) << "the index names " << module << ", which no table is";
    }
}

// The page of the engine key codes against the keyboard the engine windows are built with: every code
// the keyboard maps is listed with the X key symbol it reads, each listed code reads its key down
// (and the symbol does, for the raw read), nothing else is listed, and the keyboard entries' pages
// and the guide's input section lead to the page.
TEST(KeyCodesPage, ListsEveryCodeTheKeyboardReadsWithItsKeyAndSymbol) {
    const std::string page = kstest::read_file(std::string(KESTRUN_API_DOCS_DIR) + "/key_codes.md");
    ASSERT_FALSE(page.empty()) << "no docs/api/key_codes.md (run tools/gen-api-docs)";
    std::map<unsigned, unsigned> listed; // code -> symbol
    std::istringstream lines(page);
    std::string line;
    while (std::getline(lines, line)) {
        unsigned code = 0, symbol = 0, decimal = 0;
        char name[64] = {0};
        if (sscanf(line.c_str(), "| %u | %63[^|]| 0x%x (%u) |", &code, name, &symbol, &decimal) != 4)
            continue;
        EXPECT_EQ(symbol, decimal) << line;
        EXPECT_NE(' ', name[0]) << line;
        EXPECT_TRUE(listed.emplace(code, symbol).second) << "listed twice: " << line;
    }
    ksc::Keyboard keyboard;
    keyboard.init();
    std::map<unsigned, unsigned> mapped;
    for (unsigned code = 0; code < 1024; ++code)
        if (const int symbol = keyboard.convert_kc_to_vk(code)) mapped.emplace(code, unsigned(symbol));
    EXPECT_EQ(mapped, listed);
    // The codes the guide and the entries' pages quote.
    const std::pair<unsigned, unsigned> quoted[] = {
        {203, 0xFF51}, {205, 0xFF53}, {200, 0xFF52}, {208, 0xFF54}, {30, 'A'},
        {17, 'W'},     {31, 'S'},     {32, 'D'},     {57, ' '},     {1, 0xFF1B}};
    for (const auto& [code, symbol] : quoted) {
        const auto found = listed.find(code);
        EXPECT_TRUE(found != listed.end() && found->second == symbol) << code;
    }
    for (const auto& [code, symbol] : listed) {
        SCOPED_TRACE(code);
        keyboard.clear_key_buffer();
        keyboard.set_virtual_key_state(int(symbol), 1);
        keyboard.frame_begin();
        EXPECT_TRUE(keyboard.is_key_down(code));
        EXPECT_TRUE(keyboard.is_key_down_raw(symbol));
        keyboard.set_virtual_key_state(int(symbol), 0);
        keyboard.frame_begin();
        EXPECT_FALSE(keyboard.is_key_down(code));
    }
    EXPECT_NE(std::string::npos,
              page.find("`kz_window.keyboard_is_key_down_raw(window_id, symbol)` takes the "
                        "key's X key symbol"));
    for (const char* module : {"kz_input", "kz_window", "kz_utils"}) {
        const std::string text = kstest::read_file(std::string(KESTRUN_API_DOCS_DIR) + "/" + module + ".md");
        EXPECT_NE(std::string::npos, text.find("[the key codes](key_codes.md)")) << module;
    }
    const std::string guide = kstest::read_file(std::string(KESTRUN_API_DOCS_DIR) + "/../guide.md");
    const size_t input = guide.find("\nInput: ");
    ASSERT_NE(std::string::npos, input);
    EXPECT_NE(std::string::npos, guide.find("](api/key_codes.md)", input));
}

} // namespace
