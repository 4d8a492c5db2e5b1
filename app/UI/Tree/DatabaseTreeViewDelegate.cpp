/*
 * Defines the delegate interface's virtual destructor out of line, in one place.
 */
#include "DatabaseTreeViewDelegate.h"

DatabaseTreeViewDelegate::~DatabaseTreeViewDelegate() = default;
