#pragma once
// A database opened as a document in its window, with the helpers the designer sheets'
// tests share: running SQL on the document's working copy, finding the live models and
// waiting for sheets and alerts.

#include "ConfirmChangesWindowController.h"
#include "DocumentWindowFixture.h"
#include "ProgressWindowController.h"
#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"
#include "SQLiteStructuralEditRunner.h"
#include "SQLiteTable.h"
#include "SQLiteTestFiles.h"
#include "SheetController.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTemporaryDir>

class DesignerTest : public DocumentWindowFixture<>
{
protected:
    // Makes the database with `script` and opens it.
    void openWith(const QString& script)
    {
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("designer.sqlite"));
        VTError error;
        ASSERT_TRUE(SQLiteTestFiles::runScript(path, script, &error)) << error.toString().toStdString();
        openInWindow(path);
    }

    // The first column of the first row on the document's working copy, or an invalid value.
    QVariant scalar(const QString& sql)
    {
        auto cursor = doc->database()->executeQuery(sql);
        return cursor && cursor->next() ? cursor->value(0) : QVariant();
    }

    // Runs the window's events for `atLeastMs`, then until no progress sheet has shown for
    // a while: the look-ups and edits those events started run on other threads behind
    // progress sheets, one sheet after another.
    // The document's queue of edits counts as well: a window thread starved of the processor
    // may find no sheet showing between one step and the next.
    void settleEdits(int atLeastMs = 50)
    {
        TestSupport::pumpEvents(atLeastMs);
        QElapsedTimer quiet;
        quiet.start();
        TestSupport::pumpUntil(
            [this, &quiet] {
                if (doc) {
                    const auto* edits = doc->findChild<SQLiteStructuralEditRunner*>();
                    if (edits && edits->isBusy())
                        quiet.restart();
                }
                for (QWidget* widget : QApplication::allWidgets()) {
                    auto* sheet = qobject_cast<ProgressWindowController*>(widget);
                    if (sheet && sheet->isVisible())
                        quiet.restart();
                }
                return quiet.elapsed() > 30;
            },
            120000);
    }

    // The column names of the table in the database, in their order.
    QStringList columnNames(const QString& table)
    {
        QStringList names;
        auto cursor = doc->database()->executeQuery(QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table));
        while (cursor && cursor->next())
            names << cursor->value(0).toString();
        return names;
    }

    std::shared_ptr<SQLiteTable> live(const QString& name) const { return doc->tableFromTableName(name); }

    // Shows the sheet on the document window; its code lands in `endedWith`, and the
    // schema is read again after 1 as the openers do.
    void show(SheetController* sheet)
    {
        endedWith = -1;
        sheet->beginSheetModalForWindow(doc->windowForSheet(), [this](qint64 code) {
            endedWith = code;
            if (code == 1)
                doc->reloadSchema(false);
        });
        ASSERT_TRUE(TestSupport::pumpUntil([sheet] { return sheet->isVisible(); }));
    }

    bool waitForEnd()
    {
        return TestSupport::pumpUntil([this] { return endedWith >= 0; });
    }

    // The visible alert on `window`, waited for; null when none comes.
    static QMessageBox* alertOn(QWidget* window)
    {
        QMessageBox* found = nullptr;
        TestSupport::pumpUntil([&] { return (found = visibleAlertOn(window)) != nullptr; });
        return found;
    }
    // The alert shown on `window` within `milliseconds`: a short look for one that must not come.
    static QMessageBox* alertWithin(QWidget* window, int milliseconds)
    {
        QMessageBox* found = nullptr;
        TestSupport::pumpWhileWatching([&] { return (found = visibleAlertOn(window)) != nullptr; }, milliseconds);
        return found;
    }
    static QMessageBox* visibleAlertOn(QWidget* window)
    {
        QMessageBox* found = nullptr;
        for (QMessageBox* box : window->findChildren<QMessageBox*>()) {
            if (box->isVisible())
                found = box;
        }
        return found;
    }

    // The visible confirm sheet other than `previous`, waited for; null when none comes.
    static ConfirmChangesWindowController* confirmSheet(const ConfirmChangesWindowController* previous = nullptr)
    {
        ConfirmChangesWindowController* found = nullptr;
        TestSupport::pumpUntil([&] {
            for (QWidget* widget : QApplication::allWidgets()) {
                auto* sheet = qobject_cast<ConfirmChangesWindowController*>(widget);
                if (sheet && sheet != previous && sheet->isVisible())
                    found = sheet;
            }
            return found != nullptr;
        });
        return found;
    }

    // Closes the alert with its first button and lets it go.
    static void dismiss(QMessageBox* alert)
    {
        alert->buttons().constFirst()->click();
        TestSupport::pumpEvents(20);
    }

    QTemporaryDir dir;
    qint64 endedWith = -1;
};
