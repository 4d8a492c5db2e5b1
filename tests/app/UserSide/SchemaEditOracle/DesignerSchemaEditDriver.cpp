/*
 * Plays one schema edit through a real document window and reports whether it was applied, what
 * refused it and which objects the confirm sheets named. The edit opens a document on the file,
 * waits for its schema to load, runs the session statements on the document's connection, then
 * drives the tree or the column grid. From there a polling loop pumps events and answers the
 * sheets and alerts until the document reads as edited, an alert appears or the screen goes quiet.
 * Temp schema is read and the file saved before the document is closed, since both need its live
 * connection.
 */
#include "DesignerSchemaEditDriver.h"

#include "ConfirmChangesWindowController.h"
#include "ProgressWindowController.h"
#include "SQLiteChangeListModel.h"
#include "SQLiteColumnGridModel.h"
#include "SQLiteColumnGridView.h"
#include "SQLiteConnection.h"
#include "SQLiteDatabaseTreeViewController.h"
#include "SQLiteDocument.h"
#include "SQLiteLexer.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "SQLiteTableColumnDesignerViewController.h"
#include "DatabaseTreeActions.h"
#include "TableDesignerWindowController.h"
#include "TestSupport.h"
#include "VTDispatch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>

#include <memory>

using SchemaEditOracle::Edit;
using SchemaEditOracle::EditResult;

namespace {

// Widgets left on screen before an edit began (by the documents of earlier edits): none is
// this edit's sheet, alert or progress.
using Earlier = QSet<const QWidget*>;

// Returns the first visible widget of the type, or null. `other` leaves out one already dealt with
// that may still be closing.
template <typename Widget>
Widget* visible(const Widget* other = nullptr, const Earlier& earlier = {})
{
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* found = qobject_cast<Widget*>(widget);
        if (found && found != other && found->isVisible() && !earlier.contains(found))
            return found;
    }
    return nullptr;
}

// The addresses are only compared later, never followed, so it does not matter if a widget in the
// set has since been destroyed.
Earlier onScreen()
{
    Earlier widgets;
    for (QWidget* widget : QApplication::allWidgets()) {
        if (widget->isVisible())
            widgets.insert(widget);
    }
    return widgets;
}

// Measures how long the window's thread goes without handling its events: a timer that
// should fire every 5 ms notes the longest gap between two of its ticks.
class WaitMeter
{
public:
    WaitMeter()
    {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // restart() returns the time since the last tick and begins the next gap in one step.
            // Ticks at 5, 10 and 260 ms give gaps of 5, 5 and 250, so 250 is kept.
            m_longest = std::max(m_longest, m_clock.restart());
        });
        m_timer.start(5);
    }
    // Counts the gap still open as well: a block that has just ended may not have been followed by
    // a tick yet.
    [[nodiscard]] qint64 longest() const { return std::max(m_longest, m_clock.elapsed()); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

// Writes refusals and sheet objects straight into the caller's result, which must outlive it. The
// set of earlier widgets is copied.
class Session
{
public:
    Session(SQLiteDocument& document, EditResult& result, const Earlier& earlier)
        : m_document(document)
        , m_result(result)
        , m_earlier(earlier)
    {
    }

    // Pumps the window until the edit is over: each confirm sheet that comes is read and
    // accepted, an alert is what the window answered (its text the refusal). Over when
    // `done` says so, at an alert, or when nothing is on screen for a while. A window still
    // busy after ten minutes has hung: that is its answer.
    bool follow(const std::function<bool()>& done)
    {
        // `quiet` starts again at each sheet and while progress shows; `total` never does, so it
        // bounds the whole wait.
        QElapsedTimer quiet;
        quiet.start();
        QElapsedTimer total;
        total.start();
        const ConfirmChangesWindowController* accepted = nullptr;
        for (;;) {
            TestSupport::pumpEvents(5);
            // Asked before the screen is looked at, so an edit already done counts as success even
            // if an alert is up in the same pass.
            if (done())
                return true;
            if (total.elapsed() > 600000) {
                m_result.refusal = QStringLiteral("<the window was still busy after ten minutes>");
                return false;
            }
            if (QMessageBox* alert = visible<QMessageBox>(nullptr, m_earlier)) {
                m_result.refusal = alert->text();
                if (!alert->informativeText().isEmpty())
                    m_result.refusal += QLatin1Char(' ') + alert->informativeText();
                // The box may be deleted or merely hidden once clicked; the guarded pointer turns
                // null in the first case, so the wait covers both.
                const QPointer<QMessageBox> answered(alert);
                alert->buttons().constFirst()->click();
                TestSupport::pumpUntil([&answered] { return !answered || !answered->isVisible(); }, 60000);
                return false;
            }
            if (ConfirmChangesWindowController* sheet = visible<ConfirmChangesWindowController>(accepted, m_earlier)) {
                for (int row = 0; row < sheet->model()->rowCount(); ++row) {
                    QString object = sheet->model()->objectValue(QStringLiteral("object"), row).toString();
                    // Drops a leading label: "table: t1" has its colon at 5, and mid(7) leaves
                    // "t1". Only the first ": " counts, and text without one is kept whole.
                    const qsizetype colon = object.indexOf(QStringLiteral(": "));
                    if (colon >= 0)
                        object = object.mid(colon + 2);
                    if (!m_result.sheetObjects.contains(object))
                        m_result.sheetObjects << object;
                }
                // Keeps a sheet that is still visible on the next pass from being read and
                // accepted twice.
                accepted = sheet;
                sheet->onAccept();
                quiet.restart();
                continue;
            }
            if (visible<ProgressWindowController>(nullptr, m_earlier)) {
                quiet.restart();
                continue;
            }
            // Giving up here adds no refusal, so an edit that changed nothing and raised no alert
            // ends as not applied with an empty refusal.
            if (quiet.elapsed() > 1500)
                return done();
        }
    }

private:
    SQLiteDocument& m_document;
    EditResult& m_result;
    const Earlier m_earlier;
};

// The position in the table's column list serves as the grid row; -1 means no column matched.
qsizetype rowOf(const SQLiteTable& table, const QString& name)
{
    const auto columns = table.columns();
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (SQLiteLexer::sameText(columns.at(i)->name(), name))
            return i;
    }
    return -1;
}

