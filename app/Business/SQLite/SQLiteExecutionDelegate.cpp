/*
 * Defines the interface's virtual destructor out of line, with the default behaviour.
 */
#include "SQLiteExecutionDelegate.h"

SQLiteExecutionDelegate::~SQLiteExecutionDelegate() = default;
