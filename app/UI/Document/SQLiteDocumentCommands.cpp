/*
 * Wires the actions of one document window to the objects that carry them out, using Qt signal
 * connections. Editing, import, export and view commands go to the document, table commands go to
 * the tree controller, closing goes to the window itself, and two commands go through lambdas to
 * static AppDelegate functions. Menu entries are looked up by a string key, while toolbar entries
 * come from dedicated accessors. Nothing is executed here; the slots run later, when the user
 * triggers an action or opens a menu.
 */
#include "SQLiteDocumentCommands.h"

#include "AppDelegate.h"
#include "SQLiteDatabaseTreeViewController.h"
#include "SQLiteDocument.h"
#include "SQLiteDocumentWindow.h"

#include <QAction>
#include <QMenu>
#include <QPair>
#include <QToolButton>

// Call this once per window: QObject::connect adds another connection on every call, so a second
// pass would make one click run its command twice. The window's actions and menus must already
// exist, since they are looked up immediately.
void SQLiteDocumentCommands::connectWindow(SQLiteDocument* document, SQLiteDocumentWindow* window,
                                           SQLiteDatabaseTreeViewController* tree)
{
    QObject::connect(window->schemaToolbarItem(), &QAction::triggered, document, &SQLiteDocument::onSchema);
    QObject::connect(window->dataToolbarItem(), &QAction::triggered, document, &SQLiteDocument::onData);
    QObject::connect(window->queryToolbarItem(), &QAction::triggered, document, &SQLiteDocument::onQuery);
    QObject::connect(window->structureToolbarItem(), &QAction::triggered, document, &SQLiteDocument::onStructure);
    QObject::connect(window->executeToolbarItem(), &QAction::triggered, document, &SQLiteDocument::onExecute);
    QObject::connect(window->compareDatabaseMenuItem(), &QAction::triggered, document, &SQLiteDocument::onCompareDatabase);

    // The pointer type fixes the signature to void with no arguments, so a slot with another
    // signature can't be listed. QAction::triggered also carries a checked flag, which Qt drops
    // for slots taking fewer arguments.
    const QList<QPair<QString, void (SQLiteDocument::*)()>> commands{
        {QStringLiteral("saveDocument"), &SQLiteDocument::saveDocument},
        {QStringLiteral("onLoadExtension"), &SQLiteDocument::onLoadExtension},
        {QStringLiteral("onImportCSV"), &SQLiteDocument::onImportCSV},
        {QStringLiteral("onImportJSON"), &SQLiteDocument::onImportJSON},
        {QStringLiteral("onImportXML"), &SQLiteDocument::onImportXML},
        {QStringLiteral("onReloadDatabase"), &SQLiteDocument::onReloadDatabase},
        {QStringLiteral("onSchema"), &SQLiteDocument::onSchema},
        {QStringLiteral("onData"), &SQLiteDocument::onData},
        {QStringLiteral("onQuery"), &SQLiteDocument::onQuery},
        {QStringLiteral("onStructure"), &SQLiteDocument::onStructure},
        {QStringLiteral("onHideShowResults"), &SQLiteDocument::onHideShowResults},
        {QStringLiteral("onExecute"), &SQLiteDocument::onExecute},
        {QStringLiteral("onCommentUncomment"), &SQLiteDocument::onCommentUncomment},
        {QStringLiteral("onFormatQuery"), &SQLiteDocument::onFormatQuery},
        {QStringLiteral("onUppercaseText"), &SQLiteDocument::onUppercaseText},
        {QStringLiteral("onLowercaseText"), &SQLiteDocument::onLowercaseText},
        {QStringLiteral("onGoToLine"), &SQLiteDocument::onGoToLine},
        {QStringLiteral("onHistory"), &SQLiteDocument::onHistory},
        {QStringLiteral("onBrowseVersions"), &SQLiteDocument::onBrowseVersions},
        {QStringLiteral("onExportCSV"), &SQLiteDocument::onExportCSV},
        {QStringLiteral("onExportXML"), &SQLiteDocument::onExportXML},
        {QStringLiteral("onExportJson"), &SQLiteDocument::onExportJson},
        {QStringLiteral("onExportMySQL"), &SQLiteDocument::onExportMySQL},
        {QStringLiteral("onExportObjectiveC"), &SQLiteDocument::onExportObjectiveC},
        {QStringLiteral("onExportSQLite2"), &SQLiteDocument::onExportSQLite2},
    };
    // A key for which menuItem returns null is skipped silently, so a misspelt key shows up only
    // as a menu entry that does nothing.
    for (const auto& [action, command] : commands)
        if (QAction* item = window->menuItem(action))
            QObject::connect(item, &QAction::triggered, document, command);
    // With a null tree, the table items get no connection here and the popup button gets no menu.
    // QToolButton::setMenu doesn't take ownership of the menu.
    if (tree) {
        QObject::connect(window->newTableMenuItem(), &QAction::triggered, tree, &SQLiteDatabaseTreeViewController::onNewTable);
        QObject::connect(window->renameTableMenuItem(), &QAction::triggered, tree,
                &SQLiteDatabaseTreeViewController::onRenameTable);
        QObject::connect(window->deleteTableMenuItem(), &QAction::triggered, tree,
                &SQLiteDatabaseTreeViewController::onDeleteTable);
        // The action button under the tree offers the tree's own table menu.
        window->menuPopupButton()->setMenu(tree->tableMenu());
    }
    if (QAction* close = window->menuItem(QStringLiteral("performClose")))
        QObject::connect(close, &QAction::triggered, window, &QWidget::close);
    // The application's own commands.
    if (QAction* logs = window->menuItem(QStringLiteral("onLogs")))
        QObject::connect(logs, &QAction::triggered, document, [document] { AppDelegate::onLogs(document->windowForSheet()); });
    // Passing the document as context ends the connection when it is destroyed. The captured
    // action is also the sender, so it exists whenever the lambda starts.
    if (QAction* feedback = window->menuItem(QStringLiteral("onEnableFeedback")))
        QObject::connect(feedback, &QAction::triggered, document, [feedback] { AppDelegate::onEnableFeedback(feedback); });
    // QMenu emits aboutToShow just before it appears, so validation runs at each opening. Menus
    // added after this loop aren't covered.
    for (QMenu* menu : window->menus())
        QObject::connect(menu, &QMenu::aboutToShow, document, &SQLiteDocument::validateMenuItems);
}
