// A blob of the row a script's database has stepped to, by the database's id: kz_sqlite3 reads it, and
// the sound family makes sounds of it. The database family defines the call (utils/ksl_api_sqlite3.cpp).
#pragma once

#include "api/ksl_api_export.h"

#include <vector>

extern "C" {

// The current row's blob of that column: a pointer to a copy the calling thread holds (valid until
// that thread reads the same column of the database again, finalizes or closes it; no other thread's
// step frees it) and its size in bytes.
KSL_API_C int ksl_sqlite3_db_column_get_blob(int id, int column, unsigned char** data, unsigned* size);

} // extern "C"

namespace ksl::api {

// A copy of the current row's blob of that column, taken while no other thread can step the
// database: false for an unknown id, no statement, no current row or a column outside the row.
bool sqlite3_column_blob_copy(int id, int column, std::vector<unsigned char>* bytes);

} // namespace ksl::api
