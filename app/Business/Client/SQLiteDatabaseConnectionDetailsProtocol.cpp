/*
 * Defines the interface's virtual destructor out of line, in one place.
 */
#include "SQLiteDatabaseConnectionDetailsProtocol.h"

SQLiteDatabaseConnectionDetailsProtocol::~SQLiteDatabaseConnectionDetailsProtocol() = default;
