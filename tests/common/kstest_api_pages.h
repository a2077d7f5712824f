// The entries as their pages give them: docs/api/results.tsv, which tools/gen-api-docs writes with
// the pages, holds each entry's argument kinds, result types and failure answers. Needs
// KESTRUN_API_DOCS_DIR.
#pragma once

#include "kstest.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace kstest {

struct ApiPage {
    std::string form;  // FN, OWN, STOP, ALIAS:<entry>, WARN:<entry>
    std::string args;  // one letter per argument: i h r n s p t b -
    std::string types; // "t,t|t,...", other ways out after ";"; "-" for none
    std::vector<std::string> fails;
    bool absent = false; // the module's plug-in is not part of the system
    std::string row;     // the entry whose row runs under this name: itself, unless it is another name
};

using ApiPages = std::map<std::string, ApiPage>; // "module.entry"

// With `as_rows`, another name of a row (ALIAS, WARN) reads as that row.
inline ApiPages read_api_pages(bool as_rows = true) {
    ApiPages pages;
    std::istringstream lines(read_file(std::string(KESTRUN_API_DOCS_DIR) + "/results.tsv"));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> cols;
        std::istringstream in(line);
        for (std::string col; std::getline(in, col, '\t');)
            cols.push_back(col);
        if (cols.size() != 7) {
            ADD_FAILURE() << "docs/api/results.tsv: a line without its 7 columns: " << line;
            continue;
        }
        ApiPage p;
        p.form = cols[2];
        p.args = cols[3] == "-" ? "" : cols[3];
        p.types = cols[4];
        std::istringstream fails(cols[5] == "-" ? "" : cols[5]);
        for (std::string fail; std::getline(fails, fail, ',');)
            p.fails.push_back(fail);
        p.absent = cols[6] == "absent";
        p.row = cols[1];
        pages[cols[0] + "." + cols[1]] = p;
    }
    if (!as_rows) return pages;
    for (auto& [name, page] : pages) {
        const std::string module = name.substr(0, name.find('.') + 1);
        for (int hops = 0;
             hops < 4 && (page.form.rfind("ALIAS:", 0) == 0 || page.form.rfind("WARN:", 0) == 0); ++hops) {
            const auto row = pages.find(module + page.form.substr(page.form.find(':') + 1));
            if (row == pages.end()) break;
            page = row->second;
        }
    }
    return pages;
}

} // namespace kstest
