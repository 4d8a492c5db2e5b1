#include "WindowGridUserDriver.h"

#include "AlertTestSupport.h"
#include "ApplicationPreferences.h"
#include "EditRowWindowController.h"
#include "GeneralViewController.h"
#include "GridActs.h"
#include "HeaderClick.h"
#include "PreferencesWindowController.h"
#include "QueryTabResultsViewController.h"
#include "ScopedTimeZone.h"
#include "SQLiteDataViewController.h"
#include "SQLiteDatabaseTreeViewController.h"
#include "SQLiteDocument.h"
#include "SQLiteDocumentSaver.h"
#include "SQLiteDocumentWindow.h"
#include "SQLiteQueryViewController.h"
#include "SQLiteResultSetViewControllerHelper.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "TestSupport.h"
#include "VTCellEditorViewController.h"
#include "VTPopover.h"
#include "VTPreferencesDelegateHelper.h"
#include "VTResultSetTableModel.h"
#include "VTResultSetViewController.h"
#include "VTResultsTableView.h"
#include "VTTextEdtiorViewController.h"
#include "VTTextView.h"
#include "VTUndecodedText.h"
#include "VTUserDefaults.h"
#include "VTDispatch.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QThreadPool>

#include <cstdio>

using GridUserModel::EditWay;
using GridUserModel::Outcome;

namespace {

// Long enough that only a hang reaches it.
constexpr int HangMs = 60000;

Outcome readOnly(const QString& words = {})
{
    return Outcome{Outcome::Kind::ReadOnly, words};
}

// With TABULO_GRID_DRIVER_TRACE set, each act of the driver and the time it took.
class ActTrace
{
public:
    explicit ActTrace(const char* act)
        : m_act(act)
    {
        m_clock.start();
    }
    ~ActTrace()
    {
        static const bool tracing = qEnvironmentVariableIsSet("TABULO_GRID_DRIVER_TRACE");
        if (tracing)
            std::fprintf(stderr, "DRIVER %s %lld ms\n", m_act, static_cast<long long>(m_clock.elapsed()));
    }

private:
    const char* m_act;
    QElapsedTimer m_clock;
};

// A second try the driver made, told on stderr and, where TABULO_GRID_MODEL_REPORTS names a
// folder, in its driver-retries.txt, so that a long run shows how often the window needed it.
void noteRetry(const QString& what)
{
    std::fprintf(stderr, "DRIVER RETRY %s\n", qPrintable(what));
    if (const QString folder = qEnvironmentVariable("TABULO_GRID_MODEL_REPORTS"); !folder.isEmpty()) {
        QFile file(QDir(folder).filePath(QStringLiteral("driver-retries.txt")));
        if (file.open(QIODevice::Append))
            file.write(what.toUtf8() + '\n');
    }
}

} // namespace

WindowGridUserDriver::WindowGridUserDriver()
{
    // No default-application question over the window; the file is read again when the
    // user asks (an outside change), not when the watcher notices it.
    VTUserDefaults::standardUserDefaults().setBool(true, QStringLiteral("DoNotAskForFileAssociation"));
    ApplicationPreferences::sharedInstance().setSqliteAutoReloadDatabase(false);
    ApplicationPreferences::sharedInstance().setEnforceForeignKeys(true);
    VTPreferencesDelegateHelper::sharedInstance().setQueryExecutionStyle(VTPreferencesDelegateHelper::ExecuteAll);
}

WindowGridUserDriver::~WindowGridUserDriver()
{
    close();
}

void WindowGridUserDriver::open(const QString& path, const QByteArray& timeZone)
{
    const ActTrace trace("open");
    close();
    m_zone = timeZone;
    TestSupport::ScopedTimeZone::set(timeZone);
    m_doc = new SQLiteDocument;
    m_doc->setFilePath(path);
    int loads = 0;
    QObject::connect(m_doc, &SQLiteDocument::schemaLoaded, m_doc, [&loads] { ++loads; });
    m_doc->makeWindowControllers();
    m_doc->showWindows();
    TestSupport::pumpUntil([&] { return loads > 0; }, HangMs);
    QObject::disconnect(m_doc, &SQLiteDocument::schemaLoaded, m_doc, nullptr);
    m_doc->documentWindow()->resize(1200, 800);
    // The reload's pause for the window to settle, shortened as the reload tests shorten it:
    // what the pause waits for is the same.
    SQLiteFileWatcher::Timing timing = m_doc->fileWatchTiming();
    timing.settleDelayMs = 20;
    m_doc->setFileWatchTiming(timing);
    m_query = false;
    m_doc->onData();
    QApplication::processEvents();
}

