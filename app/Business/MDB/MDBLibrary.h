#pragma once

#include "VTRuntimeLibrary.h"

#include <mdbtools.h>

// The functions of libmdb (mdbtools) that read Access files, from the library loaded the
// first time an Access file is opened rather than when the program starts.
// Every function is there when loaded() is true.
class MDBLibrary : public VTRuntimeLibrary
{
public:
    // The process's one copy, loaded on first use.
    static const MDBLibrary& shared();

    decltype(&::mdb_open) open = nullptr;
    decltype(&::mdb_close) close = nullptr;
    decltype(&::mdb_set_boolean_fmt_numbers) setBooleanFormatNumbers = nullptr;
    decltype(&::mdb_set_date_fmt) setDateFormat = nullptr;
    decltype(&::mdb_set_shortdate_fmt) setShortDateFormat = nullptr;
    decltype(&::mdb_read_catalog) readCatalog = nullptr;
    decltype(&::mdb_read_table) readTable = nullptr;
    decltype(&::mdb_read_columns) readColumns = nullptr;
    decltype(&::mdb_free_tabledef) freeTableDefinition = nullptr;
    decltype(&::mdb_rewind_table) rewindTable = nullptr;
    decltype(&::mdb_bind_column) bindColumn = nullptr;
    decltype(&::mdb_fetch_row) fetchRow = nullptr;
    decltype(&::mdb_ole_read_full) oleReadFull = nullptr;

private:
    MDBLibrary();
};
