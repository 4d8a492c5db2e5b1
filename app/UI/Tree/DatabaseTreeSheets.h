#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QWidget;
class SQLiteChange;
class SQLiteDocument;
class SQLiteTable;

// How the database tree opens the sheets of the table designer: the name sheet, the
// sheet that confirms what a rename changes elsewhere, and the table and view designers.
// Each hook shows its sheet on `window` and reports how it ended (1 accepted, 0
// cancelled). A hook left unset ends at once as cancelled; the document sets them all to
// the designer's own sheets (useDesignerSheets), and tests may put stand-ins in their place.
class DatabaseTreeSheets
{
public:
    using Done = std::function<void(qint64 returnCode)>;
    // After code 1, `text` is the text exactly as typed.
    using NameDone = std::function<void(qint64 returnCode, const QString& text)>;

    using RenameHook = std::function<void(QWidget* window, const QString& prompt, const QString& text, NameDone done)>;
    // The hook may switch changes off (shouldApply) and edit their new SQL in place.
    using ConfirmChangesHook = std::function<void(QWidget* window, SQLiteDocument* document,
                                                  const QList<std::shared_ptr<SQLiteChange>>& changes, Done done)>;
    // `originalTable` is the live table when altering, null for a new table.
    using TableDesignerHook =
        std::function<void(QWidget* window, SQLiteDocument* document, const std::shared_ptr<SQLiteTable>& table,
                           const std::shared_ptr<SQLiteTable>& originalTable, Done done)>;
    using ViewDesignerHook = std::function<void(QWidget* window, SQLiteDocument* document,
                                                const std::shared_ptr<SQLiteTable>& view, Done done)>;

    // Sets every hook to the designer's sheet: RenameTableWindowController,
    // ConfirmChangesWindowController, TableDesignerWindowController and
    // ViewDesignerWindowController, each deleted once it has ended.
    void useDesignerSheets();

    RenameHook rename;
    ConfirmChangesHook confirmChanges;
    TableDesignerHook tableDesigner;
    ViewDesignerHook viewDesigner;

    void showRename(QWidget* window, const QString& prompt, const QString& text, const NameDone& done) const;
    void showConfirmChanges(QWidget* window, SQLiteDocument* document,
                            const QList<std::shared_ptr<SQLiteChange>>& changes, const Done& done) const;
    void showTableDesigner(QWidget* window, SQLiteDocument* document, const std::shared_ptr<SQLiteTable>& table,
                           const std::shared_ptr<SQLiteTable>& originalTable, const Done& done) const;
    void showViewDesigner(QWidget* window, SQLiteDocument* document, const std::shared_ptr<SQLiteTable>& view,
                          const Done& done) const;
};
