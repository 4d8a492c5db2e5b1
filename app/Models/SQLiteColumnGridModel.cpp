/*
 * Shows the columns of one SQLite table as a grid, one row per table column, and turns cell edits,
 * deletions and moves into changes of that table. An edit is checked first, then packed as an Edit
 * whose apply function looks up its columns by name or position in whichever table it is given.
 * perform either hands that Edit to m_editHandler, leaving m_table alone, or applies it to m_table
 * at once. After a handler has taken an edit, applyToLiveTable brings the shown table up to date.
 * Both ways end in finishEdit, which resets the model before it asks for a selection. The Sheet
 * and Embedded variants share this path but differ in the columns they show and in when they allow
 * edits.
 */
#include "SQLiteColumnGridModel.h"

#include "SQLTableManager.h"
#include "SQLiteConnection.h"
#include "SQLiteSchemaEdit.h"
#include "SQLiteSchemaReader.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "VTAssert.h"
#include "VTFormat.h"
#include "VTResourceLoader.h"

#include <QBrush>
#include <QCollator>
#include <QColor>
#include <QMimeData>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <limits>

namespace {

// The position in this list is the grid column number, so the order must match the column
// constants and the titles in headerData.
const QStringList& identifiers()
{
    static const QStringList list{
        QStringLiteral("Primary"),   QStringLiteral("AutoIncrement"),  QStringLiteral("Field"),
        QStringLiteral("DataType"),  QStringLiteral("DataTypeLength"), QStringLiteral("AllowNull"),
        QStringLiteral("Default"),   QStringLiteral("Unique"),
    };
    return list;
}

// These columns are check boxes: data answers only the check state for them, and setData accepts
// nothing else.
bool isFlagColumn(int gridColumn)
{
    return gridColumn == SQLiteColumnGridModel::PrimaryColumn || gridColumn == SQLiteColumnGridModel::AutoIncrementColumn
           || gridColumn == SQLiteColumnGridModel::AllowNullColumn || gridColumn == SQLiteColumnGridModel::UniqueColumn;
}

// Calls `change` on every column of the table named exactly `name`.
void forColumnsNamed(SQLiteTable& table, const QString& name,
                     const std::function<void(SQLiteTableColumn&)>& change)
{
    // The comparison is case sensitive, so "Id" and "id" count as different names. If several
    // columns share the name, each of them is changed.
    for (const auto& column : table.columns()) {
        if (column->name() == name)
            change(*column);
    }
}

// A text that SQLite reads as one string literal: quotes at both ends, and every quote
// between them doubled.
bool isStringLiteral(const QString& text)
{
    // A lone quote both starts and ends with a quote, so the length has to be tested as well. Two
    // quotes alone pass as the empty string.
    if (text.size() < 2 || !text.startsWith(QLatin1Char('\'')) || !text.endsWith(QLatin1Char('\'')))
        return false;
    for (qsizetype i = 1; i < text.size() - 1; ++i) {
        if (text.at(i) != QLatin1Char('\''))
            continue;
        // The partner must lie before the closing quote. In 'a'' the quote at index 2 has only the
        // closing one after it, so the text is refused; 'it''s' passes.
        if (i + 1 >= text.size() - 1 || text.at(i + 1) != QLatin1Char('\''))
            return false;
        // Steps over the second quote of the pair, which would otherwise be taken for the start of
        // a new one.
        ++i;
    }
    return true;
}

// Decides by substring and without regard to case, so VARCHAR, NCHAR and LONGTEXT count as text
// while INTEGER, BLOB and an empty type do not. defaultForEntry quotes defaults only for these
// types.
bool isTextType(const QString& type)
{
    return type.contains(QLatin1String("char"), Qt::CaseInsensitive)
           || type.contains(QLatin1String("clob"), Qt::CaseInsensitive)
           || type.contains(QLatin1String("text"), Qt::CaseInsensitive);
}


} // namespace

SQLiteColumnGridModel::SQLiteColumnGridModel(Variant variant, QObject* parent)
    : QAbstractTableModel(parent), m_variant(variant)
{
}

SQLiteColumnGridModel::~SQLiteColumnGridModel() = default;

