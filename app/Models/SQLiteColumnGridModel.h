#pragma once

#include "SQLiteTableStatements.h"
#include "VTError.h"
#include "VTErrorAlert.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class SQLiteConnection;
class SQLiteTable;
class SQLiteTableColumn;

// The rules of the grid in which a table's columns are designed, one row per column:
// what each cell shows, which cells can be edited, what an edit does to the table
// model, which edits are refused and with which text, the states of the add, delete
// and move buttons, and the arithmetic of reordering rows by dragging. The table
// designer sheet edits its working copy through it; the Schema tab's column grid hands
// every edit to a table rebuild first (Variant::Embedded and an edit handler).
//
// An edit is refused with an error whose description is the alert's title and whose
// user information may hold the alert's second line (InformativeTextKey); the model then
// changes nothing and emits refused(). Main thread only.
class SQLiteColumnGridModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum class Variant { Sheet, Embedded };

    // The grid's columns by position; "Unique" exists in the sheet only.
    enum GridColumn {
        PrimaryColumn = 0,
        AutoIncrementColumn = 1,
        FieldColumn = 2,
        DataTypeColumn = 3,
        DataTypeLengthColumn = 4,
        AllowNullColumn = 5,
        DefaultColumn = 6,
        UniqueColumn = 7,
    };

    static inline const QString ErrorDomain = QStringLiteral("TabuloDesk");
    static inline const QString LastColumnErrorDomain = QStringLiteral("SQLite");
    static constexpr int RefusalCode = 200;
    // The user-information key of an alert's second line.
    static inline const QString& InformativeTextKey = VTErrorAlert::InformativeTextKey;
    // The private drag type of a row; its text is the row's index in decimal.
    static inline const QString PasteboardType = QStringLiteral("ColumnRowPBoard");

    // One change of the table's columns. The sheet applies it to its working copy at
    // once; the Schema tab applies it to a copy of the live table inside a rebuild and,
    // once that succeeded, to the live table (applyToLiveTable).
    struct Edit
    {
        // Changes a table model that has the edited columns under their names.
        std::function<void(SQLiteTable&)> apply;
        // Changes the live table after the rebuild; none: `apply` again.
        std::function<void(SQLiteTable&)> applyToLive;
        // A rename only: the old name to the new one.
        std::optional<SQLiteTableStatements::ColumnMapping> mapping;
        // The row selected once the edit is applied; -1 clears the selection, -2 keeps it.
        int selectRow = -2;
        // The row animated from (a drag), or -1.
        int movedFrom = -1;
        // Whether the schema is read again afterwards (a removed or renamed column).
        bool reloadsSchema = false;
        // Whether the Schema tab tells its delegate afterwards (the NULL switch).
        bool tellsDelegate = false;
    };
    using EditHandler = std::function<void(const Edit& edit)>;

    struct ButtonStates
    {
        bool add = false;
        bool remove = false;
        bool moveUp = false;
        bool moveDown = false;
        // The whole control is hidden.
        bool hidden = false;
    };

    explicit SQLiteColumnGridModel(Variant variant, QObject* parent = nullptr);
    ~SQLiteColumnGridModel() override;

    // The type names the type cells offer: the resource "ColumnDataTypes", sorted
    // ignoring case, read once.
    [[nodiscard]] static const QStringList& suggestedColumnTypes();
    // "Primary", "AutoIncrement", "Field", "DataType", "DataTypeLength", "AllowNull",
    // "Default", "Unique"; empty for any other position.
    [[nodiscard]] static QString identifier(int gridColumn);
    [[nodiscard]] static int gridColumnForIdentifier(const QString& identifier);

    [[nodiscard]] Variant variant() const { return m_variant; }
    [[nodiscard]] const std::shared_ptr<SQLiteTable>& table() const { return m_table; }
    // Shows the table's columns (none: an empty grid).
    void setTable(const std::shared_ptr<SQLiteTable>& table);
    // Where the allow-null check looks for NULL values.
    [[nodiscard]] const std::shared_ptr<SQLiteConnection>& database() const { return m_database; }
    void setDatabase(const std::shared_ptr<SQLiteConnection>& database) { m_database = database; }
    // A document converted from an Access file: the Schema tab's grid edits nothing.
    [[nodiscard]] bool isMDB() const { return m_isMDB; }
    void setIsMDB(bool isMDB);
    // None: edits change the model's table at once.
    void setEditHandler(EditHandler handler) { m_editHandler = std::move(handler); }

    // Whether the cells may be edited at all: not for a view; in the Schema tab only a
    // table that exists and may be modified, in a document that is no converted Access
    // file.
    [[nodiscard]] bool shouldEdit() const;
    // Whether the table is present and may be modified (Schema tab): not when its
    // definition has clauses a rebuild cannot keep. Always in the sheet.
    [[nodiscard]] bool canModifyTable() const;
    // Why the Schema tab's grid edits nothing although the table could be modified: the
    // clauses of its definition that a rebuild cannot keep. Empty otherwise.
    [[nodiscard]] QString uneditableReason() const;

    // What the cell shows: the name, type, length and default as text, the flags as
    // booleans, and an invalid value for a column without default that allows NULL (shown
    // as a grey NULL). The empty text for rows past the end and unknown columns.
    [[nodiscard]] QVariant objectValue(int gridColumn, int row) const;
    // Whether the cell is drawn enabled.
    [[nodiscard]] bool isCellEnabled(int gridColumn, int row) const;
    // A value entered into a cell (text, or a boolean for the check boxes), dispatched to
    // its edit operation. Ignored past the end, for a view and (Schema tab) for a table
    // that cannot be modified; answers whether the edit was made.
    bool setObjectValue(const QVariant& value, int gridColumn, int row);

    // The edit operations. Each reaches every column named like `column` unless said.
    bool renameColumn(const std::shared_ptr<SQLiteTableColumn>& column, const QString& newName);
    void updateColumnType(const std::shared_ptr<SQLiteTableColumn>& column, const QString& newType);
    // None clears the length.
    void updateColumnLength(const std::shared_ptr<SQLiteTableColumn>& column, const std::optional<QString>& newLength);
    // The entered default, quoted by defaultForEntry for the column's type; none clears it.
    void updateColumnDefault(const std::shared_ptr<SQLiteTableColumn>& column,
                             const std::optional<QString>& newDefault);
    void toggleColumnPrimaryKey(const std::shared_ptr<SQLiteTableColumn>& column, bool isPrimaryKey);
    bool toggleColumnAutoIncrement(const std::shared_ptr<SQLiteTableColumn>& column, bool autoIncrement);
    // Switching NULL off is refused while the column holds NULL values. The sheet changes
    // the first column of that name only.
    bool toggleColumnAllowNull(const std::shared_ptr<SQLiteTableColumn>& column, bool allowNull);
    void toggleColumnUnique(const std::shared_ptr<SQLiteTableColumn>& column, bool isUnique);

    // The buttons under the grid for the selected row (-1: none).
    [[nodiscard]] ButtonStates buttonStates(int selectedRow) const;
    // Refuses to remove a table's only column.
    [[nodiscard]] bool canDeleteColumn(int row, VTError* error) const;
    void deleteColumnAtIndex(int row);
    // Both answer the row selected afterwards, -1 when nothing moved.
    int moveColumnUp(int row);
    int moveColumnDown(int row);
    // Takes the column out at `from` and puts it in at `to`.
    void moveColumn(int from, int to);

    // Dragging rows. A drop onto row r lands above row r + 1.
    [[nodiscard]] static int dropRowForDropOnRow(int row) { return row + 1; }
    // Where a row dragged from `from` and dropped above `dropRow` goes in a grid of
    // `count` rows.
    [[nodiscard]] static int destinationForDrop(int from, int dropRow, int count);
    // Applies a drop; always accepted.
    bool acceptDrop(int from, int dropRow);

    // The stored default for a text entered into a default cell of a column of type
    // `type`. A column whose type holds "char", "clob" or "text" gets an SQL string: a
    // text that already is one is kept, and so is a constant expression in parentheses,
    // as SQLite reads DEFAULT (lower('AB')) on any column ("(abc)" is no constant and
    // becomes a string); otherwise a quote at either end is taken as the user's own, and
    // the rest has its quotes doubled ("O'Brien" gives 'O''Brien'). Other types keep the
    // text as entered.
    [[nodiscard]] static std::optional<QString> defaultForEntry(const std::optional<QString>& entered,
                                                                const QString& type);
    // What a default cell shows: an SQL string shows its value, unless that begins or
    // ends with a quote (then the string as stored, so that entering it again keeps it);
    // other defaults as stored, a lone ' too.
    [[nodiscard]] static QString displayForDefault(const QString& defaultValue);
    // NSString-style integer reading of a length text: leading blanks, a sign and digits.
    [[nodiscard]] static qint64 leadingIntegerValue(const QString& text);

    // Applies an edit that a rebuild has carried out to the live table, and redraws.
    void applyToLiveTable(const Edit& edit);
    // Redraws every row.
    void reloadData();

    // QAbstractTableModel
    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role = Qt::DisplayRole) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    [[nodiscard]] QStringList mimeTypes() const override;
    // Only a drag of exactly one row starts.
    [[nodiscard]] QMimeData* mimeData(const QModelIndexList& indexes) const override;
    [[nodiscard]] Qt::DropActions supportedDropActions() const override;
    [[nodiscard]] Qt::DropActions supportedDragActions() const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

signals:
    // An edit was refused; the owner shows the error as an alert.
    void refused(const VTError& error);
    // A cell edit reached the table's grid (also one that is then refused).
    void cellEditStarted();
    // A column of the model's table was renamed (after the rename was applied).
    void columnRenamed(const QString& oldName, const QString& newName);
    // After an applied edit: the row to select (-1 none) and, for a drag, the row it
    // came from.
    void selectionRequested(int row);
    void rowMoved(int from, int to);

private:
    [[nodiscard]] std::shared_ptr<SQLiteTableColumn> columnAt(int row) const;
    void refuse(const QString& domain, const QString& text, const QString& informativeText = QString());
    void perform(Edit edit);
    void finishEdit(const Edit& edit);

    Variant m_variant;
    // Reads again what of the table's definition a rebuild cannot keep.
    void readUncarriedClauses();

    std::shared_ptr<SQLiteTable> m_table;
    // What of m_table's definition a rebuild cannot keep (Schema tab only).
    QStringList m_uncarriedClauses;
    std::shared_ptr<SQLiteConnection> m_database;
    bool m_isMDB = false;
    EditHandler m_editHandler;
};
