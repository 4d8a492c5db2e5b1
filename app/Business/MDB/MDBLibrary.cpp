/*
 * Fills a table of typed function pointers with libmdb's entry points by symbol name, in one
 * constructor run behind shared().
 */
#include "MDBLibrary.h"

const MDBLibrary& MDBLibrary::shared()
{
    // Threads that arrive together wait here until the one construction ends, so none sees
    // half-filled pointers.
    static const MDBLibrary library;
    return library;
}

MDBLibrary::MDBLibrary()
    : VTRuntimeLibrary(QStringLiteral("mdb"), 3)
{
    // The compiler cannot check a symbol string against its member; a mismatched pair would call
    // through the wrong signature.
    resolve(open, "mdb_open");
    resolve(close, "mdb_close");
    resolve(setBooleanFormatNumbers, "mdb_set_boolean_fmt_numbers");
    resolve(setDateFormat, "mdb_set_date_fmt");
    resolve(setShortDateFormat, "mdb_set_shortdate_fmt");
    resolve(readCatalog, "mdb_read_catalog");
    resolve(readTable, "mdb_read_table");
    resolve(readColumns, "mdb_read_columns");
    resolve(freeTableDefinition, "mdb_free_tabledef");
    resolve(rewindTable, "mdb_rewind_table");
    resolve(bindColumn, "mdb_bind_column");
    resolve(fetchRow, "mdb_fetch_row");
    resolve(oleReadFull, "mdb_ole_read_full");
}