void WindowGridUserDriver::close()
{
    const ActTrace trace("close");
    if (!m_doc)
        return;
    takeAlert(0);
    if (!m_doc->isClosed()) {
        m_doc->documentWindow()->close();
        TestSupport::pumpUntil(
            [&] {
                takeAlert(0);
                return m_doc->isClosed();
            },
            HangMs);
    }
    if (!m_doc->isClosed())
        m_doc->close();
    delete m_doc;
    m_doc = nullptr;
    VTDispatch::pool().waitForDone();
    QApplication::processEvents();
}

void WindowGridUserDriver::setShowTimestampsAsDates(bool on)
{
    const ActTrace trace("setShowTimestampsAsDates");
    PreferencesWindowController preferences;
    preferences.showWindow();
    QCheckBox* box = preferences.generalViewController()->displayTimestampAsDateCell();
    if (box->isChecked() != on)
        QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(4, box->height() / 2));
    if (box->isChecked() != on)
        box->setChecked(on); // the click missed the box on this style
    preferences.onAccept();
    QApplication::processEvents();
    settle();
}

SQLiteDataViewController* WindowGridUserDriver::dataTab() const
{
    return m_doc ? m_doc->dataViewController() : nullptr;
}

VTResultSetViewController* WindowGridUserDriver::grid() const
{
    if (!m_doc)
        return nullptr;
    if (!m_query)
        return dataTab() ? dataTab()->grid() : nullptr;
    SQLiteQueryViewController* tab = m_doc->queryViewController();
    const QList<VTResultSetViewController*> grids =
        tab && tab->queryTabResultsViewController() ? tab->queryTabResultsViewController()->resultSetViewControllers()
                                                    : QList<VTResultSetViewController*>();
    return grids.isEmpty() ? nullptr : grids.last();
}

VTResultsTableView* WindowGridUserDriver::table() const
{
    VTResultSetViewController* shown = grid();
    return shown ? shown->resultsTableView() : nullptr;
}

void WindowGridUserDriver::settle()
{
    if (!m_doc)
        return;
    TestSupport::pumpUntil([&] { return !m_doc->isReloading() && !(dataTab() && dataTab()->isReading()); }, HangMs);
    QApplication::processEvents();
}

std::optional<QString> WindowGridUserDriver::takeAlert(int waitMs)
{
    if (!m_doc)
        return std::nullopt;
    QMessageBox* found = nullptr;
    // A look of `waitMs` for an alert that may not come.
    TestSupport::pumpWhileWatching(
        [&] {
            for (QWidget* widget : QApplication::allWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box && box->isVisible())
                    found = box;
            }
            return found != nullptr;
        },
        waitMs);
    if (!found)
        return std::nullopt;
    return answerAlert(found);
}

QString WindowGridUserDriver::answerAlert(QMessageBox* alert)
{
    QString words = alert->text();
    if (!alert->informativeText().isEmpty())
        words += QLatin1Char(' ') + alert->informativeText();
    const QList<QAbstractButton*> buttons = alert->buttons();
    if (!buttons.isEmpty())
        buttons.first()->click();
    else
        alert->reject();
    QApplication::processEvents();
    return words;
}

Outcome WindowGridUserDriver::afterChange(int waitMs)
{
    QApplication::processEvents();
    std::optional<QString> said = takeAlert(waitMs);
    settle();
    if (!said)
        said = takeAlert(0);
    settle();
    if (said)
        return Outcome{Outcome::Kind::Refused, *said};
    return {};
}

void WindowGridUserDriver::showTable(const QString& name)
{
    const ActTrace trace("showTable");
    if (!m_doc)
        return;
    m_query = false;
    m_doc->onData();
    QApplication::processEvents();
    SQLiteDataViewController* tab = dataTab();
    SQLiteDatabaseTreeViewController* tree = m_doc->databaseTreeViewController();
    QSignalSpy shown(tab, &SQLiteDataViewController::rowsShown);
    // Picked again, as a person does who clicks another item and back: the rows read afresh.
    if (tab->table() && tab->table()->name() == name)
        tree->deselectAll();
    tree->selectByTitle(name, 0);
    QApplication::processEvents();
    if (!tab->table() || tab->table()->name() != name) {
        // Not in the tree's sections as shown: the document picks it as the tree would.
        tab->setTable(m_doc->tableFromTableName(name));
        tab->reloadData(true);
    }
    TestSupport::pumpUntil([&] { return !shown.isEmpty() && !tab->isReading(); }, HangMs);
    settle();
}

