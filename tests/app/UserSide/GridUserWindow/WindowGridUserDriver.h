#pragma once
// The user-side grid model's door (GridUserDriver) opened on the program itself: a real
// document window, driven as a user drives it. Tables are picked in the database tree,
// queries typed into the Query tab and run with Execute, cells double-clicked and typed
// into (Return), value popovers opened with Space and accepted, edit-row sheets opened
// with Edit (Data tab) or Edit Row… (Query tab), rows selected by their number and removed
// with "−", rows added with "+", titles clicked, the preference switched in the
// preferences window, the file changed by the sqlite3 shell and read again.

#include "GridUserDriver.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>

class EditRowWindowController;
class QMessageBox;
class QPushButton;
class SQLiteDataViewController;
class SQLiteDocument;
class VTResultSetViewController;
class VTResultsTableView;

class WindowGridUserDriver final : public GridUserModel::GridUserDriver
{
public:
    WindowGridUserDriver();
    ~WindowGridUserDriver() override;

    void open(const QString& path, const QByteArray& timeZone) override;
    void close() override;
    void setShowTimestampsAsDates(bool on) override;
    void showTable(const QString& name) override;
    void runQuery(const QString& sql) override;
    QStringList columnTitles() override;
    int rowCount() override;
    QStringList shownRow(int row) override;
    GridUserModel::Outcome editCell(int row, int column, const QString& typed, GridUserModel::EditWay way) override;
    GridUserModel::Outcome deleteRow(int row) override;
    GridUserModel::Outcome addRow(const QStringList& typed) override;
    void sortBy(int column) override;
    void outsideChange(const QString& sql) override;
    void save() override;
    QString databaseToRead() override;

    // The document window open now; null when none is.
    [[nodiscard]] SQLiteDocument* document() const { return m_doc; }

private:
    [[nodiscard]] SQLiteDataViewController* dataTab() const;
    // The grid the user works in now (the Data tab's, or the last result of the Query tab).
    [[nodiscard]] VTResultSetViewController* grid() const;
    [[nodiscard]] VTResultsTableView* table() const;
    [[nodiscard]] bool inQueryTab() const { return m_query; }
    // Waits until the Data tab has shown the rows it reads (if any) and the window is idle.
    void settle();
    // The alert shown over the window or one of its sheets, if any, answered with its
    // first button; its text, or nothing.
    std::optional<QString> takeAlert(int waitMs);
    // Answers the alert with its first button; its words.
    static QString answerAlert(QMessageBox* alert);
    GridUserModel::Outcome afterChange(int waitMs = 0);
    // Where a cell that takes typing opened nothing at the first try: noted (noteRetry), a
    // stray editor left, and the window idle, for the second try.
    void readyForSecondTry(const char* act, int row, int column);
    GridUserModel::Outcome typeInCellEditor(int row, int column, const QString& typed);
    GridUserModel::Outcome typeInPopover(int row, int column, const QString& typed);
    GridUserModel::Outcome typeInSheet(int row, int column, const QString& typed);
    // Types into the open sheet's field of column `column`; false when it takes no typing.
    static bool typeIntoSheetField(EditRowWindowController* sheet, int column, const QString& typed);
    // Accepts the open sheet; the outcome (an alert inside it refuses).
    GridUserModel::Outcome acceptSheet(EditRowWindowController* sheet);
    // The place the row added last shows at now, found by what stays its own.
    [[nodiscard]] int findAddedRow(int hint);
    [[nodiscard]] QVariantList storedRow(int row) const;
    // The row selected for the Data tab's button `segment`; the button, or null where it
    // stays disabled once the window is idle.
    QPushButton* selectRowFor(int row, int segment);

    SQLiteDocument* m_doc = nullptr;
    QByteArray m_zone;
    bool m_query = false;
    // The row "+" added: the values that name it (the rowid the Data tab carries, else its
    // key), by their places in the stored row.
    QList<int> m_addedIdentityColumns;
    QVariantList m_addedIdentity;
};
