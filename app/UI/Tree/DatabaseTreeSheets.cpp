#include "DatabaseTreeSheets.h"

void DatabaseTreeSheets::showRename(QWidget* window, const QString& prompt, const QString& text,
                                    const NameDone& done) const
{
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