void WindowGridUserDriver::runQuery(const QString& sql)
{
    const ActTrace trace("runQuery");
    if (!m_doc)
        return;
    m_doc->onQuery();
    QApplication::processEvents();
    SQLiteQueryViewController* tab = m_doc->queryViewController();
    m_query = true;
    TestSupport::pumpUntil([&] { return tab->executeButton()->isEnabled(); }, HangMs);
    tab->queryTextView()->setPlainText(sql);
    QSignalSpy finished(tab, &SQLiteQueryViewController::executionFinished);
    // Execute (while the run goes on the button stops it: it is pressed once).
    QTest::mouseClick(tab->executeButton(), Qt::LeftButton);
    TestSupport::pumpUntil([&] { return !finished.isEmpty(); }, HangMs);
    TestSupport::pumpUntil(
        [&] {
            return tab->queryTabResultsViewController()->resultsMessageTextView()->toPlainText()
                   != QueryTabResultsViewController::ExecutingQueryText;
        },
        HangMs);
    // The grid knows whether it can be edited once its key search has ended.
    TestSupport::pumpUntil(
        [&] {
            VTResultSetViewController* shown = grid();
            const auto helper = shown ? std::dynamic_pointer_cast<SQLiteResultSetViewControllerHelper>(
                                            shown->resultSetQueryDetails())
                                      : nullptr;
            return shown && (!helper || !helper->isLoadingPrimaryKeys());
        },
        HangMs);
    TestSupport::pumpEvents(20);
}

QStringList WindowGridUserDriver::columnTitles()
{
    QStringList titles;
    VTResultSetViewController* shown = grid();
    if (!shown)
        return titles;
    VTResultSetTableModel* model = shown->model();
    for (int column = 0; column < model->columnCount(); ++column)
        titles << model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    return titles;
}

int WindowGridUserDriver::rowCount()
{
    VTResultSetViewController* shown = grid();
    return shown ? int(shown->model()->availableRowCount()) : 0;
}

QStringList WindowGridUserDriver::shownRow(int row)
{
    QStringList texts;
    VTResultSetViewController* shown = grid();
    if (!shown)
        return texts;
    VTResultSetTableModel* model = shown->model();
    for (int column = 0; column < model->columnCount(); ++column) {
        // As the cell draws it: the display rule's text, "NULL" for NULL.
        const QString text = model->stringValue(row, column, true);
        texts << (text.isNull() ? QStringLiteral("NULL") : text);
    }
    return texts;
}

QVariantList WindowGridUserDriver::storedRow(int row) const
{
    VTResultSetViewController* shown = grid();
    if (!shown)
        return {};
    const VTResultSetTableModel::Snapshot snapshot = shown->model()->snapshot();
    const qsizetype source = snapshot.sourceRow(row);
    return source < 0 ? QVariantList() : snapshot.rows->at(source).toList();
}

Outcome WindowGridUserDriver::editCell(int row, int column, const QString& typed, EditWay way)
{
    const ActTrace trace("editCell");
    if (!table() || row < 0 || row >= rowCount() || column < 0 || column >= columnTitles().size())
        return readOnly();
    switch (way) {
    case EditWay::CellEditor:
        return typeInCellEditor(row, column, typed);
    case EditWay::ValuePopover:
        return typeInPopover(row, column, typed);
    case EditWay::EditRowSheet:
        return typeInSheet(row, column, typed);
    }
    return readOnly();
}

void WindowGridUserDriver::readyForSecondTry(const char* act, int row, int column)
{
    noteRetry(QStringLiteral("%1: row %2 column %3, editing %4, reading %5")
                  .arg(QLatin1String(act))
                  .arg(row)
                  .arg(column)
                  .arg(table()->isEditingCell())
                  .arg(dataTab() && dataTab()->isReading()));
    if (table()->isEditingCell())
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : table(), Qt::Key_Escape);
    settle();
}