const QStringList& SQLiteColumnGridModel::suggestedColumnTypes()
{
    // Loaded and sorted once, on the first call. The stable sort keeps the resource's order for
    // names that differ only in case.
    static const QStringList types = [] {
        QStringList list = VTResourceLoader::propertyList(QStringLiteral("ColumnDataTypes")).toStringList();
        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(list.begin(), list.end(),
                         [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
        return list;
    }();
    return types;
}

QString SQLiteColumnGridModel::identifier(int gridColumn)
{
    // A number outside the list gives an empty string, so the log messages below can pass in any
    // column.
    return gridColumn >= 0 && gridColumn < identifiers().size() ? identifiers().at(gridColumn) : QString();
}

int SQLiteColumnGridModel::gridColumnForIdentifier(const QString& identifier)
{
    // An unknown identifier gives -1, which is no grid column.
    return int(identifiers().indexOf(identifier));
}

void SQLiteColumnGridModel::setTable(const std::shared_ptr<SQLiteTable>& table)
{
    beginResetModel();
    m_table = table;
    // Must follow the assignment, since it reads m_table, and come before the reset ends, when
    // views ask again for flags that depend on the result.
    readUncarriedClauses();
    endResetModel();
}

void SQLiteColumnGridModel::readUncarriedClauses()
{
    // Read once per table shown, not for every cell drawn.
    m_uncarriedClauses.clear();
    // The list stays empty for a sheet, for no table, for a view and for a table that cannot be
    // modified, so an empty list alone does not mean that the table is editable.
    if (m_variant == Variant::Embedded && m_table && !m_table->isView() && m_table->canBeModified())
        m_uncarriedClauses = m_table->uncarriedClauses();
}

// Empty when no clause stands in the way, even if the table is uneditable for another reason, such
// as canBeModified being false.
QString SQLiteColumnGridModel::uneditableReason() const
{
    if (m_uncarriedClauses.isEmpty())
        return QString();
    return SQLiteSchemaEdit::unsupportedClausesError(m_uncarriedClauses).localizedDescription();
}

void SQLiteColumnGridModel::setIsMDB(bool isMDB)
{
    // A full reset, because shouldEdit and with it the flags of the cells depend on this setting.
    beginResetModel();
    m_isMDB = isMDB;
    endResetModel();
}

void SQLiteColumnGridModel::reloadData()
{
    // Nothing changes between the two calls; the pair makes attached views read everything again.
    // It also drops their selection, which is why finishEdit asks for one afterwards.
    beginResetModel();
    endResetModel();
}

bool SQLiteColumnGridModel::canModifyTable() const
{
    // A sheet answers true even without a table, so a true result proves that m_table is set only
    // in the Embedded variant.
    if (m_variant == Variant::Sheet)
        return true;
    return m_table && m_table->canBeModified() && m_uncarriedClauses.isEmpty();
}

bool SQLiteColumnGridModel::shouldEdit() const
{
    if (m_variant == Variant::Sheet)
        return !(m_table && m_table->isView());
    // canModifyTable comes first because, for the Embedded variant, it is false without a table;
    // that makes the use of m_table after it valid.
    return canModifyTable() && !m_table->isView() && !m_isMDB;
}

// Null stands for "no such row", whether there is no table or the row is out of range. A non-null
// result therefore also tells the caller that m_table is set.
std::shared_ptr<SQLiteTableColumn> SQLiteColumnGridModel::columnAt(int row) const
{
    if (!m_table || row < 0)
        return nullptr;
    const auto columns = m_table->columns();
    return row < columns.size() ? columns.at(row) : nullptr;
}

// Display -------------------------------------------------------------------------------

QString SQLiteColumnGridModel::displayForDefault(const QString& defaultValue)
{
    if (isStringLiteral(defaultValue)) {
        // Drops the outer quotes and undoubles the inner ones: 'it''s' is shown as it's.
        // defaultForEntry does the reverse when the text is entered again.
        const QString value = defaultValue.mid(1, defaultValue.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'"));
        // A value that begins or ends with a quote would lose that quote when entered
        // again (a quote at either end is taken as the user's own): shown as stored.
        if (value.startsWith(QLatin1Char('\'')) || value.endsWith(QLatin1Char('\'')))
            return defaultValue;
        return value;
    }
    // Quotes at both ends of something that is no single string (an expression such as
    // 'a' || 'b'): the text between them. A lone quote has no pair to remove.
    if (defaultValue.size() >= 2 && defaultValue.startsWith(QLatin1Char('\''))
        && defaultValue.endsWith(QLatin1Char('\'')))
        return defaultValue.mid(1, defaultValue.size() - 2);
    // Anything without such quotes, such as 0 or CURRENT_TIMESTAMP, is shown as it is stored.
    return defaultValue;
}

QVariant SQLiteColumnGridModel::objectValue(int gridColumn, int row) const
{
    const std::shared_ptr<SQLiteTableColumn> column = columnAt(row);
    if (!column)
        return QString();
    switch (gridColumn) {
    case FieldColumn:
        return column->name();
    case DataTypeColumn:
        return column->dataType();
    case DataTypeLengthColumn:
        return column->dataTypeLength().value_or(QString());
    case AllowNullColumn:
        return column->allowsNulls();
    case PrimaryColumn:
        return column->isPrimaryKey();
    case AutoIncrementColumn:
        return column->autoIncrement();
    case UniqueColumn:
        // The Embedded grid has no Unique column, so there the request falls through to the log
        // message and an empty string.
        if (m_variant == Variant::Sheet)
            return column->isIndividuallyUnique();
        break;
    case DefaultColumn:
        // An invalid QVariant marks "no default" on a column that allows nulls, and data turns it
        // into a grey NULL. A NOT NULL column without a default gets an empty string instead,
        // since NULL would not be a usable default for it.
        if (!column->defaultValue())
            return column->allowsNulls() ? QVariant() : QVariant(QString());
        return displayForDefault(*column->defaultValue());
    default:
        break;
    }
    spdlog::info("{}", vtFormat("Want row for column id: %@", identifier(gridColumn)).toStdString());
    return QString();
}

bool SQLiteColumnGridModel::isCellEnabled(int gridColumn, int row) const
{
    const std::shared_ptr<SQLiteTableColumn> column = columnAt(row);
    if (!column)
        return false;
    // The whole grid is greyed out, with the reason shown beside it.
    if (!m_uncarriedClauses.isEmpty())
        return false;
    // In a table that cannot be changed, the check boxes and the type are greyed out, while name,
    // length and default stay enabled and so selectable. They still cannot be edited, because
    // flags adds the editable flag only when shouldEdit is true.
    if (m_variant == Variant::Embedded && !canModifyTable())
        return !(isFlagColumn(gridColumn) || gridColumn == DataTypeColumn);
    // SQLite accepts AUTOINCREMENT only on a primary key and refuses it in a WITHOUT ROWID table.
    if (gridColumn == AutoIncrementColumn)
        return column->isPrimaryKey() && !m_table->withoutRowId();
    // In a WITHOUT ROWID table SQLite makes each primary key column NOT NULL by itself, so the box
    // offers no choice there.
    if (gridColumn == AllowNullColumn)
        return !(column->isPrimaryKey() && m_table->withoutRowId());
    return true;
}

// Edits ------------------------------------------------------------------------------------

bool SQLiteColumnGridModel::setObjectValue(const QVariant& value, int gridColumn, int row)
{
    const std::shared_ptr<SQLiteTableColumn> column = columnAt(row);
    // The order matters: a column that was found guarantees m_table, which the next test uses.
    if (!column || m_table->isView() || !canModifyTable())
        return false;
    // Sent before the value is examined, so listeners also hear it for an edit that is then
    // refused.
    emit cellEditStarted();
    switch (gridColumn) {
    case AllowNullColumn:
        return toggleColumnAllowNull(column, value.toBool());
    case FieldColumn:
        return renameColumn(column, value.toString());
    case DefaultColumn: {
        const QString text = value.toString();
        // The bare word NULL in any case removes the default. To store that word as text the user
        // types it with quotes, which makes the comparison fail.
        updateColumnDefault(column, text.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0
                                        ? std::nullopt
                                        : std::optional<QString>(text));
        return true;
    }
    case PrimaryColumn:
        toggleColumnPrimaryKey(column, value.toBool());
        return true;
    case UniqueColumn:
        if (m_variant != Variant::Sheet)
            break;
        toggleColumnUnique(column, value.toBool());
        return true;
    case DataTypeColumn:
        updateColumnType(column, value.toString());
        return true;
    case DataTypeLengthColumn: {
        const QString text = value.toString();
        // A length whose leading number is 0 removes the length: this covers an empty cell, "0"
        // and "abc". Otherwise the whole text is kept, so "10,2" stays "10,2" and is not cut to
        // 10.
        updateColumnLength(column, leadingIntegerValue(text) == 0 ? std::nullopt : std::optional<QString>(text));
        return true;
    }
    case AutoIncrementColumn:
        return toggleColumnAutoIncrement(column, value.toBool());
    default:
        break;
    }
    spdlog::info("{}", vtFormat("Unknown column: %@", identifier(gridColumn)).toStdString());
    return false;
}

// Only reports the refusal through the signal; the caller must still return without performing the
// edit.
void SQLiteColumnGridModel::refuse(const QString& domain, const QString& text, const QString& informativeText)
{
    VTError error(domain, RefusalCode, text);
    if (!informativeText.isEmpty())
        error.setUserInfoValue(InformativeTextKey, informativeText);
    emit refused(error);
}

bool SQLiteColumnGridModel::renameColumn(const std::shared_ptr<SQLiteTableColumn>& column, const QString& newName)
{
    if (!SQLTableManager::isColumnNameValid(newName)) {
        refuse(ErrorDomain, vtFormat("The name '%@' is invalid for a column.", newName),
               QStringLiteral("Please choose a valid column name."));
        return false;
    }
    // Copied before the edit runs, because applying it changes the column's own name while the
    // lambda, the mapping and the signal still need the old one.
    const QString oldName = column->name();
    Edit edit;
    edit.apply = [oldName, newName](SQLiteTable& table) { table.renameColumn(oldName, newName); };
    edit.mapping = SQLiteTableStatements::ColumnMapping{{oldName, newName}};
    edit.reloadsSchema = true;
    perform(std::move(edit));
    // Without a handler the rename has already been applied here. With one it has only been handed
    // over, so announcing it now would be too early.
    if (!m_editHandler)
        emit columnRenamed(oldName, newName);
    return true;
}

void SQLiteColumnGridModel::updateColumnType(const std::shared_ptr<SQLiteTableColumn>& column, const QString& newType)
{
    // A new type comes with its own length: the one typed with it ("VARCHAR(64)"), else
    // none. The old type's length means nothing to it.
    QString type;
    std::optional<QString> length;
    SQLiteSchemaReader::splitDeclaredType(newType, &type, &length);
    Edit edit;
    // Holds the name and not the column object, so the edit can run on another SQLiteTable with
    // the same column names. The other edits by name do likewise.
    edit.apply = [name = column->name(), type, length](SQLiteTable& table) {
        forColumnsNamed(table, name, [&](SQLiteTableColumn& each) {
            each.setDataType(type);
            each.setDataTypeLength(length);
        });
    };
    perform(std::move(edit));
}

void SQLiteColumnGridModel::updateColumnLength(const std::shared_ptr<SQLiteTableColumn>& column,
                                               const std::optional<QString>& newLength)
{
    Edit edit;
    // Without a value the length is removed; the data type is left as it is.
    edit.apply = [name = column->name(), newLength](SQLiteTable& table) {
        forColumnsNamed(table, name, [&](SQLiteTableColumn& each) { each.setDataTypeLength(newLength); });
    };
    perform(std::move(edit));
}

std::optional<QString> SQLiteColumnGridModel::defaultForEntry(const std::optional<QString>& entered,
                                                              const QString& type)
{
    // These entries are stored as typed: no default, a default for a type that is not text, a
    // complete string literal, and a constant in parentheses. Quoting them again would turn the
    // quotes or parentheses into part of the value.
    if (!entered || !isTextType(type) || isStringLiteral(*entered) || SQLiteConnection::isConstantDefaultInParentheses(*entered))
        return entered;
    QString inner = *entered;
    // Quotes at the ends are stripped before the inner ones are doubled, otherwise they would be
    // doubled too. So it's becomes 'it''s', 'abc without its closing quote becomes 'abc', and an
    // empty entry becomes '', the empty string.
    if (inner.startsWith(QLatin1Char('\'')))
        inner.remove(0, 1);
    if (inner.endsWith(QLatin1Char('\'')))
        inner.chop(1);
    inner.replace(QStringLiteral("'"), QStringLiteral("''"));
    return vtFormat("'%@'", inner);
}

void SQLiteColumnGridModel::updateColumnDefault(const std::shared_ptr<SQLiteTableColumn>& column,
                                                const std::optional<QString>& newDefault)
{
    // Quoted for the type the column has now; a later change of type keeps the text.
    const std::optional<QString> stored = defaultForEntry(newDefault, column->dataType());
    Edit edit;
    edit.apply = [name = column->name(), stored](SQLiteTable& table) {
        forColumnsNamed(table, name, [&](SQLiteTableColumn& each) { each.setDefaultValue(stored); });
    };
    perform(std::move(edit));
}

void SQLiteColumnGridModel::toggleColumnPrimaryKey(const std::shared_ptr<SQLiteTableColumn>& column,
                                                   bool isPrimaryKey)
{
    Edit edit;
    edit.apply = [name = column->name(), isPrimaryKey](SQLiteTable& table) {
        forColumnsNamed(table, name, [&](SQLiteTableColumn& each) { each.setIsPrimaryKey(isPrimaryKey); });
        // The key keeps the order it had (a PRIMARY KEY clause need not follow the
        // columns); a new key column follows in column order.
        QList<std::shared_ptr<SQLiteTableColumn>> keys;
        const auto columns = table.columns();
        // Keeps the old keys that are still flagged and still in the table, each once. With
        // columns a, b, c and the key (b, a), switching c on gives (b, a, c); switching b off
        // instead gives (a).
        for (const auto& key : table.primaryKeys()) {
            if (key->isPrimaryKey() && columns.contains(key) && !keys.contains(key))
                keys << key;
        }
        for (const auto& each : columns) {
            if (each->isPrimaryKey() && !keys.contains(each))
                keys << each;
            // Auto increment is valid only on a key column, so a column that leaves the key loses
            // it as well.
            if (!each->isPrimaryKey())
                each->setAutoIncrement(false);
        }
        table.setPrimaryKeys(keys);
    };
    perform(std::move(edit));
}

bool SQLiteColumnGridModel::toggleColumnAutoIncrement(const std::shared_ptr<SQLiteTableColumn>& column,
                                                      bool autoIncrement)
{
    if (!column->isPrimaryKey()) {
        refuse(ErrorDomain, QStringLiteral("In order to set Auto Increment, the column must first be a primary key."));
        return false;
    }
    // m_table is set here, since setObjectValue has found the column in it.
    if (m_table->primaryKeys().size() >= 2) {
        refuse(ErrorDomain, QStringLiteral("Auto Increment can only be set only if there is a single primary key."));
        return false;
    }
    Edit edit;
    edit.apply = [name = column->name(), autoIncrement](SQLiteTable& table) {
        forColumnsNamed(table, name, [&](SQLiteTableColumn& each) { each.setAutoIncrement(autoIncrement); });
    };
    perform(std::move(edit));
    return true;
}

bool SQLiteColumnGridModel::toggleColumnAllowNull(const std::shared_ptr<SQLiteTableColumn>& column, bool allowNull)
{
    const bool check = m_variant == Variant::Embedded || column->parentTable();
    // Only taking the permission away needs the check, and only if a database is set. The look
    // into the data comes last, so it is skipped whenever a cheaper test already settles the
    // matter.
    if (!allowNull && check && m_database && SQLTableManager::doesTableColumnContainNulls(*column, *m_database)) {
        refuse(ErrorDomain, vtFormat("The column '%@' currently contains nulls.", column->name()),
               QStringLiteral("You must remove all nulls from the column before removing the 'Allow Null' option."));
        return false;
    }
    Edit edit;
    const QString name = column->name();
    if (m_variant == Variant::Sheet) {
        // A sheet changes just the column that getColumnByName returns for the name, not each one
        // that bears it.
        edit.apply = [name, allowNull](SQLiteTable& table) {
            if (const auto first = table.getColumnByName(name))
                first->setAllowsNulls(allowNull);
        };
    } else {
        edit.apply = [name, allowNull](SQLiteTable& table) {
            forColumnsNamed(table, name, [&](SQLiteTableColumn& each) { each.setAllowsNulls(allowNull); });
        };
        // In the live model only the column that was edited.
        std::weak_ptr<SQLiteTableColumn> edited = column;
        // The weak pointer does not keep the column alive while a handler holds the edit. If the
        // column is gone by then, nothing is changed.
        edit.applyToLive = [edited, allowNull](SQLiteTable&) {
            if (const auto live = edited.lock())
                live->setAllowsNulls(allowNull);
        };
        edit.tellsDelegate = true;
    }
    perform(std::move(edit));
    return true;
}

void SQLiteColumnGridModel::toggleColumnUnique(const std::shared_ptr<SQLiteTableColumn>& column, bool isUnique)
{
    Edit edit;
    edit.apply = [name = column->name(), isUnique](SQLiteTable& table) {
        forColumnsNamed(table, name, [&](SQLiteTableColumn& each) { each.setIsIndividuallyUnique(isUnique); });
        // The one-column groups follow the flags; UNIQUE clauses over several columns
        // are not the grid's and stay.
        QList<SQLiteTable::UniqueGroup> groups;
        // One-column groups are dropped here and built anew from the flags below. With (a, b) and
        // (c) present, switching c off leaves (a, b); switching d on as well then gives (a, b) and
        // (d).
        for (const SQLiteTable::UniqueGroup& group : table.uniqueColumns()) {
            if (group.size() != 1)
                groups << group;
        }
        for (const auto& each : table.columns()) {
            if (each->isIndividuallyUnique())
                groups << SQLiteTable::UniqueGroup{{each, std::nullopt}};
        }
        table.setUniqueColumns(groups);
    };
    perform(std::move(edit));
}

// The single exit for edits. Callers must have made their checks before, and a table must be set,
// since the direct path uses m_table without a test.
void SQLiteColumnGridModel::perform(Edit edit)
{
    if (m_editHandler) {
        m_editHandler(edit);
        // The model is not reset here, as m_table has not changed yet; that follows when
        // applyToLiveTable is called with the edit.
        return;
    }
    edit.apply(*m_table);
    finishEdit(edit);
}

void SQLiteColumnGridModel::applyToLiveTable(const Edit& edit)
{
    // The grid may have been given no table since the edit was handed out; then there is nothing
    // to update.
    if (!m_table)
        return;
    (edit.applyToLive ? edit.applyToLive : edit.apply)(*m_table);
    // The change may have altered the clauses, and they decide whether cells are enabled, so they
    // are read again before finishEdit resets the model.
    readUncarriedClauses();
    finishEdit(edit);
}

void SQLiteColumnGridModel::finishEdit(const Edit& edit)
{
    // The reset comes first because it clears the selection in attached views; a row selected
    // before it would be lost.
    reloadData();
    if (edit.movedFrom >= 0 && edit.selectRow >= 0)
        emit rowMoved(edit.movedFrom, edit.selectRow);
    // -2 means that the selection is not touched and no signal is sent. -1, as set after a
    // deletion, is passed on and names no row.
    if (edit.selectRow != -2)
        emit selectionRequested(edit.selectRow);
}

// Buttons -------------------------------------------------------------------------------

SQLiteColumnGridModel::ButtonStates SQLiteColumnGridModel::buttonStates(int selectedRow) const
{
    ButtonStates states;
    if (m_variant == Variant::Embedded) {
        // Set before the early return, so an uneditable table still reports whether the buttons
        // are hidden; the other states then keep their defaults.
        states.hidden = m_isMDB;
        if (!canModifyTable())
            return states;
    }
    const bool isView = m_table && m_table->isView();
    const int count = rowCount();
    const bool selected = selectedRow >= 0 && selectedRow < count;
    states.add = m_table && !isView;
    states.remove = selected && !isView;
    // Built on remove, which already demands a valid row and no view. Of three rows, row 0 can
    // only move down, row 2 only up and row 1 both ways.
    states.moveUp = states.remove && selectedRow > 0;
    states.moveDown = states.remove && selectedRow < count - 1;
    return states;
}

bool SQLiteColumnGridModel::canDeleteColumn(int row, VTError* error) const
{
    if (!columnAt(row))
        return false;
    // An SQLite table needs at least one column. This case fills in an error to show, while a row
    // that does not exist is refused above without one.
    if (rowCount() == 1) {
        VTError::assign(error, VTError(LastColumnErrorDomain, RefusalCode,
                                       QStringLiteral("You cannot remove the last column from an SQLite table.")));
        return false;
    }
    return true;
}

void SQLiteColumnGridModel::deleteColumnAtIndex(int row)
{
    Edit edit;
    edit.apply = [row](SQLiteTable& table) { table.removeColumnAtIndex(row); };
    // The deleted row cannot stay selected, so no row is named.
    edit.selectRow = -1;
    edit.reloadsSchema = true;
    perform(std::move(edit));
}

// Returns the row where the column ends up, or -1 if it cannot move; moveColumnDown does the same.
// The new row is also returned when a handler has yet to apply the move.
int SQLiteColumnGridModel::moveColumnUp(int row)
{
    if (row <= 0 || row >= rowCount())
        return -1;
    moveColumn(row, row - 1);
    return row - 1;
}

int SQLiteColumnGridModel::moveColumnDown(int row)
{
    if (row < 0 || row >= rowCount() - 1)
        return -1;
    moveColumn(row, row + 1);
    return row + 1;
}

void SQLiteColumnGridModel::moveColumn(int from, int to)
{
    Edit edit;
    edit.apply = [from, to](SQLiteTable& table) {
        QList<std::shared_ptr<SQLiteTableColumn>> columns = table.columns();
        // Checked again at the time the edit runs, since the table it is given may hold a
        // different number of columns than the grid did.
        if (from < 0 || from >= columns.size() || to < 0 || to >= columns.size())
            return;
        // The target is the final index: moving 0 to 2 in (a, b, c) gives (b, c, a).
        columns.move(from, to);
        table.setColumns(columns);
    };
    edit.selectRow = to;
    edit.movedFrom = from;
    perform(std::move(edit));
}

// Turns a gap between rows into the final row index. Taking the row out shifts the later ones up
// by one, so a move down lands one lower in number: of 4 rows, row 0 dropped at gap 2 goes to 1.
// Row 3 dropped at gap 1 goes to 1 unchanged, and a drop at gap 4 goes to the last row, 3.
int SQLiteColumnGridModel::destinationForDrop(int from, int dropRow, int count)
{
    int to = dropRow;
    if (to < count && from < to)
        --to;
    if (to >= count) {
        spdlog::info("Dragging to the end.");
        to = count - 1;
    }
    return to;
}

bool SQLiteColumnGridModel::acceptDrop(int from, int dropRow)
{
    const int to = destinationForDrop(from, dropRow, rowCount());
    spdlog::info("{}", vtFormat("Dragging from row %ld to %ld", qint64(from), qint64(to)).toStdString());
    // Dropping a row into the gap just below it gives its own index, so no edit is made. The
    // source row comes from the drag data and is checked against the grid here.
    if (from != to && from >= 0 && from < rowCount() && to >= 0)
        moveColumn(from, to);
    return true;
}

// Reads an integer from the start of a text: spaces, an optional sign, then digits up to the first
// other character. "12abc" gives 12, "-7" gives -7, and a text without a leading number gives 0.
qint64 SQLiteColumnGridModel::leadingIntegerValue(const QString& text)
{
    qsizetype i = 0;
    // isspace and isdigit are defined only for values that fit an unsigned char, so other
    // characters are excluded before the call.
    while (i < text.size() && text.at(i).unicode() < 128 && isspace(text.at(i).unicode()))
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    qint64 value = 0;
    for (; i < text.size() && text.at(i).unicode() < 128 && isdigit(text.at(i).unicode()); ++i) {
        // Up to this bound, value * 10 + 9 still fits in 64 bits. Beyond it reading stops and the
        // digits so far are kept, so a very long number does not overflow.
        if (value > (std::numeric_limits<qint64>::max() - 9) / 10)
            break;
        value = value * 10 + (text.at(i).unicode() - '0');
    }
    return negative ? -value : value;
}

// QAbstractTableModel -------------------------------------------------------------------------

int SQLiteColumnGridModel::rowCount(const QModelIndex& parent) const
{
    // The grid is flat: a cell has no children, so a valid parent has no rows.
    return parent.isValid() || !m_table ? 0 : int(m_table->columns().size());
}

int SQLiteColumnGridModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // Unique is the last column, so the Embedded grid leaves it out simply by ending one column
    // earlier.
    return m_variant == Variant::Sheet ? UniqueColumn + 1 : DefaultColumn + 1;
}

QVariant SQLiteColumnGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    static const QStringList titles{QStringLiteral("Key"),    QStringLiteral("AI"),       QStringLiteral("Field"),
                                    QStringLiteral("Type"),   QStringLiteral("Length"),   QStringLiteral("Allow Null"),
                                    QStringLiteral("Default"), QStringLiteral("Unique")};
    return section >= 0 && section < titles.size() ? QVariant(titles.at(section)) : QVariant();
}

QVariant SQLiteColumnGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !columnAt(index.row()))
        return {};
    const int gridColumn = index.column();
    if (isFlagColumn(gridColumn)) {
        if (role == Qt::CheckStateRole)
            return objectValue(gridColumn, index.row()).toBool() ? Qt::Checked : Qt::Unchecked;
        return {};
    }
    const QVariant value = objectValue(gridColumn, index.row());
    // Only the default can be null in this sense; objectValue signals it with an invalid value.
    const bool isNull = gridColumn == DefaultColumn && !value.isValid();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // The editor gets the word NULL as well, which setObjectValue reads back as "no default".
        return isNull ? QStringLiteral("NULL") : value;
    case Qt::ForegroundRole:
        if (isNull)
            return QBrush(QColor(0x99, 0x99, 0x99));
        return {};
    default:
        return {};
    }
}

