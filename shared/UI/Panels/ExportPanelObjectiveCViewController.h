#pragma once

#include "ExportImportViewController.h"

// The plain table list of the exports that have no options of their own (XML, JSON and
// the code generator).
class ExportPanelObjectiveCViewController : public ExportImportViewController
{
    Q_OBJECT
public:
    using ExportImportViewController::ExportImportViewController;
};