Outcome WindowGridUserDriver::typeInCellEditor(int row, int column, const QString& typed)
{
    QLineEdit* field = TestSupport::doubleClickCell(table(), row, column);
    if (!field && !TestSupport::visibleMessageBox()) {
        // A busy machine may show the editor a moment later.
        TestSupport::pumpWhileWatching([&] { return table()->openCellEditor() || TestSupport::visibleMessageBox(); }, 300);
        field = qobject_cast<QLineEdit*>(table()->openCellEditor());
    }
    const QModelIndex cell = table()->model()->index(row, column);
    if (!field && (table()->model()->flags(cell) & Qt::ItemIsEditable) && !TestSupport::visibleMessageBox()) {
        // A cell the grid takes typing in, yet nothing came and nothing was said: once the
        // window is idle, a second double-click, as a person gives who saw the first do nothing.
        readyForSecondTry("cell editor", row, column);
        field = TestSupport::doubleClickCell(table(), row, column);
    }
    if (!field) {
        // No editor: the cell is read-only (a reason, where the window gives one).
        const std::optional<QString> said = takeAlert(200);
        return readOnly(said.value_or(QString()));
    }
    if (typed.isEmpty() && field->text().isEmpty()) {
        // The empty text typed where the editor opened empty (a NULL): a key pressed and
        // taken back, as a person does who means the empty text.
        QTest::keyClick(field, Qt::Key_Space);
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClick(field, Qt::Key_Return);
        return afterChange();
    }
    // The grid writes what was typed at Return, and says so at once where it refuses.
    TestSupport::typeOverAndReturn(field, typed);
    return afterChange();
}

Outcome WindowGridUserDriver::typeInPopover(int row, int column, const QString& typed)
{
    TestSupport::spaceOnCell(table(), row, column);
    const auto openPopover = [&] { return m_query ? grid()->editorPopover() : dataTab()->editorPopover(); };
    VTPopover* popover = openPopover();
    const QVariant value = storedRow(row).value(column);
    const bool showsText = value.typeId() == QMetaType::QString || VTUndecodedText::isUndecodedText(value);
    if (!popover && showsText && !TestSupport::visibleMessageBox()) {
        // A text cell, yet nothing opened and nothing was said: once the window is idle,
        // Space again, as a person presses it again who saw the first press do nothing.
        readyForSecondTry("value popover", row, column);
        TestSupport::spaceOnCell(table(), row, column);
        popover = openPopover();
    }
    auto* editor = popover ? qobject_cast<VTTextEdtiorViewController*>(popover->contentViewController()) : nullptr;
    if (!popover || !editor) {
        if (popover)
            popover->close();
        QApplication::processEvents();
        return readOnly(takeAlert(0).value_or(QString()));
    }
    if (editor->isReadOnly()) {
        const QString words = editor->labelTextField()->text();
        popover->close();
        QApplication::processEvents();
        return readOnly(words);
    }
    QPlainTextEdit* text = editor->textView();
    text->setFocus();
    text->selectAll();
    QTest::keyClick(text, Qt::Key_Delete);
    TestSupport::typeKeys(text, typed);
    QTest::mouseClick(editor->acceptButton(), Qt::LeftButton);
    return afterChange();
}

bool WindowGridUserDriver::typeIntoSheetField(EditRowWindowController* sheet, int column, const QString& typed)
{
    // The empty text where the field shows none (a NULL): a key pressed and taken back, as a
    // person does who means the empty text.
    return TestSupport::typeIntoEditRowField(sheet, column, typed, true);
}

Outcome WindowGridUserDriver::acceptSheet(EditRowWindowController* sheet)
{
    QPointer<EditRowWindowController> open(sheet);
    const auto sheetAlert = [&]() -> QMessageBox* {
        if (!open)
            return nullptr;
        for (QMessageBox* box : open->findChildren<QMessageBox*>())
            if (box->isVisible())
                return box;
        return nullptr;
    };
    if (!open->acceptButton()->isEnabled()) {
        // Nothing was changed in the sheet: Cancel is what is left.
        open->onCancel();
        QApplication::processEvents();
        return afterChange();
    }
    QTest::mouseClick(open->acceptButton(), Qt::LeftButton);
    TestSupport::pumpUntil([&] { return !open || !open->isVisible() || sheetAlert(); }, HangMs);
    if (QMessageBox* alert = sheetAlert()) {
        const QString words = answerAlert(alert);
        if (open)
            open->onCancel();
        QApplication::processEvents();
        settle();
        return Outcome{Outcome::Kind::Refused, words};
    }
    return afterChange(50);
}

