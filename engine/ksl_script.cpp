/*
 * Holds one script's source, error message, pending edit and run flags for the threads that share
 * it. New source enters through replace_source, whether it comes from a setter, another script or
 * a file. An outside edit takes a separate path: offer_edit parks it with its ticket until it is
 * taken, passed to another script or dropped. Source, error message and offer have a mutex each,
 * and no method here holds two of them at once, which rules out lock-order deadlocks among them.
 */
#include "ksl_script.h"

#include "ksl_live_edit.h"
#include "ksl_utils.h"

#include "base/ksc_utils_file.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

namespace ksl {

struct Script::ScriptData {
    SCRIPT_RUN_MODE run_mode = SCRIPT_RUN_MODE_ZOMBIE;
    SCRIPT_LANGUAGE language = SCRIPT_LANGUAGE_LUA;
    char* name = nullptr;
    char* filename = nullptr;
    char* zip_filename = nullptr;
    bool absolute_path = false;
    std::string window3d_name;
    // Guards `source` and `source_len`.
    mutable std::mutex source_lock;
    char* source = nullptr;
    int source_len = 0;
    // Set by whichever thread starts the script (a window or a script thread starting another).
    std::atomic<void*> lua_state{nullptr};
    // Kept and handed back only: cleanup releases neither this nor lua_state.
    void* override_state = nullptr;
    bool own_state = false;
    bool compiled = false;
    int error_count = 0;
    bool errors = false;
    // Guards `error_msg`.
    mutable std::mutex error_lock;
    char* error_msg = nullptr;
    bool update_from_file = false;
    float update_delay = 0.2f;
    float current_time = 0.0f;
    float last_update_time = 0.0f;
    bool frame_update = false;
    // The file's text as read_edited_file last saw it.
    std::string file_text;
    // Guards the offered edit.
    mutable std::mutex offer_lock;
    // A flag of its own, since an offer may come without a ticket and its text may be empty.
    bool offered = false;
    std::string offered_text;
    LiveEditTicketPtr offered_ticket;
};

namespace {

// A zero-filled copy with `spare` NUL bytes after the text.
char* copy_text(const char* text, size_t length, size_t spare) {
    // The trailing () zero-fills, so the spare bytes end the text; memcpy goes by length, so NUL
    // bytes inside it survive.
    char* copy = new char[length + spare]();
    memcpy(copy, text, length);
    return copy;
}

// Replaces an owned text; null and empty texts change nothing.
void replace_text(char*& field, const char* text) {
    if (!text || !*text) return;
    // Freed before the copy is made, so text must not point into the field being replaced.
    delete[] field;
    field = copy_text(text, strlen(text), 1);
}

void free_text(char*& field) {
    delete[] field;
    field = nullptr;
}

} // namespace

Script::Script() : _data(new ScriptData) {
    init();
}

Script::~Script() {
    // By now any derived part is gone, so this runs Script::cleanup even where a derived class
    // overrides it. The texts are null after an earlier cleanup, which makes a second run
    // harmless.
    cleanup();
    delete _data;
}

int Script::init() {
    return 1;
}

int Script::cleanup() {
    // Comes first so that an asker still waiting gets its answer before the record goes.
    drop_offered_edit("the script was removed before it ran");
    {
        std::lock_guard<std::mutex> guard(_data->source_lock);
        free_text(_data->source);
        _data->source_len = 0;
    }
    free_text(_data->filename);
    free_text(_data->zip_filename);
    free_text(_data->name);
    std::lock_guard<std::mutex> guard(_data->error_lock);
    free_text(_data->error_msg);
    return 1;
}

void Script::set_name(const char* name) {
    replace_text(_data->name, name);
}
const char* Script::get_name() const {
    return _data->name;
}
void Script::set_filename(const char* name) {
    replace_text(_data->filename, name);
}
const char* Script::get_filename() const {
    return _data->filename;
}
void Script::set_zip_filename(const char* name) {
    replace_text(_data->zip_filename, name);
}
const char* Script::get_zip_filename() const {
    return _data->zip_filename;
}

// Puts `text` of `length` bytes in place of the source, under the lock, and frees the old one.
void Script::replace_source(char* text, size_t length) {
    char* old = nullptr;
    {
        std::lock_guard<std::mutex> guard(_data->source_lock);
        old = _data->source;
        _data->source = text;
        _data->source_len = static_cast<int>(length);
    }
    // copy_source_code reads under the lock, so once the pointers are swapped it can no longer be
    // using the old buffer, and freeing that need not hold it up.
    delete[] old;
}

void Script::set_source_code(const char* text) {
    if (!text || !*text) return;
    const size_t length = strlen(text);
    // Two spare NUL bytes: script hosts may read one past the text.
    replace_source(copy_text(text, length, 2), length);
}

void Script::set_source_code(const std::string& text) {
    if (text.empty()) return;
    replace_source(copy_text(text.data(), text.size(), 2), text.size());
}

const char* Script::get_source_code() const {
    return _data->source;
}
int Script::get_source_code_len() const {
    return _data->source_len;
}

std::string Script::copy_source_code() const {
    std::lock_guard<std::mutex> guard(_data->source_lock);
    return _data->source && _data->source_len > 0
               ? std::string(_data->source, static_cast<size_t>(_data->source_len))
               : std::string();
}

void Script::set_window3d_name(const char* name) {
    if (name) _data->window3d_name = name;
}

const char* Script::get_window3d_name() const {
    return _data->window3d_name.c_str();
}
void Script::set_run_mode(SCRIPT_RUN_MODE mode) {
    _data->run_mode = mode;
}
SCRIPT_RUN_MODE Script::get_run_mode() const {
    return _data->run_mode;
}
void Script::set_language(SCRIPT_LANGUAGE language) {
    _data->language = language;
}
SCRIPT_LANGUAGE Script::get_language() const {
    return _data->language;
}
void Script::set_errors_state(bool state) {
    _data->errors = state;
}
bool Script::get_errors_state() const {
    return _data->errors;
}

void Script::set_error_msg(const char* text) {
    // Copied before locking, so readers wait only for the pointer swap.
    char* copy = text && *text ? copy_text(text, strlen(text), 1) : nullptr;
    char* old = nullptr;
    {
        std::lock_guard<std::mutex> guard(_data->error_lock);
        old = _data->error_msg;
        _data->error_msg = copy;
    }
    delete[] old;
}

const char* Script::get_error_msg() const {
    return _data->error_msg;
}

std::string Script::copy_error_msg() const {
    std::lock_guard<std::mutex> guard(_data->error_lock);
    return _data->error_msg ? std::string(_data->error_msg) : std::string();
}

bool Script::has_error_msg() const {
    std::lock_guard<std::mutex> guard(_data->error_lock);
    // set_error_msg stores null for an empty text, so a non-null pointer means there is something
    // to show.
    return _data->error_msg != nullptr;
}
void Script::set_error_count(int count) {
    _data->error_count = count;
}
int Script::get_error_count() const {
    return _data->error_count;
}
void Script::set_compiled(bool state) {
    _data->compiled = state;
}
bool Script::is_compiled() const {
    return _data->compiled;
}
void Script::set_absolute_path_state(bool state) {
    _data->absolute_path = state;
}
bool Script::get_absolute_path_state() const {
    return _data->absolute_path;
}
void Script::set_own_state(bool state) {
    _data->own_state = state;
}
bool Script::get_own_state() const {
    return _data->own_state;
}
void Script::set_lua_state(void* state) {
    _data->lua_state = state;
}
void* Script::get_lua_state() const {
    return _data->lua_state;
}
void Script::set_override_state(void* state) {
    _data->override_state = state;
}
void* Script::get_override_state() const {
    return _data->override_state;
}
void Script::set_update_from_file_state(bool state) {
    _data->update_from_file = state;
}
bool Script::get_update_from_file_state() const {
    return _data->update_from_file;
}
void Script::set_update_delay(float seconds) {
    _data->update_delay = seconds;
}
float Script::get_update_delay() const {
    return _data->update_delay;
}

void Script::update_time(float t) {
    _data->current_time = t;
    _data->frame_update = false;
    // The flag holds for one call only. With the default delay of 0.2, t = 0.1 is not due, 0.25 is
    // and becomes the new base, 0.4 is not (0.15 passed) and 0.5 is. A clock that steps back gives
    // a negative difference, so nothing is due until t passes the old base by the delay.
    if (t - _data->last_update_time > _data->update_delay) {
        _data->last_update_time = t;
        _data->frame_update = true;
    }
}

bool Script::get_frame_update_state() const {
    return _data->frame_update;
}

int Script::update(const Script* other) {
    if (!other || other == this) return 0;
    // The copy is taken under the other script's lock, which is released before replace_source
    // takes this one's, so two scripts updating from each other cannot deadlock.
    const std::string text = other->copy_source_code();
    if (text.empty()) return 0;
    replace_source(copy_text(text.data(), text.size(), 2), text.size());
    _data->compiled = false;
    _data->errors = false;
    // A new text's first error is told, whatever the old text's errors were.
    _data->error_count = 0;
    return 1;
}

void Script::offer_edit(const std::string& text, LiveEditTicketPtr ticket) {
    LiveEditTicketPtr replaced;
    {
        std::lock_guard<std::mutex> guard(_data->offer_lock);
        // The older ticket is moved out here and answered below once the lock is free, so its
        // answer does not run under offer_lock.
        replaced = std::move(_data->offered_ticket);
        _data->offered = true;
        _data->offered_text = text;
        _data->offered_ticket = std::move(ticket);
    }
    if (replaced) replaced->answer(false, "a newer update replaced it before the script ran");
}

bool Script::has_offered_edit() const {
    std::lock_guard<std::mutex> guard(_data->offer_lock);
    return _data->offered;
}

bool Script::pass_offered_edit(Script* to) {
    if (!to || to == this) return false;
    std::string text;
    LiveEditTicketPtr ticket;
    {
        std::lock_guard<std::mutex> guard(_data->offer_lock);
        if (!_data->offered) return false;
        _data->offered = false;
        text = std::move(_data->offered_text);
        _data->offered_text.clear();
        ticket = std::move(_data->offered_ticket);
        _data->offered_ticket.reset();
    }
    // Offered only after this script's lock is released, so for a moment neither script reports
    // the edit. An older offer on `to` is answered no by offer_edit.
    to->offer_edit(text, std::move(ticket));
    return true;
}

void Script::drop_offered_edit(const char* why) {
    LiveEditTicketPtr dropped;
    {
        std::lock_guard<std::mutex> guard(_data->offer_lock);
        dropped = std::move(_data->offered_ticket);
        _data->offered_ticket.reset();
        _data->offered = false;
        _data->offered_text.clear();
    }
    if (dropped) dropped->answer(false, why ? why : "");
}

bool Script::take_offered_edit(std::string* text, LiveEditTicketPtr* ticket) {
    if (!text || !ticket) return false;
    std::lock_guard<std::mutex> guard(_data->offer_lock);
    if (!_data->offered) return false;
    _data->offered = false;
    *text = std::move(_data->offered_text);
    _data->offered_text.clear();
    *ticket = std::move(_data->offered_ticket);
    _data->offered_ticket.reset();
    // Without a ticket nobody waits, so the text counts as taken. Otherwise take() decides; on
    // false both outputs have been written and the offer is already cleared, so the caller must
    // ignore them.
    return !*ticket || (*ticket)->take();
}

int Script::update_from_file(const char* path) {
    if (!path) path = _data->filename;
    if (!path) return 0;
    unsigned size = 0;
    unsigned char* bytes = ksc::utils::file_content_read_capped(path, Utils::MAX_TEXT_FILE_SIZE, &size, true);
    if (!bytes) return 0;
    // The text moves to a new[] block because replace_source owns it from then on and it is later
    // freed with delete[], while bytes goes back through its own free function.
    char* text = new char[size_t(size) + 1];
    memcpy(text, bytes, size_t(size) + 1);
    ksc::utils::file_content_free(bytes);
    cleanup_crlf(text, size);
    // An edited file's first error is told; the unchanged file's errors stay counted.
    if (copy_source_code() != std::string(text, size)) _data->error_count = 0;
    // Unlike update, this leaves the compiled flag and errors state as they were.
    replace_source(text, size);
    return 1;
}

bool Script::read_edited_file(std::string* text) {
    if (!text || !_data->filename) return false;
    unsigned size = 0;
    unsigned char* bytes = read_watched_file(_data->filename, &size);
    if (!bytes) return false;
    std::string read;
    if (size > 0) {
        cleanup_crlf(reinterpret_cast<char*>(bytes), size);
        read.assign(reinterpret_cast<const char*>(bytes), size);
    }
    ksc::utils::file_content_free(bytes);
    // The comparison is with the last file text seen, not the running source, and both have had
    // their carriage returns cleaned. file_text starts empty, so the first readable file with text
    // counts as edited.
    if (read.empty() || read == _data->file_text) return false;
    // Recorded before the caller has checked the text, so a version it rejects is not returned
    // again until the file changes.
    _data->file_text = read;
    *text = std::move(read);
    return true;
}

void Script::cleanup_crlf(char* text) {
    if (text) cleanup_crlf(text, strlen(text));
}

void Script::cleanup_crlf(char* text, size_t length) {
    if (!text) return;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] != '\r') continue;
        // The bytes a, backslash, CR, LF become a, space, backslash, LF. With two CRs in a row,
        // the second finds the moved backslash just before it and carries it on, so it still ends
        // up next to the LF. The length does not change, so callers keep their size.
        if (i > 0 && text[i - 1] == '\\') {
            text[i - 1] = ' ';
            text[i] = '\\';
        } else {
            text[i] = ' ';
        }
    }
}

} // namespace ksl
