#include "periphery/ksc_utils_sqlite.h"

#include "base/ksc_global_id.h"
#include "base/ksc_log.h"
#include "base/ksc_thread_stop.h"
#include "base/ksc_utils_file.h"

#include <sqlite3.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <vector>

namespace ksc {

namespace sqlite3db {

namespace {

const char kTag[] = "[SQLite3]";

struct Blob {
    unsigned char* data;
    unsigned int size;
};

} // namespace

struct sqlite_db::Data {
    int id = 0;
    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    std::vector<Blob> blobs;
    // The current statement holds parameters that point into blobs (bound without a copy).
    bool bound_in_place = false;
};

sqlite_db::sqlite_db() : _data(new Data) {
    _data->id = GenId();
}

sqlite_db::~sqlite_db() {
    delete _data;
}

int sqlite_db::getid() const {
    return _data->id;
}

namespace {

bool _initialized = false;

// Scripts call the layer from one thread at a time, but not always the same thread: the lock keeps
// their turns apart. Recursive, as the layer's calls use one another.
std::recursive_mutex g_layer_lock;

// Never destroyed: databases still open at exit stay reachable and nothing runs after teardown.
std::vector<sqlite_db*>& registry() {
    static std::vector<sqlite_db*>* dbs = new std::vector<sqlite_db*>;
    return *dbs;
}

sqlite_db::Data* find(int id) {
    sqlite_db* record = _get(id);
    return record ? record->data() : nullptr;
}

sqlite_db::Data* find_with_statement(int id) {
    sqlite_db::Data* d = find(id);
    return d && d->stmt ? d : nullptr;
}

// The database when its statement stands on a row that has the column: not before the first step,
// after the last row or an error, nor for a column outside the row.
sqlite_db::Data* find_with_column(int id, int col) {
    sqlite_db::Data* d = find_with_statement(id);
    return d && col >= 0 && col < sqlite3_data_count(d->stmt) ? d : nullptr;
}

void release_blobs(sqlite_db::Data* d) {
    // Parameters bound in place must not outlive the memory they point into.
    if (d->stmt && d->bound_in_place) sqlite3_clear_bindings(d->stmt);
    d->bound_in_place = false;
    for (Blob& blob : d->blobs)
        delete[] blob.data;
    d->blobs.clear();
}

// Finalizes every statement of the connection (the current one included), frees the blobs, closes.
int shut(sqlite_db::Data* d) {
    if (d->db) {
        while (sqlite3_stmt* open = sqlite3_next_stmt(d->db, nullptr))
            sqlite3_finalize(open);
    }
    d->stmt = nullptr;
    d->bound_in_place = false;
    release_blobs(d);
    if (!d->db) return SQLITE_ERROR;
    int rc = sqlite3_close(d->db);
    d->db = nullptr;
    return rc;
}

// True when [p, p + len) lies inside a buffer that the record owns.
bool owned_by(const sqlite_db::Data* d, const void* p, size_t len) {
    const unsigned char* begin = static_cast<const unsigned char*>(p);
    for (const Blob& blob : d->blobs) {
        if (begin >= blob.data && begin <= blob.data + blob.size &&
            len <= static_cast<size_t>(blob.data + blob.size - begin))
            return true;
    }
    return false;
}

// Bytes from p to the end of the record's buffer that holds it; SIZE_MAX when none does.
size_t room_in_blob(const sqlite_db::Data* d, const void* p) {
    const unsigned char* begin = static_cast<const unsigned char*>(p);
    for (const Blob& blob : d->blobs) {
        if (begin >= blob.data && begin <= blob.data + blob.size)
            return static_cast<size_t>(blob.data + blob.size - begin);
    }
    return SIZE_MAX;
}

// A database file is a regular file or a new one: a FIFO, folder or device is refused (and named in
// the log) before SQLite opens it, as it would wait on a FIFO at its first read. The in-memory,
// temporary and URI names are SQLite's own.
static bool database_path_allowed(const char* path) {
    if (!*path || strcmp(path, ":memory:") == 0 || strncmp(path, "file:", 5) == 0) return true;
    struct stat st = {};
    if (stat(path, &st) != 0) return true; // a new database
    return utils::file_writable(path);
}

// SQLite's virtual machine steps between two looks at the calling thread's stop request.
constexpr int STOP_LOOK_STEPS = 1000;

// A query of a thread asked to stop is interrupted (SQLITE_INTERRUPT): the thread's end waits for it.
int stop_requested(void*) {
    return thread_stop_requested() ? 1 : 0;
}

int open_common(const char* path, int* id, bool with_flags, int flags) {
    if (!path) return SQLITE_ERROR;
    if (!database_path_allowed(path)) return SQLITE_CANTOPEN;
    sqlite3* db = nullptr;
    int rc = with_flags ? sqlite3_open_v2(path, &db, flags, nullptr) : sqlite3_open(path, &db);
    if (rc != SQLITE_OK) {
        LogMgr::get()->tracef("%s unable to open the database %s", kTag, path);
        if (db) {
            LogMgr::get()->tracef("%s error: %s", kTag, sqlite3_errmsg(db));
            sqlite3_close(db);
        }
        return rc;
    }
    sqlite_db* record = new (std::nothrow) sqlite_db;
    if (!record) {
        sqlite3_close(db);
        return SQLITE_NOMEM;
    }
    // Once the ids are spent the database is not kept: an id of 0 names none (the id source says so).
    if (record->getid() <= 0) {
        delete record;
        sqlite3_close(db);
        return SQLITE_CANTOPEN;
    }
    record->data()->db = db;
    sqlite3_progress_handler(db, STOP_LOOK_STEPS, stop_requested, nullptr);
    _add(record);
    if (id) *id = record->getid();
    return rc;
}

int exec_row(void*, int columns, char** values, char** names) {
    // Row values may be anything a user stored: debug level only.
    for (int i = 0; i < columns; ++i)
        LogMgr::get()->tracef_debug("%s = %s", names[i] ? names[i] : "", values[i] ? values[i] : "NULL");
    return 0;
}

} // namespace

int initialize() {
    std::lock_guard<std::recursive_mutex> held(g_layer_lock);
    if (_initialized) return 1;
    LogMgr::get()->tracef("%s SQLite3 version %s", kTag, sqlite3_libversion());
    _initialized = true;
    return 1;
}

int terminate() {
    std::lock_guard<std::recursive_mutex> held(g_layer_lock);
    if (!_initialized) return 1;
    _killall();
    _initialized = false;
    return 1;
}

int open_v1(const char* path, int* id) {
    std::lock_guard<std::recursive_mutex> held(g_layer_lock);
    return open_common(path, id, false, 0);
}

int open_v2(const char* path, int* id, int flags) {
    std::lock_guard<std::recursive_mutex> held(g_layer_lock);
    return open_common(path, id, true, flags);
}

int get_version(char* buf) {
    if (buf) snprintf(buf, 128, "%s", sqlite3_libversion());
    return sqlite3_libversion_number();
}

int close(int id) {
    std::lock_guard<std::recursive_mutex> held(g_layer_lock);
    sqlite_db* record = _get(id);
    if (!record) return SQLITE_ERROR;
    int rc = shut(record->data());
    _remove(record);
    delete record;
    return rc;
}

int exec(int id, const char* sql) {
    std::lock_guard<std::recursive_mutex> held(g_layer_lock);
    sqlite_db::Data* d = find(id);
    if (!d || !sql || !d->db) return SQLITE_ERROR;
    char* message = nullptr;
    int rc = sqlite3_exec(d->db, sql, exec_row, nullptr, &message);
    if (rc != SQLITE_OK) {
        if (message)
            LogMgr::get()->tracef("%s SQL error: %s", kTag, message);
        else
            LogMgr::get()->tracef("%s SQL unknown", kTag);
    }
    sqlite3_free(message);
    return rc;
}

int prepare(int id, const char* sql) {
    std::lock_guard<std::recursive_mutex> held(g_layer_lock);
    sqlite_db::Data* d = find(id);
    if (!d || !sql || !d->db) return SQLITE_ERROR;
    // A statement left in the slot would be unreachable: it could never be finalized and would keep
    // the connection from closing.
    if (d->stmt) {
        sqlite3_finalize(d->stmt);
        d->stmt = nullptr;
    }
    d->bound_in_place = false;
    return sqlite3_prepare(d->db, sql, -1, &d->stmt, nullptr);
}

int finalize(int id) {
    std::lock_guard<std::recursive_mutex> held(g_layer_lock);
    sqlite_db::Data* d = find(id);
    if (!d || !d->db) return SQLITE_ERROR;
    int rc = sqlite3_finalize(d->stmt);
    d->stmt = nullptr;
    d->bound_in_place = false;
    return rc;
}

int step(int id) {
    std::lock_guard<std::recursive_mutex> held(g_layer_lock);
    sqlite_db::Data* d = find_with_statement(id);
    if (!d) return SQLITE_ERROR;
    return sqlite3_step(d->stmt);
}

int enable_extended_result_codes(int id, int on) {
    std::lock_guard<std::recursive_mutex> held(g_layer_lock);
    sqlite_db::Data* d = find(id);
    if (!d || !d->db) return 0;
    return sqlite3_extended_result_codes(d->db, on);
}

int get_errcode(int id) {
    std::lock_guard<std::recursive_mutex> held(g_layer_lock);
    sqlite_db::Data* d = find(id);
    if (!d || !d->db) return 0;
    return sqlite3_errcode(d->db);
}

int get_extended_errcode(int id) {
    std::lock_guard<std::recursive_mutex> held(g_layer_lock);
    sqlite_db::Data* d = find(id);
    if (!d || !d->db) return 0;
    return sqlite3_extended_errcode(d->db);
}

long long get_last_insert_rowid(int id) {
    std::lock_guard<std::recursive_mutex> held(g_layer_lock);
    sqlite_db::Data* d = find(id);
    if (!d || !d->db) return 0;
    return sqlite3_last_insert_rowid(d->db);
}

int get_column_count(int id) {
    std::lock_guard<std::recursive_mutex> held(g_layer_lock);
    sqlite_db::Data* d = find_with_statement(id);
    if (!d) return 0;
    return sqlite3_column_count(d->stmt);
}

int get_column_type(int id, int col) {
    std::lock_guard<std::recursive_mutex> held(g_layer_lock);
    sqlite_db::Data* d = find_with_column(id, col);
    if (!d) return 0;
    return sqlite3_column_type(d->stmt, col);
}

bool get_column_name(int id, int col, char* out) {
    std::lock_guard<std::recursive_mutex> held(g_layer_lock);
    sqlite_db::Data* d = find_with_statement(id);
    if (!d || !out) return false;
    const char* name = sqlite3_column_name(d->stmt, col);
    if (!name) return false;
    snprintf(out, 128, "%s", name);
    return true;
}

bool column_get_text(int id, int col, char* out, unsigned int max) {
    std::lock_guard<std::recursive_mutex> held(g_layer_lock);
    sqlite_db::Data* d = find_with_column(id, col);
    if (!d || !out) return false;
    const unsigned char* text = sqlite3_column_text(d->stmt, col);
    if (!text) return false;
    if (max == 0) return true;
    size_t len = static_cast<size_t>(sqlite3_column_bytes(d->stmt, col));
    if (len > max - 1) len = max - 1;
    memcpy(out, text, len);
    out[len] = '\0';
    return true;
}

bool column_get_int(int id, int col, int* out) {
    std::lock_guard<std::recursive_mutex> held(g_layer_lock);
    sqlite_db::Data* d = find_with_column(id, col);
    if (!d || !out) return false;
    *out = sqlite3_column_int(d->stmt, col);
    return true;
}

bool column_get_double(int id, int col, double* out) {
    std::lock_guard<std::recursive_mutex> held(g_layer_lock);
    sqlite_db::Data* d = find_with_column(id, col);
    if (!d || !out) return false;
    *out = sqlite3_column_double(d->stmt, col);
    return true;
}

bool column_get_blob(int id, int col, unsigned char** data, unsigned int* size) {
    std::lock_guard<std::recursive_mutex> held(g_layer_lock);
    sqlite_db::Data* d = find_with_column(id, col);
    if (!d) return false;
    // Pointer first, then the size: asking for the size first could leave it describing the value
    // before a type conversion.
    const void* blob = sqlite3_column_blob(d->stmt, col);
    int bytes = sqlite3_column_bytes(d->stmt, col);
    if (size) *size = static_cast<unsigned int>(bytes);
    if (data) *data = static_cast<unsigned char*>(const_cast<void*>(blob));
    return true;
}

bool column_copy_blob(int id, int col, std::vector<unsigned char>* out) {
    std::lock_guard<std::recursive_mutex> held(g_layer_lock);
    sqlite_db::Data* d = find_with_column(id, col);
    if (!d || !out) return false;
    const unsigned char* blob = static_cast<const unsigned char*>(sqlite3_column_blob(d->stmt, col));
    const int bytes = sqlite3_column_bytes(d->stmt, col);
    if (blob && bytes > 0)
        out->assign(blob, blob + bytes);
    else
        out->clear();
    return true;
}

bool bind_text(int id, int index, const char* text) {
    std::lock_guard<std::recursive_mutex> held(g_layer_lock);
    sqlite_db::Data* d = find_with_statement(id);
    if (!d || !text) return false;
    // A text in a blob may fill it with no terminator.
    size_t room = room_in_blob(d, text);
    size_t len = room == SIZE_MAX ? strlen(text) : strnlen(text, room);
    bool in_place = owned_by(d, text, len);
    int rc = sqlite3_bind_text64(d->stmt, index, text, static_cast<sqlite3_uint64>(len),
                                 in_place ? SQLITE_STATIC : SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc == SQLITE_OK && in_place) d->bound_in_place = true;
    return rc == SQLITE_OK;
}

bool bind_int(int id, int index, int value) {
    std::lock_guard<std::recursive_mutex> held(g_layer_lock);
    sqlite_db::Data* d = find_with_statement(id);
    if (!d) return false;
    return sqlite3_bind_int(d->stmt, index, value) == SQLITE_OK;
}

bool bind_double(int id, int index, double value) {
    std::lock_guard<std::recursive_mutex> held(g_layer_lock);
    sqlite_db::Data* d = find_with_statement(id);
    if (!d) return false;
    return sqlite3_bind_double(d->stmt, index, value) == SQLITE_OK;
}

bool bind_blob(int id, int index, unsigned char* data, unsigned int size) {
    std::lock_guard<std::recursive_mutex> held(g_layer_lock);
    sqlite_db::Data* d = find_with_statement(id);
    if (!d) return false;
    bool in_place = data && owned_by(d, data, size);
    int rc = sqlite3_bind_blob64(d->stmt, index, data, static_cast<sqlite3_uint64>(size),
                                 in_place ? SQLITE_STATIC : SQLITE_TRANSIENT);
    if (rc == SQLITE_OK && in_place) d->bound_in_place = true;
    return rc == SQLITE_OK;
}

unsigned char* alloc_blob(int id, unsigned int size) {
    std::lock_guard<std::recursive_mutex> held(g_layer_lock);
    sqlite_db::Data* d = find(id);
    if (!d) return nullptr;
    unsigned char* data = new (std::nothrow) unsigned char[size ? size : 1]();
    if (!data) return nullptr;
    d->blobs.push_back({data, size});
    return data;
}

void free_all_blobs(int id) {
    std::lock_guard<std::recursive_mutex> held(g_layer_lock);
    sqlite_db::Data* d = find(id);
    if (!d) return;
    release_blobs(d);
}

void _add(sqlite_db* db) {
    std::lock_guard<std::recursive_mutex> held(g_layer_lock);
    if (db) registry().push_back(db);
}

bool _remove(sqlite_db* db) {
    std::lock_guard<std::recursive_mutex> held(g_layer_lock);
    std::vector<sqlite_db*>& dbs = registry();
    for (auto it = dbs.begin(); it != dbs.end(); ++it) {
        if (*it == db) {
            dbs.erase(it);
            return true;
        }
    }
    return false;
}

sqlite_db* _get(int id) {
    std::lock_guard<std::recursive_mutex> held(g_layer_lock);
    for (sqlite_db* record : registry())
        if (record->getid() == id) return record;
    return nullptr;
}

void _killall() {
    std::lock_guard<std::recursive_mutex> held(g_layer_lock);
    std::vector<sqlite_db*>& dbs = registry();
    for (sqlite_db* record : dbs) {
        shut(record->data());
        delete record;
    }
    dbs.clear();
}

} // namespace sqlite3db

} // namespace ksc
