#pragma once

#include "SQLiteStructuralEdit.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QWidget;
class SQLiteDocument;
class SQLiteTable;

// What the user sees of a document's structural edits (SQLiteStructuralEdit): each edit
// runs later on the main thread, one to its end before the next, behind a progress sheet
// on the given window (by default the document's); a failure ends the sheet and shows the
// error as a sheet on that window.
class SQLiteStructuralEditRunner : public QObject
{
    Q_OBJECT
public:
    explicit SQLiteStructuralEditRunner(SQLiteDocument& document);

    // Returns at once. On success: `success`, then the document's tableStructureUpdated(),
    // then the document is marked edited; the sheet ends afterwards. On failure: the sheet
    // ends, the error is shown, then `failure` (optional) runs.
    void run(const std::shared_ptr<SQLiteTable>& table, SQLiteStructuralEdit::EditBlock block, QWidget* window,
             std::function<void()> success, std::function<void()> failure, const QString& progressTitle);

private:
    void runNow(const std::shared_ptr<SQLiteTable>& table, const SQLiteStructuralEdit::EditBlock& block,
                const QPointer<QWidget>& window, const std::function<void()>& success,
                const std::function<void()>& failure, const QString& progressTitle);

    SQLiteDocument& m_document;
};
