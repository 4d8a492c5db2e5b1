#include "MDBLibrary.h"

#include "VTRuntimeLibrary.h"

const MDBLibrary& MDBLibrary::shared()
{
    static const MDBLibrary library;
    return library;
}

MDBLibrary::MDBLibrary()
{
    VTRuntimeLibrary library(QStringLiteral("mdb"), 3);
    library.resolve(open, "mdb_open");
    library.resolve(close, "mdb_close");
    library.resolve(setBooleanFormatNumbers, "mdb_set_boolean_fmt_numbers");
    library.resolve(setDateFormat, "mdb_set_date_fmt");
    library.resolve(setShortDateFormat, "mdb_set_shortdate_fmt");
    library.resolve(readCatalog, "mdb_read_catalog");
    library.resolve(readTable, "mdb_read_table");
    library.resolve(readColumns, "mdb_read_columns");
    library.resolve(freeTableDefinition, "mdb_free_tabledef");
    library.resolve(rewindTable, "mdb_rewind_table");
    library.resolve(bindColumn, "mdb_bind_column");
    library.resolve(fetchRow, "mdb_fetch_row");
    library.resolve(oleReadFull, "mdb_ole_read_full");
    m_loaded = library.isUsable();
    m_errorText = library.errorText();
}
