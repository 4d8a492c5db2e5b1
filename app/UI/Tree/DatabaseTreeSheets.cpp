/*
 * Opens the designer's sheets for the database tree through replaceable hooks. useDesignerSheets
 * fills each hook with a function that makes a controller, hands it its data and passes it to
 * showAndDelete, which shows it and deletes it after the result is read. The show methods call the
 * matching hook, or report code 0 themselves when it is unset, so the caller's callback is
 * answered either way.
 */
#include "DatabaseTreeSheets.h"

#include "ConfirmChangesWindowController.h"
#include "ProgressWindowController.h"
#include "RenameTableWindowController.h"
#include "SQLiteDocument.h"
#include "TableDesignerWindowController.h"
#include "ViewDesignerWindowController.h"

#include <QPointer>

namespace {

// Shows `sheet` on `window`; once it has ended, `ended` reads it, then it goes.
template<typename Sheet, typename Ended>
void showAndDelete(Sheet* sheet, QWidget* window, Ended ended)
{
    // A QPointer turns null when its object is destroyed, so a sheet that goes away early, for
    // example along with its parent, is seen as null in the callback and not as a dangling
    // pointer.
    const QPointer<Sheet> guard(sheet);
    sheet->beginSheetModalForWindow(window, [guard, ended](qint64 returnCode) {
        ended(guard.data(), returnCode);
        // The pointer is tested again because `ended` runs the caller's code, which may have
        // destroyed the sheet. deleteLater waits for the event loop, so the sheet still exists
        // while this callback returns.
        if (guard)
            guard->deleteLater();
    });
}

} // namespace

void DatabaseTreeSheets::useDesignerSheets()
{
    rename = [](QWidget* window, const QString& prompt, const QString& text, NameDone done) {
        auto* sheet = new RenameTableWindowController;
        sheet->setDisplayText(prompt);
        sheet->setTextValue(text);
        // The text is read here because the sheet is deleted right after this callback. If the
        // sheet is already gone, the return code is passed on with an empty text.
        showAndDelete(sheet, window, [done](RenameTableWindowController* ended, qint64 returnCode) {
            done(returnCode, ended ? ended->textValue() : QString());
        });
    };
    confirmChanges = [](QWidget* window, SQLiteDocument* document, const QList<std::shared_ptr<SQLiteChange>>& changes,
                        Done done) {
        auto* sheet = new ConfirmChangesWindowController;
        // The list holds shared pointers, so edits made in the sheet reach the caller's own change
        // objects and need no way back through `done`.
        sheet->setChanges(changes);
        sheet->setSqlDocument(document);
        showAndDelete(sheet, window, [done](ConfirmChangesWindowController*, qint64 returnCode) { done(returnCode); });
    };
    tableDesigner = [](QWidget* window, SQLiteDocument* document, const std::shared_ptr<SQLiteTable>& table,
                       const std::shared_ptr<SQLiteTable>& originalTable, Done done) {
        auto* sheet = new TableDesignerWindowController;
        sheet->setTable(table);
        sheet->setOrigionalTable(originalTable);
        sheet->setSqlDocument(document);
        showAndDelete(sheet, window, [done](TableDesignerWindowController*, qint64 returnCode) { done(returnCode); });
    };
    viewDesigner = [](QWidget* window, SQLiteDocument* document, const std::shared_ptr<SQLiteTable>& view, Done done) {
        auto* sheet = new ViewDesignerWindowController;
        sheet->setTable(view);
        sheet->setSqlDocument(document);
        showAndDelete(sheet, window, [done](ViewDesignerWindowController*, qint64 returnCode) { done(returnCode); });
    };
}

void DatabaseTreeSheets::showRename(QWidget* window, const QString& prompt, const QString& text,
                                    const NameDone& done) const
{
    // With no hook, `done` runs before this method returns, so callers must be ready for an answer
    // during the call. `done` itself must be set, since calling an empty std::function throws.
    if (rename)
        rename(window, prompt, text, done);
    else
        done(0, QString());
}

void DatabaseTreeSheets::showConfirmChanges(QWidget* window, SQLiteDocument* document,
                                            const QList<std::shared_ptr<SQLiteChange>>& changes,
                                            const Done& done) const
{
    if (confirmChanges)
        confirmChanges(window, document, changes, done);
    else
        done(0);
}

void DatabaseTreeSheets::showTableDesigner(QWidget* window, SQLiteDocument* document,
                                           const std::shared_ptr<SQLiteTable>& table,
                                           const std::shared_ptr<SQLiteTable>& originalTable, const Done& done) const
{
    if (tableDesigner)
        tableDesigner(window, document, table, originalTable, done);
    else
        done(0);
}

void DatabaseTreeSheets::showViewDesigner(QWidget* window, SQLiteDocument* document,
                                          const std::shared_ptr<SQLiteTable>& view, const Done& done) const
{
    if (viewDesigner)
        viewDesigner(window, document, view, done);
    else
        done(0);
}
