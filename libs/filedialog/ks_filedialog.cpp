/*
 * Shows a GTK file chooser, blocks until the user answers and hands back the chosen path as a heap
 * string. The open, save and folder calls differ in action, labels and filters, and share one
 * routine that takes the global lock, starts GTK if needed, runs the chooser and drains its
 * closing events. Failures leave a message for the calling thread, and a returned path belongs to
 * the caller until it goes to free_path.
 */
#include "ks_filedialog.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace ksfd {

namespace {

// GTK is not thread-safe: one dialog at a time, whichever thread asks.
std::mutex g_gtk_lock;
// Read and written only with g_gtk_lock held. It stays false after a failed start, so the next
// dialog tries again.
bool g_gtk_ready = false;

// Success and cancel do not clear it, so the text is meaningful only right after RESULT_ERROR on
// the same thread.
thread_local std::string t_error;

Result fail(const char* why) {
    t_error = why;
    return RESULT_ERROR;
}

bool ensure_gtk() {
    if (g_gtk_ready) return true;
    // The host program's number formats must not follow the user's locale behind its back.
    gtk_disable_setlocale();
    // Unlike gtk_init, this reports a missing display instead of ending the host program.
    g_gtk_ready = gtk_init_check(nullptr, nullptr) != FALSE;
    return g_gtk_ready;
}

// Lets GTK finish what closing the dialog started, so it disappears before the call returns.
void drain_events() {
    while (gtk_events_pending())
        gtk_main_iteration();
}

void add_filters(GtkFileChooser* chooser, const char* filter_list) {
    for (const std::vector<std::string>& group : parse_filter_list(filter_list)) {
        GtkFileFilter* filter = gtk_file_filter_new();
        std::string name;
        for (const std::string& ext : group) {
            if (!name.empty()) name += ", ";
            name += ext;
            gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
        }
        gtk_file_filter_set_name(filter, name.c_str());
        gtk_file_chooser_add_filter(chooser, filter);
    }
    GtkFileFilter* all = gtk_file_filter_new();
    gtk_file_filter_set_name(all, "All files");
    gtk_file_filter_add_pattern(all, "*");
    gtk_file_chooser_add_filter(chooser, all);
}

Result run_dialog(GtkFileChooserAction action, const char* title, const char* accept_label,
                  const char* filter_list, const char* default_path, char** out_path) {
    if (!out_path) return fail("no place for the result");
    *out_path = nullptr;
    // Held until return, so the event draining is covered as well.
    std::lock_guard<std::mutex> guard(g_gtk_lock);
    if (!ensure_gtk()) return fail("no display for a dialog");

    GtkWidget* dialog = gtk_file_chooser_dialog_new(title, nullptr, action, "_Cancel", GTK_RESPONSE_CANCEL,
                                                    accept_label, GTK_RESPONSE_ACCEPT, nullptr);
    if (!dialog) return fail("the dialog could not be created");
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    if (action != GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER) add_filters(chooser, filter_list);
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE) gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    if (default_path && *default_path) gtk_file_chooser_set_current_folder(chooser, default_path);

    Result result = RESULT_CANCEL;
    // Cancel and closing the window both leave RESULT_CANCEL and a null path.
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) {
        gchar* chosen = gtk_file_chooser_get_filename(chooser);
        if (chosen) {
            *out_path = strdup(chosen);
            // GLib's string goes back to GLib; the caller gets a strdup copy, which free_path can
            // release with free.
            g_free(chosen);
            result = *out_path ? RESULT_OKAY : fail("out of memory");
        }
    }
    gtk_widget_destroy(dialog);
    drain_events();
    return result;
}

} // namespace

// Commas separate extensions and semicolons separate groups: "png,jpg;pdf" gives {png, jpg} and
// {pdf}. Empty parts are dropped, but blanks are kept as part of an extension.
std::vector<std::vector<std::string>> parse_filter_list(const char* filter_list) {
    std::vector<std::vector<std::string>> groups;
    if (!filter_list) return groups;
    std::vector<std::string> group;
    std::string ext;
    // The terminator goes through the separator branch too, which stores the last extension and
    // group before the loop ends.
    for (const char* p = filter_list;; ++p) {
        if (*p == ',' || *p == ';' || *p == '\0') {
            if (!ext.empty()) group.push_back(ext);
            ext.clear();
            if (*p != ',') {
                if (!group.empty()) groups.push_back(group);
                group.clear();
            }
            if (*p == '\0') break;
        } else {
            ext += *p;
        }
    }
    return groups;
}

Result open_dialog(const char* filter_list, const char* default_path, char** out_path) {
    return run_dialog(GTK_FILE_CHOOSER_ACTION_OPEN, "Open File", "_Open", filter_list, default_path,
                      out_path);
}

Result save_dialog(const char* filter_list, const char* default_path, char** out_path) {
    return run_dialog(GTK_FILE_CHOOSER_ACTION_SAVE, "Save File", "_Save", filter_list, default_path,
                      out_path);
}

Result pick_folder(const char* default_path, char** out_path) {
    return run_dialog(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "Select Folder", "_Select", nullptr,
                      default_path, out_path);
}

void free_path(char* path) {
    free(path);
}

// The pointer holds until the next failure on this thread changes the string.
const char* get_error() {
    return t_error.c_str();
}

} // namespace ksfd
