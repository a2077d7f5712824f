// Native file dialogs on GTK 3: open a file, save a file, pick a folder. Each call shows one modal
// dialog and returns when the user closes it. Calls from several threads are taken one at a time.
#pragma once

#include <string>
#include <vector>

namespace ksfd {

enum Result {
    RESULT_ERROR = 0,  // no display, or the dialog could not be shown (see get_error)
    RESULT_OKAY = 1,   // *out_path holds the chosen path; release it with free_path
    RESULT_CANCEL = 2, // closed without a choice
};

// filter_list: groups of extensions without dots, the groups separated by ';' and the extensions of
// a group by ',' ("png,jpg;pdf"); null or empty for none. default_path: the folder shown first, or
// null. An "all files" filter follows the given ones.
Result open_dialog(const char* filter_list, const char* default_path, char** out_path);
Result save_dialog(const char* filter_list, const char* default_path, char** out_path);
Result pick_folder(const char* default_path, char** out_path);
void free_path(char* path); // null is ignored

// Why the last call of this thread returned RESULT_ERROR.
const char* get_error();

// The groups of a filter list, empty extensions dropped, empty groups dropped.
std::vector<std::vector<std::string>> parse_filter_list(const char* filter_list);

} // namespace ksfd
