// Databases addressed by integer ids for scripts: one current prepared statement per database, its
// parameters, steps and column values, and blob buffers owned by the database record. Each call holds
// the layer's lock; pointers it hands out stay the caller's concern. Codes are SQLite's (0 OK,
// 1 error, 100 row, 101 done); column types are SQLite's (1 integer, 2 float, 3 text, 4 blob, 5 null).
#pragma once

#include <vector>

namespace ksc {

namespace sqlite3db {

// One open database, owned by the registry.
class sqlite_db {
public:
    sqlite_db();
    ~sqlite_db();
    sqlite_db(const sqlite_db&) = delete;
    sqlite_db& operator=(const sqlite_db&) = delete;

    int getid() const;

    struct Data;
    Data* data() const { return _data; }

private:
    Data* _data;
};

// Logs the linked SQLite version once. Always 1.
int initialize();
// When initialised: closes and releases every database. Always 1.
int terminate();

// Opens (creating when missing) and registers the database; its id goes through `id`. SQLite's code;
// 1 for a null path.
int open_v1(const char* path, int* id);
int open_v2(const char* path, int* id, int flags);
// Copies the SQLite version text into `buf` (128 bytes) when given; returns the version number.
int get_version(char* buf);
// Finalizes the current statement, releases the blob buffers, closes and unregisters. SQLite's code;
// 1 for an unknown id.
int close(int id);
// Runs every statement of `sql`; result rows are logged at debug level. 1 for an unknown id or null sql.
int exec(int id, const char* sql);
// Compiles the first statement of `sql` as the current statement, finalizing the previous one.
int prepare(int id, const char* sql);
int finalize(int id);
int step(int id); // 1 for an unknown id or no statement

int enable_extended_result_codes(int id, int on); // 0 for an unknown id
int get_errcode(int id);                          // 0 for an unknown id
int get_extended_errcode(int id);                 // 0 for an unknown id
long long get_last_insert_rowid(int id);          // 0 for an unknown id

// Column reads on the current row; false (0) for an unknown id or no statement, and the type and
// values also before the first step, after the last row and for a column outside the row.
int get_column_count(int id);
int get_column_type(int id, int col);
bool get_column_name(int id, int col, char* out); // out holds 128 bytes
// At most max - 1 characters and a NUL; false, out untouched, for a null value.
bool column_get_text(int id, int col, char* out, unsigned int max);
bool column_get_int(int id, int col, int* out);
bool column_get_double(int id, int col, double* out);
// The pointer stays valid until the next step or finalize, of any thread: a reader that another
// thread's step may overtake takes a copy instead.
bool column_get_blob(int id, int col, unsigned char** data, unsigned int* size);
// A copy of the value's bytes, made under the layer's lock (empty for a null value).
bool column_copy_blob(int id, int col, std::vector<unsigned char>* out);

// Parameters are 1-based. Texts and blobs are copied, except memory from alloc_blob of the same
// database, which is bound in place (a text there ends at its terminator or at the buffer's end).
// False for an unknown id, no statement or a refused bind.
bool bind_text(int id, int index, const char* text);
bool bind_int(int id, int index, int value);
bool bind_double(int id, int index, double value);
bool bind_blob(int id, int index, unsigned char* data, unsigned int size);

// A buffer owned by the database until free_all_blobs or close; null for an unknown id.
unsigned char* alloc_blob(int id, unsigned int size);
// Releases the database's buffers; parameters bound from them are cleared first.
void free_all_blobs(int id);

// Registry internals.
void _add(sqlite_db* db);
bool _remove(sqlite_db* db);
sqlite_db* _get(int id);
void _killall();

} // namespace sqlite3db

} // namespace ksc
