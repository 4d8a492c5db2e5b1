#pragma once

#include "SQLiteDocumentViewController.h"

// The Query tab: the SQL editor above the results of its last run. The document
// forwards the query commands of its toolbar and menus here. Until the editor and the
// results are built the tab shows an empty page.
class SQLiteQueryViewController : public SQLiteDocumentViewController
{
    Q_OBJECT
public:
    using SQLiteDocumentViewController::SQLiteDocumentViewController;

    // Sent each time the Query tab is shown: the editor takes the keyboard focus.
    virtual void focusQuery() {}
    virtual void onExecute() {}
    virtual void onCommentUncomment() {}
    virtual void onFormatQuery() {}
    virtual void onHistory() {}
    // Hides or shows the results under the editor.
    virtual void onToggleResults() {}
    // Whether the editor has the keyboard focus.
    [[nodiscard]] virtual bool isQueryFirstResponder() const { return false; }
};
