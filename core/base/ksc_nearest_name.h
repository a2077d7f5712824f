// The known name closest to a mistyped one, for messages that say "did you mean ...?".
#pragma once

#include <string>
#include <vector>

namespace ksc {

// Edits (insert, delete, replace, case ignored) between two names.
size_t name_distance(const std::string& a, const std::string& b);

// The known name nearest to `given`, when it is near enough to be a slip of the keys (at most a
// third of its letters, two at least); empty otherwise, and for a name that is known.
std::string nearest_name(const std::string& given, const std::vector<std::string>& known);

} // namespace ksc
