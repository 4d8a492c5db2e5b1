#pragma once

#include "SQLiteDocumentViewController.h"
#include "VTMutableAttributedString.h"

#include <QPointer>
#include <QTableView>

#include <memory>

class QToolButton;
class SQLHighlighter;
class SQLiteSegmentedControl;
class SQLiteTable;
class SQLiteTriggerListModel;
class TriggerWindowController;

// The "Triggers" tab of the Schema tab: the triggers of the selected table or view, each
// with its SQL on one coloured line, added and edited through the trigger sheet and
// removed without a question. Each change is applied at once by a rebuild that the
// document runs; unlike the other lists this one works for views too. Main thread only.
class SQLiteTriggersViewController : public SQLiteDocumentViewController
{
    Q_OBJECT
public:
    enum Segment { AddSegment = 0, RemoveSegment = 1, EditSegment = 2 };

    explicit SQLiteTriggersViewController(QObject* parent = nullptr);
    ~SQLiteTriggersViewController() override;

    [[nodiscard]] const std::shared_ptr<SQLiteTable>& table() const { return m_table; }
    // Any table is stored, none and tables that cannot be changed too, so that the list
    // never shows nor changes the triggers of a table no longer shown; the buttons are
    // then disabled. A table of another name (ignoring case) clears the selection.
    void setTable(const std::shared_ptr<SQLiteTable>& table);
    void reloadData();
    void toggleUIButtons();

    void onTriggerSegment(int segment);
    void addTrigger();
    void editTriggerAtRow(int row);
    void removeTriggerAtRow(int row);
    void onDoubleClickedTriggerRow(int row);

    // The one-line SQL of `row` coloured with the theme of selected rows or of the others.
    [[nodiscard]] VTMutableAttributedString colouredSQL(const QString& line, int row);

    [[nodiscard]] SQLiteTriggerListModel* model() const { return m_model; }
    [[nodiscard]] QTableView* triggerTableView() const { return m_triggerTableView; }
    [[nodiscard]] QToolButton* segment(int segment) const;
    [[nodiscard]] QWidget* triggerSegmentedControl() const;
    // The sheet of the last add or edit.
    [[nodiscard]] TriggerWindowController* triggerWindowController() const;

protected:
    QWidget* loadView() override;

private:
    [[nodiscard]] bool isEditable() const;
    [[nodiscard]] int selectedRow() const;
    // Shows the sheet over the trigger at `row` of the working copy and rebuilds from the
    // copy on 1.
    void editTrigger(const std::shared_ptr<SQLiteTable>& workingCopy, int row);

    std::shared_ptr<SQLiteTable> m_table;
    SQLiteTriggerListModel* m_model = nullptr;
    SQLHighlighter* m_sqlHighlighter = nullptr;
    bool m_keywordsCached = false;
    QPointer<QTableView> m_triggerTableView;
    QPointer<SQLiteSegmentedControl> m_segmentedControl;
    QPointer<QObject> m_triggerWindowController;
};