// Temp objects belong to one connection, so this must be given the document's own. A query that
// yields no cursor gives an empty list.
QStringList tempSchema(SQLiteConnection& database)
{
    QStringList texts;
    auto cursor = database.executeQuery(QStringLiteral("SELECT sql FROM temp.sqlite_master ORDER BY rowid"));
    while (cursor && cursor->next())
        texts << cursor->value(0).toString();
    return texts;
}

} // namespace

EditResult DesignerSchemaEditDriver::apply(const QString& path, const Edit& edit)
{
    EditResult result;
    // Taken before the new window is shown; otherwise this edit's own widgets would be ignored.
    const Earlier earlier = onScreen();
    auto* document = new SQLiteDocument;
    int loads = 0;
    // Connected before the path is set so that no load is missed. The counter is a local, which
    // holds because finish() deletes the document before the function returns.
    QObject::connect(document, &SQLiteDocument::schemaLoaded, [&loads] { ++loads; });
    document->setFilePath(path);
    document->makeWindowControllers();
    document->showWindows();
    // Each return path must call this, and neither `document` nor `database` may be used
    // afterwards.
    const auto finish = [&] {
        if (!document->isClosed())
            document->close();
        delete document;
        VTDispatch::pool().waitForDone();
        // The window and the sheets go with deleteLater(), which the application's event
        // loop serves; the pumps here run outside one, so a long run would keep every seed's.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };
    if (!TestSupport::pumpUntil([&loads] { return loads > 0; }, 60000) || !document->database()) {
        result.refusal = QStringLiteral("<the document did not open>");
        finish();
        return result;
    }
    SQLiteConnection& database = *document->database();
    // As typed into the Query tab: they run on the document's connection.
    for (const QString& statement : edit.sessionStatements) {
        if (!database.executeUpdate(statement)) {
            result.refusal = QStringLiteral("<the session statement failed: %1>").arg(database.lastErrorMessage());
            finish();
            return result;
        }
    }
    if (!edit.sessionStatements.isEmpty()) {
        // Noted before the reload, so the load already counted is not taken for the new one: with
        // one load behind it, the wait is for the second.
        const int before = loads;
        document->reloadSchema(false);
        TestSupport::pumpUntil([&] { return loads > before; }, 20000);
    }

    Session session(*document, result, earlier);
    // Started after opening and reloading, so only the edit itself is measured.
    const WaitMeter meter;
    const auto edited = [document] { return document->isDocumentEdited(); };
    // Looked up after the reload, so tables made by the session statements can be found. Holding
    // the shared pointer keeps the table alive during the edit.
    const std::shared_ptr<SQLiteTable> table = document->tableFromTableName(edit.table);
    if (!table) {
        result.refusal = QStringLiteral("<the table is not in the document>");
        finish();
        return result;
    }

    if (edit.kind == Edit::Kind::RenameTable) {
        SQLiteDatabaseTreeViewController* tree = document->databaseTreeViewController();
        tree->actions()->processTableRename(table, edit.newName);
        // Being edited is not enough here: the tree's actions must also have finished before the
        // document is saved.
        result.applied = session.follow([&] { return edited() && !tree->actions()->isBusy(); });
    } else {
        // Lives in this block because follow() must pump events while the controller still exists.
        SQLiteTableColumnDesignerViewController controller;
        controller.setDocument(document);
        controller.view()->resize(800, 400);
        controller.setTable(table);
        controller.reloadData();
        SQLiteColumnGridModel* grid = controller.gridModel();
        const int row = int(rowOf(*table, edit.column));
        // An added column has no row yet, so -1 is accepted for that kind alone.
        if (edit.kind != Edit::Kind::AddColumn && row < 0) {
            result.refusal = QStringLiteral("<no such column>");
        } else {
            switch (edit.kind) {
            case Edit::Kind::RenameColumn:
                grid->setObjectValue(edit.newName, SQLiteColumnGridModel::FieldColumn, row);
                break;
            case Edit::Kind::Retype:
                grid->setObjectValue(edit.type, SQLiteColumnGridModel::DataTypeColumn, row);
                break;
            case Edit::Kind::SetDefault:
                grid->setObjectValue(edit.defaultText.isEmpty() ? QStringLiteral("NULL") : edit.defaultText,
                                     SQLiteColumnGridModel::DefaultColumn, row);
                break;
            case Edit::Kind::SetNotNull:
                // The cell says whether NULL is allowed, the reverse of the flag: true writes
                // false.
                grid->setObjectValue(!edit.flag, SQLiteColumnGridModel::AllowNullColumn, row);
                break;
            case Edit::Kind::MoveColumn:
                grid->moveColumn(row, edit.position);
                break;
            case Edit::Kind::DropColumn: {
                controller.columnGridView()->selectRow(row);
                controller.onDeleteColumn();
                QMessageBox* ask = nullptr;
                // The predicate stores the box it finds, so `ask` is still null if none came
                // within five seconds.
                TestSupport::pumpUntil([&] { return (ask = visible<QMessageBox>(nullptr, earlier)) != nullptr; }, 5000);
                // An alert with other text is left up for follow() to record as the refusal.
                if (ask && ask->text().startsWith(QStringLiteral("Do you really want to delete"))) {
                    // Gone before the window's answer is looked for: under load the alert
                    // may stay up a while, and would read as the edit's refusal.
                    const QPointer<QMessageBox> asked(ask);
                    asked->buttons().constFirst()->click();
                    TestSupport::pumpUntil([&asked] { return !asked || !asked->isVisible(); }, 60000);
                }
                break;
            }
            case Edit::Kind::AddColumn: {
                controller.onAddColumn();
                TableDesignerWindowController* sheet = controller.tableDesignerWindowController();
                if (!sheet || !TestSupport::pumpUntil([sheet] { return sheet->isVisible(); }, 5000)) {
                    result.refusal = QStringLiteral("<the designer sheet did not open>");
                    // Leaves only the switch: follow() still runs, and the refusal set here later
                    // overrules an applied result.
                    break;
                }
                SQLiteColumnGridModel* sheetGrid = sheet->gridModel();
                const int added = sheetGrid->rowCount() - 1;
                sheetGrid->setObjectValue(edit.newName, SQLiteColumnGridModel::FieldColumn, added);
                // The new column comes typed: the type is typed over (its size in the size
                // cell), or cleared.
                const qsizetype open = edit.type.indexOf(QLatin1Char('('));
                // "VARCHAR(20)" has its bracket at 7 and size 11: the type is left(7), the size
                // mid(8, 2), "20". A type with text after the bracket stays whole.
                const bool sized = open > 0 && edit.type.endsWith(QLatin1Char(')'));
                sheetGrid->setObjectValue(sized ? edit.type.left(open).trimmed() : edit.type,
                                          SQLiteColumnGridModel::DataTypeColumn, added);
                sheetGrid->setObjectValue(sized ? edit.type.mid(open + 1, edit.type.size() - open - 2).trimmed() : QString(),
                                          SQLiteColumnGridModel::DataTypeLengthColumn, added);
                if (!edit.defaultText.isEmpty())
                    sheetGrid->setObjectValue(edit.defaultText, SQLiteColumnGridModel::DefaultColumn, added);
                sheet->onAccept();
                break;
            }
            case Edit::Kind::RenameTable:
                break;
            }
            result.applied = session.follow(edited);
        }
    }
    m_longestWaitMs = std::max(m_longestWaitMs, meter.longest());
    // A recorded refusal wins over a document that reads as edited.
    if (result.applied && !result.refusal.isEmpty())
        result.applied = false;
    result.tempSchema = tempSchema(database);
    // Goes by the document's state, not by `applied`, so a refused edit that left changes is saved
    // too. A failed save replaces any earlier refusal.
    if (document->isDocumentEdited()) {
        VTError error;
        if (!document->save(&error)) {
            result.applied = false;
            result.refusal = QStringLiteral("<the save failed: %1>").arg(error.localizedDescription());
        }
    }
    finish();
    return result;
}