Outcome WindowGridUserDriver::typeInSheet(int row, int column, const QString& typed)
{
    QPointer<EditRowWindowController> sheet;
    if (m_query) {
        // The context menu's Edit Row… on the cell.
        VTResultSetViewController* shown = grid();
        TestSupport::clickCell(table(), row, column);
        shown->resultTableViewWillShowMenu(table());
        if (!shown->editMenuItem() || !shown->editMenuItem()->isEnabled())
            return readOnly();
        shown->editMenuItem()->trigger();
        sheet = shown->editRowWindowController();
    } else {
        QPushButton* edit = selectRowFor(row, SQLiteDataViewController::EditSegment);
        if (!edit)
            return readOnly();
        QTest::mouseClick(edit, Qt::LeftButton);
        sheet = dataTab()->addRowWindowController();
    }
    QApplication::processEvents();
    if (!sheet)
        return readOnly(takeAlert(0).value_or(QString()));
    TestSupport::pumpUntil([&] { return !sheet || !sheet->isLoading(); }, HangMs);
    // The sheet lists the table's columns; the grid's column is found there by its name.
    const QString title = columnTitles().value(column);
    int field = -1;
    for (int i = 0; i < sheet->columns().size(); ++i)
        if (sheet->columns().at(i).columnName == title)
            field = i;
    if (field < 0 || !typeIntoSheetField(sheet, field, typed)) {
        sheet->onCancel();
        QApplication::processEvents();
        return readOnly();
    }
    return acceptSheet(sheet);
}

Outcome WindowGridUserDriver::deleteRow(int row)
{
    const ActTrace trace("deleteRow");
    if (m_query || !table() || row < 0 || row >= rowCount())
        return readOnly();
    QPushButton* remove = selectRowFor(row, SQLiteDataViewController::RemoveSegment);
    if (!remove)
        return readOnly();
    QTest::mouseClick(remove, Qt::LeftButton);
    return afterChange(50);
}

QPushButton* WindowGridUserDriver::selectRowFor(int row, int segment)
{
    TestSupport::selectRowAlone(table(), row);
    QPushButton* button = dataTab()->dataButton(static_cast<SQLiteDataViewController::DataSegment>(segment));
    if (button->isEnabled())
        return button;
    // The button follows the selection and the end of a read; a window starved of the
    // processor may not have caught up. Once it is idle, the row is selected again, as a
    // person does who sees the button stay grey a moment.
    const QList<int> selected = table()->selectedRowIndexes();
    settle();
    TestSupport::selectRowAlone(table(), row);
    if (!button->isEnabled())
        return nullptr;
    noteRetry(QStringLiteral("data button %1: row %2 (selected before: %3), enabled once the window was idle")
                  .arg(segment)
                  .arg(row)
                  .arg(selected.size() == 1 ? QString::number(selected.first()) : QString::number(selected.size()) + QStringLiteral(" rows")));
    return button;
}

int WindowGridUserDriver::findAddedRow(int hint)
{
    const auto matches = [&](int row) {
        const QVariantList values = storedRow(row);
        for (int i = 0; i < m_addedIdentityColumns.size(); ++i) {
            const int column = m_addedIdentityColumns[i];
            if (column >= values.size() || values[column] != m_addedIdentity[i]
                || values[column].typeId() != m_addedIdentity[i].typeId())
                return false;
        }
        return true;
    };
    if (m_addedIdentityColumns.isEmpty() || (hint >= 0 && hint < rowCount() && matches(hint)))
        return hint;
    int found = -1;
    for (int row = 0; row < rowCount(); ++row) {
        if (!matches(row))
            continue;
        if (found >= 0)
            return hint; // two rows alike: where it was
        found = row;
    }
    return found >= 0 ? found : hint;
}