Qt::ItemFlags SQLiteColumnGridModel::flags(const QModelIndex& index) const
{
    // The empty area takes drops too, which lets a row be dropped between others or past the last
    // one.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    Qt::ItemFlags result = Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    if (isCellEnabled(index.column(), index.row()))
        result |= Qt::ItemIsEnabled;
    // This flag is set even on greyed cells; without ItemIsEnabled, views still do not let the
    // user change them.
    if (shouldEdit())
        result |= isFlagColumn(index.column()) ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return result;
}

bool SQLiteColumnGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || !shouldEdit())
        return false;
    if (isFlagColumn(index.column())) {
        if (role != Qt::CheckStateRole)
            return false;
        // Any state other than Checked, a partial one included, counts as off.
        return setObjectValue(value.toInt() == Qt::Checked, index.column(), index.row());
    }
    if (role != Qt::EditRole)
        return false;
    // An unchanged text is no edit (leaving a cell without typing must not rename).
    const QVariant shown = data(index, Qt::EditRole);
    if (shown.toString() == value.toString())
        return false;
    return setObjectValue(value, index.column(), index.row());
}

QStringList SQLiteColumnGridModel::mimeTypes() const
{
    return {PasteboardType};
}

QMimeData* SQLiteColumnGridModel::mimeData(const QModelIndexList& indexes) const
{
    QList<int> rows;
    for (const QModelIndex& index : indexes) {
        // A selected row arrives as one index per cell, so its number is taken only once.
        if (!rows.contains(index.row()))
            rows << index.row();
    }
    // Only a single row can be moved. With a null result Qt's views do not start a drag.
    if (rows.size() != 1)
        return nullptr;
    auto* data = new QMimeData;
    // The row travels as decimal text, which dropMimeData parses again; the caller owns the
    // returned object.
    data->setData(PasteboardType, QByteArray::number(rows.constFirst()));
    return data;
}

Qt::DropActions SQLiteColumnGridModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

Qt::DropActions SQLiteColumnGridModel::supportedDragActions() const
{
    return Qt::MoveAction;
}

bool SQLiteColumnGridModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                         const QModelIndex& parent)
{
    Q_UNUSED(action)
    Q_UNUSED(column)
    if (!data || !data->hasFormat(PasteboardType) || !shouldEdit())
        return false;
    bool ok = false;
    // Only the format is checked here; acceptDrop checks whether the number is a row of this grid.
    const int from = data->data(PasteboardType).toInt(&ok);
    if (!ok)
        return false;
    // A drop onto a row lands above the next one; a drop past the rows lands at the end.
    int dropRow = row;
    if (parent.isValid())
        dropRow = dropRowForDropOnRow(parent.row());
    else if (dropRow < 0)
        dropRow = rowCount();
    return acceptDrop(from, dropRow);
}
