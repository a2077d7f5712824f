// SQLite databases of the scripting API, addressed by integer ids: one current prepared statement
// per database, its parameters, steps and column values, and blobs to and from buffers and files.
// Codes and column types are SQLite's own (0 OK, 1 error, 100 row, 101 done); where there is no
// database or statement each call answers the failure value written with it.
#pragma once

#include "api/ksl_api_export.h"

extern "C" {

// The linked version number; its text (at most 127 characters) into a non-null `text`.
KSL_API_C int ksl_sqlite3_get_version(char* text);
// SQLite's open result, 0 with the new id written; 1 for a null name; 0 unwritten for a null `id`.
KSL_API_C int ksl_sqlite3_db_open(const char* filename, int* id);
KSL_API_C int ksl_sqlite3_db_open_v2(const char* filename, int* id, int flags);
KSL_API_C int ksl_sqlite3_db_close(int id);                    // 1 for an unknown id
KSL_API_C int ksl_sqlite3_db_exec(int id, const char* sql);    // 1 for an unknown id or null sql
KSL_API_C int ksl_sqlite3_db_prepare(int id, const char* sql); // 1 likewise
// Finalizes the statement and releases the database's blob buffers; 1 for an unknown id.
KSL_API_C int ksl_sqlite3_db_finalize(int id);
// 1 for a null `count`; else the count (0 without statement) and 0.
KSL_API_C int ksl_sqlite3_db_get_column_count(int id, int* count);
KSL_API_C int ksl_sqlite3_db_enable_extended_result_codes(int id, int on); // 0 for an unknown id
KSL_API_C int ksl_sqlite3_db_get_extended_errcode(int id);                 // 0 for an unknown id
KSL_API_C int ksl_sqlite3_db_get_errcode(int id);                          // 0 for an unknown id
KSL_API_C long long ksl_sqlite3_db_get_last_insert_rowid(int id);          // 0 for an unknown id
// Name into 128 bytes; 0 for an unknown id, no statement, a null buffer or no name.
KSL_API_C int ksl_sqlite3_db_get_column_name(int id, int column, char* name);
KSL_API_C int ksl_sqlite3_db_get_column_type(int id, int column); // 0 for an unknown id or no statement
KSL_API_C int ksl_sqlite3_db_step(int id);                        // 1 for an unknown id or no statement
// At most max_len bytes of the value's text into a buffer of max_len + 1 zeroed bytes.
KSL_API_C int ksl_sqlite3_db_column_get_text(int id, int column, char* text, unsigned max_len);
KSL_API_C int ksl_sqlite3_db_column_get_int(int id, int column, int* value);
KSL_API_C int ksl_sqlite3_db_column_get_double(int id, int column, double* value);
// SQLite's copy of the value, valid until the next step, finalize or close.
KSL_API_C int ksl_sqlite3_db_column_get_blob(int id, int column, unsigned char** data, unsigned* size);
// Texts and blobs are bound as copies, so the caller's memory may change at once.
KSL_API_C int ksl_sqlite3_db_bind_text(int id, int index, const char* text);
KSL_API_C int ksl_sqlite3_db_bind_int(int id, int index, int value);
KSL_API_C int ksl_sqlite3_db_bind_double(int id, int index, double value);
KSL_API_C int ksl_sqlite3_db_bind_blob(int id, int index, unsigned char* data, unsigned size);
// The whole file in a database-owned buffer, kept until finalize.
KSL_API_C int ksl_sqlite3_db_bind_blob_from_file(int id, int index, const char* filename);
// A database-owned copy of the bytes, kept until finalize.
KSL_API_C int ksl_sqlite3_db_bind_blob_from_buffer(int id, int index, unsigned char* data, unsigned size);
// 0 for null data or size 0.
KSL_API_C int ksl_sqlite3_db_bind_blob_from_buffer_v2(int id, int index, unsigned char* data, unsigned size);
// 1 when the current row's blob (not empty) was written whole to the file.
KSL_API_C int ksl_sqlite3_db_column_blob_to_file(int id, int column, const char* filename);
// The blob's size through `size`, its bytes into a non-null `dest`; 0 for an empty or absent value.
KSL_API_C int ksl_sqlite3_db_column_blob_to_buffer(int id, int column, unsigned char* dest, unsigned* size);

} // extern "C"
