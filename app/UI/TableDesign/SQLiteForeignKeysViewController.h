#pragma once

#include "SQLiteDocumentViewController.h"

#include <QPointer>
#include <QTableView>

#include <memory>

class ForeignKeyWindowController;
class QToolButton;
class SQLiteForeignKeyListModel;
class SQLiteSegmentedControl;
class SQLiteTable;

// The "Foreign Keys" tab of the Schema tab: the foreign keys of the selected table, added
// and edited through the foreign-key sheet and removed without a question. Each change
// is applied at once by a rebuild of the table that the document runs. Views have no
// foreign keys to change. Main thread only.
class SQLiteForeignKeysViewController : public SQLiteDocumentViewController
{
    Q_OBJECT
public:
    enum Segment { AddSegment = 0, RemoveSegment = 1, EditSegment = 2 };

    explicit SQLiteForeignKeysViewController(QObject* parent = nullptr);
    ~SQLiteForeignKeysViewController() override;

    // After an add or edit: the edited copy, until the pane hands down a table again.
    [[nodiscard]] const std::shared_ptr<SQLiteTable>& table() const { return m_table; }
    // A table of another name (ignoring case) clears the selection; the list reloads.
    void setTable(const std::shared_ptr<SQLiteTable>& table);
    void reloadData();
    void toggleUIButtons();
    // Whether the list's cells may be edited: only those of a table that can be changed.
    [[nodiscard]] bool shouldEditTableColumn() const;

    void onForeignKeysSegment(int segment);
    // Opens the sheet over a new key that aims at the table itself.
    void addForeignKey();
    void editForeignKeyAtRow(int row);
    void removeForeignKeyAtRow(int row);
    void onDoubleClickedForeignKeyRow(int row);

    [[nodiscard]] SQLiteForeignKeyListModel* model() const { return m_model; }
    [[nodiscard]] QTableView* foreignKeyTableView() const { return m_foreignKeyTableView; }
    [[nodiscard]] QToolButton* segment(int segment) const;
    [[nodiscard]] QWidget* foreignKeySegmentedControl() const;
    // The sheet of the last add or edit.
    [[nodiscard]] ForeignKeyWindowController* foreignKeyWindowController() const;

protected:
    QWidget* loadView() override;

private:
    [[nodiscard]] int selectedRow() const;
    // Shows the sheet over the key at `row` of the working copy and rebuilds from the copy on 1.
    void editForeignKey(const std::shared_ptr<SQLiteTable>& workingCopy, int row);

    std::shared_ptr<SQLiteTable> m_table;
    SQLiteForeignKeyListModel* m_model = nullptr;
    QPointer<QTableView> m_foreignKeyTableView;
    QPointer<SQLiteSegmentedControl> m_segmentedControl;
    QPointer<QObject> m_foreignKeyWindowController;
};
