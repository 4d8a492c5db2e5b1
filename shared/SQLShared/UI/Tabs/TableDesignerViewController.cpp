/*
 * Gives the designer operations bodies that report a missing override by name through
 * VTException::mustOverride. They are not pure virtual, so a subclass that lacks one still
 * compiles and the omission shows only when the operation is called.
 */
#include "TableDesignerViewController.h"

#include "SQLTable.h"
#include "VTException.h"

TableDesignerViewController::TableDesignerViewController(QWidget* parent)
    : TabViewController(parent)
{
}

TableDesignerViewController::~TableDesignerViewController() = default;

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
