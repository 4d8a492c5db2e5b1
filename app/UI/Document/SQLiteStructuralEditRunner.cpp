#include "SQLiteStructuralEditRunner.h"

#include "ApplicationPreferences.h"
#include "ProgressWindowController.h"
#include "SQLiteConnection.h"
#include "SQLiteDocument.h"
#include "VTAssert.h"
#include "VTDispatch.h"
#include "VTErrorAlert.h"

#include <spdlog/spdlog.h>

SQLiteStructuralEditRunner::SQLiteStructuralEditRunner(SQLiteDocument& document)
    : QObject(&document)
    , m_document(document)
{
}

void SQLiteStructuralEditRunner::run(const std::shared_ptr<SQLiteTable>& table, SQLiteStructuralEdit::EditBlock block,
                                     QWidget* window, std::function<void()> success, std::function<void()> failure,
                                     const QString& progressTitle)
{
    VT_ASSERT(success != nullptr, "updateTable needs a success handler.");
    QPointer<QWidget> target(window);
    VTDispatch::main(
        [this, table, block = std::move(block), target, success = std::move(success), failure = std::move(failure),
         progressTitle] { runNow(table, block, target, success, failure, progressTitle); },
        this);
}

void SQLiteStructuralEditRunner::runNow(const std::shared_ptr<SQLiteTable>& table,
                                        const SQLiteStructuralEdit::EditBlock& block, const QPointer<QWidget>& window,
                                        const std::function<void()>& success, const std::function<void()>& failure,
                                        const QString& progressTitle)
{
    if (m_document.isClosed())
        return;
    QWidget* sheetWindow = window ? window.data() : m_document.windowForSheet();
    auto* progress = new ProgressWindowController;
    progress->setLabelString(progressTitle);
    if (sheetWindow)
        progress->beginSheetModalForWindow(sheetWindow, nullptr);
    const QPointer<ProgressWindowController> sheet(progress);
    const auto endSheet = [sheet] {
        if (!sheet)
            return;
        if (sheet->isVisible())
            sheet->endSheetWithReturnCode(0);
        sheet->deleteLater();
    };

    VTError error;
    bool updated = false;
    if (const std::shared_ptr<SQLiteConnection>& database = m_document.database())
        updated = SQLiteStructuralEdit::run(*database, table, block,
                                            ApplicationPreferences::sharedInstance().enforceForeignKeys(), &error);
    else
        error = SQLiteConnection::notOpenError();

    if (updated) {
        success();
        m_document.tableStructureUpdated();
        // An edit of the structure is a change of the file whichever widget has the focus.
        m_document.updateChangeCountForced(VTDocument::ChangeDone);
        VTDispatch::main(endSheet, this);
        return;
    }
    const QPointer<QWidget> errorWindow(sheetWindow);
    VTDispatch::main(
        [this, endSheet, error, errorWindow, failure] {
            endSheet();
            if (SQLiteStructuralEdit::isUniqueConstraintFailure(error))
                spdlog::info("Possible pk violation");
            spdlog::error("Structural edit failed: {}", error.localizedDescription().toStdString());
            VTErrorAlert::showSheetModalForWindow(errorWindow ? errorWindow.data() : m_document.windowForSheet(),
                                                  error);
            if (failure)
                failure();
        },
        this);
}