Outcome WindowGridUserDriver::addRow(const QStringList& typed)
{
    const ActTrace trace("addRow");
    SQLiteDataViewController* tab = dataTab();
    if (m_query || !tab || !tab->table())
        return readOnly();
    QPushButton* add = tab->dataButton(SQLiteDataViewController::AddSegment);
    if (!add->isEnabled())
        return readOnly();
    const QList<std::shared_ptr<SQLiteTableColumn>> columns = tab->table()->columns();
    QTest::mouseClick(add, Qt::LeftButton);
    const auto sheetShown = [&] { return tab->addRowWindowController() && tab->addRowWindowController()->isVisible(); };
    TestSupport::pumpUntil(
        [&] {
            return sheetShown() || (!tab->isReading() && (table()->isEditingCell() || TestSupport::visibleMessageBox()));
        },
        3000);
    if (sheetShown()) {
        // SQLite refused the blank row: the sheet asks for the values.
        QPointer<EditRowWindowController> sheet = tab->addRowWindowController();
        TestSupport::pumpUntil([&] { return !sheet || !sheet->isLoading(); }, HangMs);
        for (int i = 0; i < typed.size() && i < sheet->columns().size(); ++i)
            if (!typed[i].isEmpty())
                typeIntoSheetField(sheet, i, typed[i]);
        Outcome outcome = acceptSheet(sheet);
        outcome.askedForValues = true;
        return outcome;
    }
    settle();
    if (!table()->isEditingCell()) {
        if (const std::optional<QString> said = takeAlert(0))
            return Outcome{Outcome::Kind::Refused, *said};
    }
    // The blank row is in; its editor stands on the first cell after the leading key. The
    // cells are typed in order, each by a double-click, so the editor opened is left first.
    int row = table()->isEditingCell() ? table()->currentIndex().row() : rowCount() - 1;
    if (QWidget* open = table()->openCellEditor())
        QTest::keyClick(open, Qt::Key_Escape);
    QApplication::processEvents();
    // What names the new row while its cells change: the rowid the rows carry, else its key.
    m_addedIdentityColumns.clear();
    if (!tab->rowIdAlias().isEmpty()) {
        m_addedIdentityColumns << int(columns.size());
    } else {
        for (int i = 0; i < columns.size(); ++i)
            if (columns[i]->isPrimaryKey())
                m_addedIdentityColumns << i;
    }
    const auto remember = [&](int at) {
        const QVariantList values = storedRow(at);
        m_addedIdentity.clear();
        for (const int column : std::as_const(m_addedIdentityColumns))
            m_addedIdentity << values.value(column);
    };
    remember(row);
    for (int i = 0; i < typed.size() && i < columns.size(); ++i) {
        if (typed[i].isEmpty())
            continue;
        row = findAddedRow(row);
        QLineEdit* field = TestSupport::doubleClickCell(table(), row, i);
        if (!field) {
            if (const std::optional<QString> said = takeAlert(100))
                return Outcome{Outcome::Kind::Refused, *said};
            continue; // a cell that takes no typing keeps what the program filled in
        }
        const bool keyTyped = m_addedIdentityColumns.contains(i);
        const QVariantList before = storedRow(row);
        TestSupport::typeOverAndReturn(field, typed[i]);
        const Outcome outcome = afterChange(50);
        if (outcome.kind != Outcome::Kind::Done)
            return outcome;
        if (keyTyped) {
            // The key changed: the row is found again by the rest of what it holds.
            const QList<int> identity = m_addedIdentityColumns;
            m_addedIdentityColumns.clear();
            for (int c = 0; c < columns.size(); ++c)
                if (c != i && !columns[c]->isGenerated())
                    m_addedIdentityColumns << c;
            m_addedIdentity.clear();
            for (const int column : std::as_const(m_addedIdentityColumns))
                m_addedIdentity << before.value(column);
            row = findAddedRow(row);
            m_addedIdentityColumns = identity;
            remember(row);
        }
    }
    return {};
}

void WindowGridUserDriver::sortBy(int column)
{
    const ActTrace trace("sortBy");
    if (!table())
        return;
    TestSupport::clickHeaderSection(table()->horizontalHeader(), column);
    QApplication::processEvents();
    settle();
}

void WindowGridUserDriver::outsideChange(const QString& sql)
{
    const ActTrace trace("outsideChange");
    if (!m_doc)
        return;
    save();
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), m_doc->filePath()});
    shell.write(sql.toUtf8() + ";\n");
    shell.closeWriteChannel();
    shell.waitForFinished(HangMs);
    // File > Reload Database, as the user does who is told that the file changed.
    m_doc->onReloadDatabase();
    QApplication::processEvents();
    TestSupport::pumpUntil(
        [&] {
            if (std::optional<QString> asked = takeAlert(0); asked)
                return false;
            return !m_doc->isReloading();
        },
        HangMs);
    if (!m_query)
        TestSupport::pumpUntil([&] { return !dataTab()->isReading() && !dataTab()->requiresUpdate(); }, 2000);
    settle();
}

void WindowGridUserDriver::save()
{
    const ActTrace trace("save");
    if (!m_doc)
        return;
    m_doc->saveDocument();
    TestSupport::pumpUntil([&] { return !m_doc->saver()->isSaving(); }, HangMs);
    takeAlert(0);
    settle();
}

QString WindowGridUserDriver::databaseToRead()
{
    return m_doc ? m_doc->tempDatabasePath() : QString();
}
