// SQLite databases of the scripting API, addressed by integer ids: one current prepared statement
// per database, its parameters, steps and column values, and blobs to and from buffers and files.
// Codes and column types are SQLite's own (0 OK, 1 error, 100 row, 101 done); where there is no
// database or statement each call answers the failure value written with it.
#pragma once

#include "api/common/ksl_api_sqlite3_blob.h"
#include "api/ksl_api_export.h"

extern "C" {

// SQLite's version number, and its text (at most 127 characters).
KSL_API_C int ksl_sqlite3_get_version(char* text);
// Opens (or creates) the database file, ":memory:" or a "file:" name: its new id and SQLite's open
// code (0 when it opened). A FIFO, folder or device is refused.
KSL_API_C int ksl_sqlite3_db_open(const char* filename, int* id);
// As db_open, with SQLite's open flags (read-only 1, read-write 2, create 4, and so on).
KSL_API_C int ksl_sqlite3_db_open_v2(const char* filename, int* id, int flags);
// Closes the database: SQLite's code, 1 (error) for an unknown id.
KSL_API_C int ksl_sqlite3_db_close(int id);
// Runs the SQL text (statements that return no rows to the script): SQLite's code, 1 for an unknown
// id; an error is written to the log.
KSL_API_C int ksl_sqlite3_db_exec(int id, const char* sql);
// Prepares the SQL statement as the database's current one (finalizing the one before): SQLite's
// code, 1 for an unknown id.
KSL_API_C int ksl_sqlite3_db_prepare(int id, const char* sql);
// Finalizes the current statement and releases the blobs bound from files and buffers: SQLite's code,
// 1 for an unknown id.
KSL_API_C int ksl_sqlite3_db_finalize(int id);
// The number of columns of the current statement's rows (0 without a statement), then 0.
KSL_API_C int ksl_sqlite3_db_get_column_count(int id, int* count);
// Turns SQLite's extended result codes on (1) or off (0): SQLite's code, 0 for an unknown id.
KSL_API_C int ksl_sqlite3_db_enable_extended_result_codes(int id, int on);
// The extended code of the database's last error; 0 for an unknown id.
KSL_API_C int ksl_sqlite3_db_get_extended_errcode(int id);
// The code of the database's last error; 0 for an unknown id.
KSL_API_C int ksl_sqlite3_db_get_errcode(int id);
// The row id of the database's last insert; 0 for an unknown id.
KSL_API_C long long ksl_sqlite3_db_get_last_insert_rowid(int id);
// The name of that column of the current statement (at most 127 characters); "" for an unknown id, no
// statement or no such column.
KSL_API_C int ksl_sqlite3_db_get_column_name(int id, int column, char* name);
// The type of that column in the current row (1 integer, 2 float, 3 text, 4 blob, 5 null); 0 for an
// unknown id, no statement, no current row (before the first step, after the last) or a column outside
// the row.
KSL_API_C int ksl_sqlite3_db_get_column_type(int id, int column);
// Steps the current statement: 100 with a row to read, 101 when done, else an error code; 1 for an
// unknown id or no statement.
KSL_API_C int ksl_sqlite3_db_step(int id);
// The current row's value of that column as text, cut at max_len bytes, and 1; "", 0 for an unknown
// id, no statement, no current row, a column outside the row or a null value.
KSL_API_C int ksl_sqlite3_db_column_get_text(int id, int column, char* text, unsigned max_len);
// The current row's value of that column as an integer, and 1; 0, 0 for an unknown id, no statement,
// no current row (before the first step, after the last) or a column outside the row.
KSL_API_C int ksl_sqlite3_db_column_get_int(int id, int column, int* value);
// The current row's value of that column as a number, and 1; 0, 0 for an unknown id, no statement, no
// current row (before the first step, after the last) or a column outside the row.
KSL_API_C int ksl_sqlite3_db_column_get_double(int id, int column, double* value);
// Binds the text to parameter `index` (from 1) of the current statement (as a copy): 1 when bound.
KSL_API_C int ksl_sqlite3_db_bind_text(int id, int index, const char* text);
// Binds the integer to parameter `index` (from 1) of the current statement: 1 when bound.
KSL_API_C int ksl_sqlite3_db_bind_int(int id, int index, int value);
// Binds the number to parameter `index` (from 1) of the current statement: 1 when bound.
KSL_API_C int ksl_sqlite3_db_bind_double(int id, int index, double value);
// Binds the bytes as a blob (as a copy): 1 when bound.
KSL_API_C int ksl_sqlite3_db_bind_blob(int id, int index, unsigned char* data, unsigned size);
// Binds the whole file (a regular file up to a script buffer's size) as a blob to parameter `index`;
// its bytes are kept until finalize. 1 when bound.
KSL_API_C int ksl_sqlite3_db_bind_blob_from_file(int id, int index, const char* filename);
// Binds a copy of the bytes, kept until finalize, as a blob: 1 when bound.
KSL_API_C int ksl_sqlite3_db_bind_blob_from_buffer(int id, int index, unsigned char* data, unsigned size);
// Binds the bytes in place as a blob: 1 when bound; 0 for null data or size 0.
KSL_API_C int ksl_sqlite3_db_bind_blob_from_buffer_v2(int id, int index, unsigned char* data, unsigned size);
// Writes the current row's blob of that column to the file, whole or not at all
// (ksc::utils::file_content_replace): 1 when the blob (not empty) was written, else 0.
KSL_API_C int ksl_sqlite3_db_column_blob_to_file(int id, int column, const char* filename);
// The blob's size through `size`; with a non-null `dest`, `size` gives the room there on the way in
// and the bytes are copied only when they fit (the row may have changed since the size was asked:
// 0, with the size it needs). 0 for an empty or absent value.
KSL_API_C int ksl_sqlite3_db_column_blob_to_buffer(int id, int column, unsigned char* dest, unsigned* size);

} // extern "C"
