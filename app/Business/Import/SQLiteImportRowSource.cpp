/*
 * Defines the row source interface's virtual destructor out of line.
 */
#include "SQLiteImportRowSource.h"

SQLiteImportRowSource::~SQLiteImportRowSource() = default;
