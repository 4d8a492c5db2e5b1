/*
 * Gives the designer an object name, by which findChild can locate it.
 */
#include "TestEngineTableDesignerViewController.h"

TestEngineTableDesignerViewController::TestEngineTableDesignerViewController(QWidget* parent)
    : TableDesignerViewController(parent)
{
    setObjectName(QStringLiteral("TestEngineTableDesigner"));
}
