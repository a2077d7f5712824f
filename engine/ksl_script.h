// Script kinds shared by the scene nodes, the script hosts and the engine core, and the script
// record that a script node owns.
#pragma once

#include "ksl_live_edit.h"

#include <cstddef>
#include <string>

namespace ksl {

// When a script runs. No mode has the value 6.
enum SCRIPT_RUN_MODE : int {
    SCRIPT_RUN_MODE_ZOMBIE = 1, // only when asked
    SCRIPT_RUN_MODE_INIT = 2,
    SCRIPT_RUN_MODE_FRAME = 3,
    SCRIPT_RUN_MODE_FRAME2 = 4,
    SCRIPT_RUN_MODE_SIZE = 5,
    SCRIPT_RUN_MODE_TERMINATE = 7,
    SCRIPT_RUN_MODE_DRAG_N_DROP = 8,
    SCRIPT_RUN_MODE_TIMER = 9,
};

enum SCRIPT_LANGUAGE : int {
    SCRIPT_LANGUAGE_LUA = 1,
    SCRIPT_LANGUAGE_PYTHON_2 = 2,
    SCRIPT_LANGUAGE_PYTHON_3 = 3,
    SCRIPT_LANGUAGE_WREN = 4,
};

// One script: its source and where it came from, the state it runs in and its live-coding timing.
class Script {
public:
    Script();
    virtual ~Script();
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;

    virtual int init();
    // Frees the source and every owned text.
    virtual int cleanup();

    // Text setters ignore null and empty texts and keep a zero-filled copy.
    void set_name(const char* name);
    const char* get_name() const;
    void set_filename(const char* name);
    const char* get_filename() const;
    void set_zip_filename(const char* name);
    const char* get_zip_filename() const;
    // The source is read and replaced under the script's lock: a render thread replaces it while
    // other threads (the command server, script threads, other windows) read it.
    // The buffer keeps two NUL bytes after the text.
    void set_source_code(const char* text);
    // The whole text, NUL bytes included; an empty text is ignored.
    void set_source_code(const std::string& text);
    // The text in place: only where no other thread can replace it meanwhile (while the scene
    // loads, or on a record of one thread's own); elsewhere copy_source_code.
    const char* get_source_code() const;
    int get_source_code_len() const;
    // A copy of the whole source as it stands.
    std::string copy_source_code() const;
    // At most 255 characters; null is ignored.
    void set_window3d_name(const char* name);
    const char* get_window3d_name() const;

    void set_run_mode(SCRIPT_RUN_MODE mode);
    SCRIPT_RUN_MODE get_run_mode() const;
    void set_language(SCRIPT_LANGUAGE language);
    SCRIPT_LANGUAGE get_language() const;
    void set_errors_state(bool state);
    bool get_errors_state() const;
    // Null or empty leaves no message. Set by the thread that runs the script while others read it:
    // elsewhere than on that thread, copy_error_msg.
    void set_error_msg(const char* text);
    const char* get_error_msg() const;
    // A copy of the message as it stands; empty when there is none.
    std::string copy_error_msg() const;
    bool has_error_msg() const;
    void set_error_count(int count);
    int get_error_count() const;
    void set_compiled(bool state);
    bool is_compiled() const;
    void set_absolute_path_state(bool state);
    bool get_absolute_path_state() const;
    void set_own_state(bool state);
    bool get_own_state() const;
    void set_lua_state(void* state);
    void* get_lua_state() const;
    void set_override_state(void* state);
    void* get_override_state() const;

    // Live coding.
    void set_update_from_file_state(bool state);
    bool get_update_from_file_state() const;
    void set_update_delay(float seconds);
    float get_update_delay() const;
    // The frame-update state is true when more than the delay passed since the last due re-read.
    void update_time(float t);
    bool get_frame_update_state() const;

    // Takes a copy of the other script's source and clears the compiled flag and errors state; 0
    // (nothing changed) when the other has no source.
    int update(const Script* other);
    // Live coding from outside (the command server): a text offered to replace the running one,
    // which the script's host tries at the script's next run as it tries an edited file. A newer
    // offer, or the script's end, answers the older one no.
    void offer_edit(const std::string& text, LiveEditTicketPtr ticket);
    // Takes the offered text; false when there is none or its asker gave up waiting (then it is
    // dropped). A text taken with a ticket must be answered.
    bool take_offered_edit(std::string* text, LiveEditTicketPtr* ticket);
    bool has_offered_edit() const;
    // Hands the offered text, if any, on to `to` as its offer; false when there is none.
    bool pass_offered_edit(Script* to);
    // Drops the offered text, if any, answering its asker no with `why`.
    void drop_offered_edit(const char* why);
    // Reads the whole file (the script's file name when null) as the new source, carriage returns
    // cleaned; 0 and the old source kept for an unreadable or empty file.
    int update_from_file(const char* path);
    // Live coding: reads the script's file, carriage returns cleaned, into `text`; true when the text
    // differs from what the last call read. An unreadable or empty file, or a save that changed
    // nothing, gives false. The source is not touched: the caller checks the text first.
    bool read_edited_file(std::string* text);
    // Carriage returns become spaces; one right after a backslash moves the backslash onto itself,
    // so a line-continuation backslash stays right before the line feed.
    static void cleanup_crlf(char* text);
    // The same over `length` bytes, past any zero byte.
    static void cleanup_crlf(char* text, size_t length);

private:
    void replace_source(char* text, size_t length);

    struct ScriptData;
    ScriptData* _data;
};

} // namespace ksl
