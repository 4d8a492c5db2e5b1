/*
 * Each base operation only passes its own name to mustOverride, so a call that a subclass has not
 * overridden raises with the name of the operation.
 */
#include "TableDesignerViewController.h"

#include "VTException.h"

void TableDesignerViewController::initialize()
{
    VTException::mustOverride(QStringLiteral("initialize"));
}

void TableDesignerViewController::tabBeganProcessing()
{
    VTException::mustOverride(QStringLiteral("tabBeganProcessing"));
}

void TableDesignerViewController::tabFinishedProcessing()
{
    VTException::mustOverride(QStringLiteral("tabFinishedProcessing"));
}

void TableDesignerViewController::tableColumnsWereUpdated()
{
    VTException::mustOverride(QStringLiteral("tableColumnsWereUpdated"));
}
