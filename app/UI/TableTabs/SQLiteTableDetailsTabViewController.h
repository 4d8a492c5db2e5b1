#pragma once

#include "SQLiteTableDesignerDelegate.h"
#include "SQLiteTableTabViewController.h"
#include "VTIconTabBar.h"

#include <QPointer>
#include <QSplitter>
#include <QStackedWidget>

class SQLiteForeignKeysViewController;
class SQLiteIndexDesignerViewController;
class SQLiteTableColumnDesignerViewController;
class SQLiteTriggersViewController;

// The Schema tab: the design of the table or view selected in the tree. The column grid
// fills the upper half; below it a tab bar switches between the index, foreign-key and
// trigger lists (Ctrl+0, Ctrl+1, Ctrl+2). Each of the four applies its edits to the
// database itself; the pane only hands them the document and the table, and keeps the
// lower half closed for documents converted from Access files, whose tables are only
// shown. Main thread only.
class SQLiteTableDetailsTabViewController : public SQLiteTableTabViewController, public SQLiteTableDesignerDelegate
{
    Q_OBJECT
public:
    enum Tab { IndexesTab = 0, ForeignKeysTab = 1, TriggersTab = 2 };

    explicit SQLiteTableDetailsTabViewController(QObject* parent = nullptr);
    ~SQLiteTableDetailsTabViewController() override;

    // Passed on to the column grid and the three lists, in that order.
    void setDocument(SQLiteDocument* document) override;
    // None shows no table; passed on as the document is.
    void setTable(const std::shared_ptr<SQLiteTable>& table) override;
    // Shows the table in the column grid; the lists show a table as soon as they get it.
    virtual void reloadData();
    // The document was replaced by an older version (or opened anew): no table until the
    // next one, and the lower half closed again for a converted Access file.
    void restoredFromVersions() override;
    // Told by the column grid; the lists need nothing of it.
    void tableStructureUpdated() override {}

    [[nodiscard]] SQLiteTableColumnDesignerViewController* tableDesignerViewController() const
    {
        return m_tableDesignerViewController;
    }
    [[nodiscard]] SQLiteIndexDesignerViewController* tableIndexDesignerViewController() const
    {
        return m_tableIndexDesignerViewController;
    }
    [[nodiscard]] SQLiteForeignKeysViewController* tableForeignKeyViewController() const
    {
        return m_tableForeignKeyViewController;
    }
    [[nodiscard]] SQLiteTriggersViewController* tableTriggersViewController() const
    {
        return m_tableTriggersViewController;
    }
    [[nodiscard]] QSplitter* mainSplitView() const { return m_mainSplitView; }
    [[nodiscard]] VTIconTabBar* tabBar() const { return m_tabBar; }
    [[nodiscard]] QStackedWidget* tabView() const { return m_tabView; }

protected:
    QWidget* loadView() override;

private:
    void initializeTabs();
    void handDocumentToLists(SQLiteDocument* document);
    // Closes the lower half for a document converted from an Access file.
    void collapseForConvertedDocument();

    SQLiteTableColumnDesignerViewController* m_tableDesignerViewController = nullptr;
    SQLiteIndexDesignerViewController* m_tableIndexDesignerViewController = nullptr;
    SQLiteForeignKeysViewController* m_tableForeignKeyViewController = nullptr;
    SQLiteTriggersViewController* m_tableTriggersViewController = nullptr;
    QPointer<QSplitter> m_mainSplitView;
    QPointer<QWidget> m_topView;
    QPointer<VTIconTabBar> m_tabBar;
    QPointer<QStackedWidget> m_tabView;
};
