/*
 * Measures how many edits separate two names and picks the known name with the fewest, provided it
 * stays within a limit that grows with the given name's length.
 */
#include "base/ksc_nearest_name.h"

#include <algorithm>
#include <cctype>

namespace ksc {

size_t name_distance(const std::string& a, const std::string& b) {
    // One row of the edit table is enough: row[j] still holds the value for the previous letter of
    // a until overwritten, and diagonal saves the one before it.
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const bool same = tolower(static_cast<unsigned char>(a[i - 1])) ==
                              tolower(static_cast<unsigned char>(b[j - 1]));
            const size_t next = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = row[j];
            row[j] = next;
        }
    }
    return row[b.size()];
}

std::string nearest_name(const std::string& given, const std::vector<std::string>& known) {
    const size_t allowed = std::max<size_t>(2, given.size() / 3);
    std::string best;
    // Starting one above the limit lets the strict comparison enforce it; on a tie the earlier
    // name stays.
    size_t best_distance = allowed + 1;
    for (const std::string& name : known) {
        if (name == given) return std::string();
        const size_t d = name_distance(given, name);
        if (d < best_distance) {
            best_distance = d;
            best = name;
        }
    }
    return best;
}

} // namespace ksc
