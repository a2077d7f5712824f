// A blob of the row a script's database has stepped to, by the database's id: kz_sqlite3 reads it, and
// the sound family makes sounds of it. The database family defines the call (utils/ksl_api_sqlite3.cpp).
#pragma once

#include "api/ksl_api_export.h"

extern "C" {

// The current row's blob of that column: a pointer to SQLite's copy (valid until the next step,
// finalize or close) and its size in bytes.
KSL_API_C int ksl_sqlite3_db_column_get_blob(int id, int column, unsigned char** data, unsigned* size);

} // extern "C"
