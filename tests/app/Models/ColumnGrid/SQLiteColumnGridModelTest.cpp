/*
 * Checks the grid model through which a table's columns are edited, in its two variants. A Sheet
 * model changes the table it was given at once, so the fixture hands it a copy; an Embedded model
 * passes each edit to a handler and leaves its table alone until the edit is applied to it. Tests
 * address cells by grid column and row, where a row is the position of a column in the table, and
 * then look at the column objects, the signals and the refusals. The database itself is asked when
 * an edit depends on stored rows, as with NULLs. The last two tests need no fixture and check the
 * type list and the quoting of defaults.
 */
#include "SQLTableManager.h"
#include "SQLiteColumnGridModel.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "SQLiteTestFixture.h"

#include <QMimeData>
#include <QRandomGenerator>
#include <QSignalSpy>

namespace {

using Model = SQLiteColumnGridModel;

class ColumnGridModelTest : public SQLiteTestFixture
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, since the script below needs its connection.
        SQLiteTestFixture::SetUp();
        // The tests rely on this column order: in people, id is row 0, name 1, note 2, amount 3,
        // quote 4 and stamp 5. The default of quote is a single quote character and that of stamp
        // is the empty string. The first row stored has a NULL note, which the test of the Allow
        // Null cell needs.
        run(QStringLiteral(
            "CREATE TABLE people (id INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR(40) NOT NULL DEFAULT 'x',"
            " note TEXT, amount REAL DEFAULT 0, quote TEXT DEFAULT '''', stamp TEXT DEFAULT '');"
            "INSERT INTO people (name, note) VALUES ('a', NULL), ('b', 'hello');"
            "CREATE TABLE pair (a INTEGER, b INTEGER, c TEXT, PRIMARY KEY (a, b));"
            "CREATE VIEW v AS SELECT name FROM people;"));
        reload();
    }

    // Has to be called again after a test changes the schema, because the table models are read
    // once and do not follow the database. Models made earlier keep their own copies.
    void reload()
    {
        VTError error;
        tables = SQLTableManager::tablesForDatabase(db.get(), nullptr, &error);
        ASSERT_FALSE(error.isSet()) << error.toString().toStdString();
    }

    // Gives null for an unknown name. sheetModel uses the result unchecked, so it must be given a
    // table that exists.
    std::shared_ptr<SQLiteTable> table(const QString& name) const
    {
        for (const auto& each : tables) {
            if (each->name() == name)
                return each;
        }
        return nullptr;
    }

    // A sheet's grid over a working copy of the table.
    std::unique_ptr<Model> sheetModel(const QString& name)
    {
        auto model = std::make_unique<Model>(Model::Variant::Sheet);
        // The copy takes the edits, so the entries in tables stay as they were read.
        model->setTable(table(name)->copyTable());
        // The connection lets the model look for stored NULLs when Allow Null is switched off.
        model->setDatabase(db);
        return model;
    }

    QList<std::shared_ptr<SQLiteTable>> tables;
};

// The errors a model refused with, in order.
struct Refusals
{
    // The lambda keeps a pointer to this object and the connection has no context to end it, so
    // the object must stay alive for as long as the model can refuse something.
    explicit Refusals(Model& model)
    {
        QObject::connect(&model, &Model::refused, [this](const VTError& error) { errors << error; });
    }
    QList<VTError> errors;
};

} // namespace

TEST_F(ColumnGridModelTest, ShowsEachCellByTheRules)
{
    auto model = sheetModel(QStringLiteral("people"));
    struct Case
    {
        int gridColumn;
        int row;
        // An invalid QVariant stands for the NULL marker and is not equal to an empty QString, so
        // the table below tells the two apart.
        QVariant shown;
    };
    // VARCHAR(40) is split over two cells, with the type shown as varchar and the length as 40.
    // Rows 0 to 5 come from the schema, row 6 is the column added just below, and row 7 is past
    // the end.
    const Case cases[] = {
        {Model::FieldColumn, 1, QStringLiteral("name")},
        {Model::DataTypeColumn, 1, QStringLiteral("varchar")},
        {Model::DataTypeLengthColumn, 1, QStringLiteral("40")},
        {Model::DataTypeLengthColumn, 2, QString()},
        {Model::PrimaryColumn, 0, true},
        {Model::AutoIncrementColumn, 0, true},
        {Model::AllowNullColumn, 1, false},
        {Model::AllowNullColumn, 2, true},
        {Model::UniqueColumn, 0, false},
        // A string default shows its value, and NULL-allowing columns without default
        // show the grey NULL (an invalid value); a NOT NULL column without one shows nothing.
        {Model::DefaultColumn, 1, QStringLiteral("x")},
        {Model::DefaultColumn, 2, QVariant()},
        {Model::DefaultColumn, 3, QStringLiteral("0")},
        // A value of one quote is shown as the SQL string it is stored as.
        {Model::DefaultColumn, 4, QStringLiteral("''''")},
        {Model::DefaultColumn, 5, QString()},
        // An INTEGER PRIMARY KEY allows NULL (it takes the rowid).
        {Model::DefaultColumn, 0, QVariant()},
        // A stored default of one quote has no pair to remove: shown as stored.
        {Model::DefaultColumn, 6, QStringLiteral("'")},
        // Past the last row and unknown columns: the empty text.
        {Model::FieldColumn, 7, QString()},
        {42, 0, QString()},
    };
    // Adds row 6 and has to run before the loop. The default is set on the column itself, because
    // entering a lone quote in the cell would store two quotes instead.
    model->table()->addDefaultColumn()->setDefaultValue(QStringLiteral("'"));
    for (const Case& c : cases)
        EXPECT_EQ(model->objectValue(c.gridColumn, c.row), c.shown) << c.gridColumn << "/" << c.row;
    // The name column is NOT NULL, so once its default is gone the cell is empty text and not the
    // NULL marker.
    model->table()->columns().at(1)->setDefaultValue(std::nullopt);
    EXPECT_EQ(model->objectValue(Model::DefaultColumn, 1), QVariant(QString()));
    // The grid draws the NULL marker as grey text.
    const QModelIndex nullDefault = model->index(2, Model::DefaultColumn);
    // What is drawn differs from the value: objectValue gives an invalid value here, while data
    // gives the word NULL with its own text colour.
    EXPECT_EQ(model->data(nullDefault).toString(), QStringLiteral("NULL"));
    EXPECT_TRUE(model->data(nullDefault, Qt::ForegroundRole).isValid());
    // Yes/no cells report their value through the check state role.
    EXPECT_EQ(model->data(model->index(0, Model::PrimaryColumn), Qt::CheckStateRole).toInt(), Qt::Checked);
}

TEST_F(ColumnGridModelTest, QuotesDefaultsOfTextColumns)
{
    // One trip through the cell: what is typed, the column's type, the SQL text that is stored,
    // and what the cell shows for that SQL.
    struct Case
    {
        QString entered;
        QString type;
        QString stored;
        QString shown;
    };
    // Text types get quotes whatever the letter case of the type, while INTEGER and BLOB entries
    // stay as typed. For O'Brien the inner quote is doubled for storage and single again when
    // shown. The entry '''a' holds the value 'a, which the cell does not show as such: typed again
    // it would be taken for a text with one quote missing and become 'a'. So the cell shows the
    // stored SQL.
    const Case cases[] = {
        {"abc", "VARCHAR", "'abc'", "abc"},
        {"'abc", "TEXT", "'abc'", "abc"},
        {"abc'", "nchar", "'abc'", "abc"},
        {"'abc'", "CLOB", "'abc'", "abc"},
        {"O'Brien", "TEXT", "'O''Brien'", "O'Brien"},
        {"'O'Brien'", "TEXT", "'O''Brien'", "O'Brien"},
        {"'It''s'", "TEXT", "'It''s'", "It's"},
        {"'''a'", "TEXT", "'''a'", "'''a'"},
        {"", "TEXT", "''", ""},
        {"'", "TEXT", "''", ""},
        {"abc", "INTEGER", "abc", "abc"},
        {"O'Brien", "BLOB", "O'Brien", "O'Brien"},
        // A constant expression in parentheses is SQL on any column, as SQLite reads
        // DEFAULT (...); parentheses around no constant, or not around the whole, are text.
        {"(lower('AB'))", "VARCHAR", "(lower('AB'))", "(lower('AB'))"},
        {"(1 + 1)", "TEXT", "(1 + 1)", "(1 + 1)"},
        {"(abc)", "TEXT", "'(abc)'", "(abc)"},
        {"(1) + (2)", "TEXT", "'(1) + (2)'", "(1) + (2)"},
        {"(1)); DROP TABLE t; (2)", "TEXT", "'(1)); DROP TABLE t; (2)'", "(1)); DROP TABLE t; (2)"},
    };
    for (const Case& c : cases) {
        const std::optional<QString> stored = Model::defaultForEntry(c.entered, c.type);
        // Must hold before the value is read, as dereferencing an empty optional is undefined.
        ASSERT_TRUE(stored.has_value());
        EXPECT_EQ(*stored, c.stored) << c.entered.toStdString() << " as " << c.type.toStdString();
        EXPECT_EQ(Model::displayForDefault(*stored), c.shown) << c.entered.toStdString();
    }
    // No entry means no default, which differs from the empty entry above that is stored as two
    // quotes.
    EXPECT_FALSE(Model::defaultForEntry(std::nullopt, QStringLiteral("TEXT")).has_value());
}

TEST_F(ColumnGridModelTest, DefaultCellEditsStoreQuotedTextAndNullClears)
{
    auto model = sheetModel(QStringLiteral("people"));
    // Points to the same column object as the model's table, so edits made through the model can
    // be read here.
    const auto note = model->table()->columns().at(2);
    EXPECT_TRUE(model->setObjectValue(QStringLiteral("O'Brien"), Model::DefaultColumn, 2));
    EXPECT_EQ(note->defaultValue().value_or(QString()), QStringLiteral("'O''Brien'"));
    for (const char* null : {"NULL", "null", "nUlL"}) {
        // Puts a default back before each spelling of NULL, so that each one has something to
        // clear.
        model->setObjectValue(QStringLiteral("x"), Model::DefaultColumn, 2);
        EXPECT_TRUE(model->setObjectValue(QString::fromLatin1(null), Model::DefaultColumn, 2));
        EXPECT_FALSE(note->defaultValue().has_value()) << null;
        EXPECT_EQ(model->objectValue(Model::DefaultColumn, 2), QVariant()) << null;
    }
    // A later change of type does not quote again.
    model->setObjectValue(QStringLiteral("7"), Model::DefaultColumn, 3);
    // The 7 was entered while the column was REAL and so was stored without quotes; had it been
    // typed after this change it would have become '7'.
    model->setObjectValue(QStringLiteral("TEXT"), Model::DataTypeColumn, 3);
    EXPECT_EQ(model->table()->columns().at(3)->defaultValue().value_or(QString()), QStringLiteral("7"));
}

TEST_F(ColumnGridModelTest, LengthAndTypeEdits)
{
    auto model = sheetModel(QStringLiteral("people"));
    const auto name = model->table()->columns().at(1);
    struct Case
    {
        QString entered;
        std::optional<QString> stored;
    };
    // What counts is the number the entry begins with. If there is none or it is 0, the length is
    // cleared; otherwise the entry is stored exactly as typed, with its leading blank in " 12" and
    // its trailing letter in "5x".
    const Case cases[] = {
        {"10,2", QStringLiteral("10,2")}, {"0", std::nullopt},    {"", std::nullopt},
        {"abc", std::nullopt},            {" 12", QStringLiteral(" 12")}, {"5x", QStringLiteral("5x")},
    };
    for (const Case& c : cases) {
        // Starts each case from 99, so that a cleared length cannot be confused with one that was
        // never set.
        name->setDataTypeLength(QStringLiteral("99"));
        model->setObjectValue(c.entered, Model::DataTypeLengthColumn, 1);
        EXPECT_EQ(name->dataTypeLength(), c.stored) << c.entered.toStdString();
    }
    model->setObjectValue(QStringLiteral("nvarchar"), Model::DataTypeColumn, 1);
    EXPECT_EQ(name->dataType(), QStringLiteral("nvarchar"));
    // Leading blanks are skipped, the sign is kept, and reading stops at the first character that
    // is no digit.
    EXPECT_EQ(Model::leadingIntegerValue(QStringLiteral("  -3px")), -3);
}

TEST_F(ColumnGridModelTest, PrimaryKeyAndAutoIncrementRules)
{
    auto model = sheetModel(QStringLiteral("people"));
    Refusals refusals(*model);
    // The list is a copy, but it holds pointers to the model's own columns, so later edits show
    // through it.
    const auto columns = model->table()->columns();

    // Auto increment on a column that is no key is refused, with the error's domain and code.
    EXPECT_FALSE(model->setObjectValue(true, Model::AutoIncrementColumn, 2));
    ASSERT_EQ(refusals.errors.size(), 1);
    EXPECT_EQ(refusals.errors.at(0).domain(), QStringLiteral("TabuloDesk"));
    EXPECT_EQ(refusals.errors.at(0).code(), 200);
    EXPECT_EQ(refusals.errors.at(0).localizedDescription(),
              QStringLiteral("In order to set Auto Increment, the column must first be a primary key."));
    // A refusal leaves the column as it was.
    EXPECT_FALSE(columns.at(2)->autoIncrement());
    // The cell is greyed by the same rule that refuses the edit: row 2 is no key, while row 0 is
    // the only one.
    EXPECT_FALSE(model->isCellEnabled(Model::AutoIncrementColumn, 2));
    EXPECT_TRUE(model->isCellEnabled(Model::AutoIncrementColumn, 0));

    // A second key column: the key list follows, and auto increment is refused.
    model->setObjectValue(true, Model::PrimaryColumn, 2);
    EXPECT_EQ(model->table()->primaryKeys(), (QList<std::shared_ptr<SQLiteTableColumn>>{columns.at(0), columns.at(2)}));
    EXPECT_FALSE(model->setObjectValue(true, Model::AutoIncrementColumn, 2));
    ASSERT_EQ(refusals.errors.size(), 2);
    EXPECT_EQ(refusals.errors.at(1).domain(), QStringLiteral("TabuloDesk"));
    EXPECT_EQ(refusals.errors.at(1).code(), 200);
    EXPECT_EQ(refusals.errors.at(1).localizedDescription(),
              QStringLiteral("Auto Increment can only be set only if there is a single primary key."));
    EXPECT_FALSE(columns.at(2)->autoIncrement());

    // Clearing a key clears its auto increment; the other key may then have it.
    model->setObjectValue(false, Model::PrimaryColumn, 0);
    // Column 0 had auto increment from its CREATE TABLE, so this shows a flag being cleared and
    // not one that was never set.
    EXPECT_FALSE(columns.at(0)->autoIncrement());
    EXPECT_EQ(model->table()->primaryKeys(), (QList<std::shared_ptr<SQLiteTableColumn>>{columns.at(2)}));
    EXPECT_TRUE(model->setObjectValue(true, Model::AutoIncrementColumn, 2));
    EXPECT_TRUE(columns.at(2)->autoIncrement());
    // Still the two refusals from before: neither clearing the key nor the last edit added one.
    EXPECT_EQ(refusals.errors.size(), 2);
}

TEST_F(ColumnGridModelTest, WithoutRowIdDisablesAutoIncrementAndKeyNullCells)
{
    auto model = sheetModel(QStringLiteral("people"));
    // SQLite does not accept AUTOINCREMENT in a WITHOUT ROWID table and enforces NOT NULL on its
    // key columns, so neither cell of the key leaves a choice. Row 1 is no key and keeps its Allow
    // Null cell.
    model->table()->setWithoutRowId(true);
    EXPECT_FALSE(model->isCellEnabled(Model::AutoIncrementColumn, 0));
    EXPECT_FALSE(model->isCellEnabled(Model::AllowNullColumn, 0));
    EXPECT_TRUE(model->isCellEnabled(Model::AllowNullColumn, 1));
    // The item flags must agree with isCellEnabled, as they are what a Qt view asks for.
    EXPECT_FALSE(model->flags(model->index(0, Model::AllowNullColumn)).testFlag(Qt::ItemIsEnabled));
}

TEST_F(ColumnGridModelTest, AllowNullIsRefusedWhileTheColumnHoldsNulls)
{
    auto model = sheetModel(QStringLiteral("people"));
    Refusals refusals(*model);
    // "note" holds a NULL in the database.
    EXPECT_FALSE(model->setObjectValue(false, Model::AllowNullColumn, 2));
    ASSERT_EQ(refusals.errors.size(), 1);
    EXPECT_EQ(refusals.errors.at(0).localizedDescription(), QStringLiteral("The column 'note' currently contains nulls."));
    // The advice on how to go on travels in the error's user info, apart from the description.
    EXPECT_EQ(refusals.errors.at(0).userInfo().value(Model::InformativeTextKey).toString(),
              QStringLiteral("You must remove all nulls from the column before removing the 'Allow Null' option."));
    EXPECT_TRUE(model->table()->columns().at(2)->allowsNulls());

    // Without NULLs it is allowed; switching NULL on is never refused.
    run(QStringLiteral("UPDATE people SET note = 'n' WHERE note IS NULL"));
    // This is the model that refused a moment ago, so the check has to ask the database again and
    // cannot keep its first answer.
    EXPECT_TRUE(model->setObjectValue(false, Model::AllowNullColumn, 2));
    EXPECT_FALSE(model->table()->columns().at(2)->allowsNulls());
    EXPECT_TRUE(model->setObjectValue(true, Model::AllowNullColumn, 1));
    EXPECT_EQ(refusals.errors.size(), 1);

    // A column the database does not have yet cannot hold NULLs.
    model->table()->addDefaultColumn();
    // Row 6 is the column just added to the working copy; the table in the database ends at row 5.
    EXPECT_TRUE(model->setObjectValue(false, Model::AllowNullColumn, 6));
}

TEST_F(ColumnGridModelTest, ColumnsSharingANameReceiveEveryEdit)
{
    auto model = sheetModel(QStringLiteral("pair"));
    // Renames c to a, so that rows 0 and 2 now share a name. The model accepts this without a
    // refusal.
    ASSERT_TRUE(model->setObjectValue(QStringLiteral("a"), Model::FieldColumn, 2));
    const auto columns = model->table()->columns();
    model->setObjectValue(QStringLiteral("BLOB"), Model::DataTypeColumn, 2);
    // The edit was made in row 2 and reaches row 0 as well, since columns are found by name and
    // not by row. The length below goes the other way, from row 0 to row 2.
    EXPECT_EQ(columns.at(0)->dataType(), QStringLiteral("BLOB"));
    model->setObjectValue(QStringLiteral("3"), Model::DataTypeLengthColumn, 0);
    EXPECT_EQ(columns.at(2)->dataTypeLength(), std::optional<QString>(QStringLiteral("3")));
    // The sheet switches NULL for the first column of the name only.
    model->setObjectValue(false, Model::AllowNullColumn, 2);
    // Although row 2 was clicked, it is the first column called a that changes.
    EXPECT_FALSE(columns.at(0)->allowsNulls());
    EXPECT_TRUE(columns.at(2)->allowsNulls());
}

TEST_F(ColumnGridModelTest, RenameAndUniqueEdits)
{
    auto model = sheetModel(QStringLiteral("people"));
    QSignalSpy renamed(model.get(), &Model::columnRenamed);
    QSignalSpy started(model.get(), &Model::cellEditStarted);
    EXPECT_TRUE(model->setObjectValue(QStringLiteral("title"), Model::FieldColumn, 1));
    EXPECT_EQ(model->table()->columns().at(1)->name(), QStringLiteral("title"));
    // Checked before the empty name is entered, since that edit is a rename too.
    ASSERT_EQ(renamed.size(), 1);
    EXPECT_EQ(renamed.at(0).at(0).toString(), QStringLiteral("name"));
    EXPECT_EQ(renamed.at(0).at(1).toString(), QStringLiteral("title"));
    // An empty name is not refused: the rebuild decides.
    EXPECT_TRUE(model->setObjectValue(QString(), Model::FieldColumn, 2));

    model->setObjectValue(true, Model::UniqueColumn, 3);
    EXPECT_TRUE(model->table()->columns().at(3)->isIndividuallyUnique());
    ASSERT_EQ(model->table()->uniqueColumns().size(), 1);
    // A unique column is kept as a constraint of the table with a single column in it, and
    // switching the cell off below removes that constraint again.
    EXPECT_EQ(model->table()->uniqueColumns().at(0).at(0).column, model->table()->columns().at(3));
    model->setObjectValue(false, Model::UniqueColumn, 3);
    EXPECT_TRUE(model->table()->uniqueColumns().isEmpty());
    // One signal for each of the four edits: two names, then unique on and off.
    EXPECT_EQ(started.size(), 4);
}

TEST_F(ColumnGridModelTest, TheLastColumnCannotBeDeleted)
{
    // The table is made after SetUp has read the schema, so it cannot be found until reload has
    // run.
    run(QStringLiteral("CREATE TABLE single (only_one TEXT)"));
    reload();
    auto model = sheetModel(QStringLiteral("single"));
    VTError error;
    // This call just answers the question; removing the column is a separate call, so a caller
    // must ask first.
    EXPECT_FALSE(model->canDeleteColumn(0, &error));
    EXPECT_EQ(error.domain(), QStringLiteral("SQLite"));
    EXPECT_EQ(error.code(), 200);
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("You cannot remove the last column from an SQLite table."));
    const Model::ButtonStates states = model->buttonStates(0);
    EXPECT_TRUE(states.add);
    // The remove button stays enabled even for the only column. It is canDeleteColumn that
    // refuses, and so the user gets a message instead of a dead button.
    EXPECT_TRUE(states.remove);
    EXPECT_FALSE(states.moveUp);
    EXPECT_FALSE(states.moveDown);

    auto people = sheetModel(QStringLiteral("people"));
    QSignalSpy selection(people.get(), &Model::selectionRequested);
    // The error pointer may be null when the caller wants only the answer.
    ASSERT_TRUE(people->canDeleteColumn(2, nullptr));
    people->deleteColumnAtIndex(2);
    EXPECT_EQ(people->rowCount(), 5);
    // With note gone, amount moves up from 3 to 2 and five of the six columns are left.
    EXPECT_EQ(people->table()->columns().at(2)->name(), QStringLiteral("amount"));
    ASSERT_EQ(selection.size(), 1);
    // A row of -1 asks for no selection, the same value that buttonStates takes below for nothing
    // selected.
    EXPECT_EQ(selection.at(0).at(0).toInt(), -1);
}

TEST_F(ColumnGridModelTest, ButtonStatesFollowTheSelection)
{
    auto model = sheetModel(QStringLiteral("people"));
    struct Case
    {
        int selected;
        bool remove, up, down;
    };
    // With six columns, row 0 cannot go up and row 5 cannot go down. With nothing selected only
    // adding is possible.
    const Case cases[] = {{-1, false, false, false}, {0, true, false, true}, {3, true, true, true}, {5, true, true, false}};
    for (const Case& c : cases) {
        const Model::ButtonStates states = model->buttonStates(c.selected);
        EXPECT_TRUE(states.add) << c.selected;
        EXPECT_EQ(states.remove, c.remove) << c.selected;
        EXPECT_EQ(states.moveUp, c.up) << c.selected;
        EXPECT_EQ(states.moveDown, c.down) << c.selected;
    }
    Model view(Model::Variant::Sheet);
    // A view is refused as a whole: it offers no adding or removing, and an edit to a cell returns
    // false.
    view.setTable(table(QStringLiteral("v")));
    EXPECT_FALSE(view.buttonStates(0).add);
    EXPECT_FALSE(view.buttonStates(0).remove);
    EXPECT_FALSE(view.shouldEdit());
    EXPECT_FALSE(view.setObjectValue(QStringLiteral("x"), Model::FieldColumn, 0));
}

TEST_F(ColumnGridModelTest, MovesAndDrops)
{
    struct Arithmetic
    {
        // dropRow is the gap the row is dropped into, counted while the row is still in place; to
        // is its position once it has been taken out and put back.
        int from, dropRow, count, to;
    };
    // A gap below the dragged row loses one, as the rows under it close up, and the result never
    // exceeds the last position. From 0 into gap 4 of 4 gives 3, and gap 9 gives 3 as well;
    // upwards, from 2 into gap 1, nothing is taken off.
    const Arithmetic cases[] = {
        {0, 0, 4, 0},  // onto itself
        {0, 1, 4, 0},  // just below itself
        {0, 4, 4, 3},  // after the last row
        {0, 9, 4, 3},  // further still
        {3, 0, 4, 0},  // to the top
        {1, 3, 4, 2},  // down: above row 3 is position 2 once the row is out
        {2, 1, 4, 1},  // up
    };
    for (const Arithmetic& c : cases)
        EXPECT_EQ(Model::destinationForDrop(c.from, c.dropRow, c.count), c.to) << c.from << "->" << c.dropRow;
    // A drop on a row means the gap under it.
    EXPECT_EQ(Model::dropRowForDropOnRow(2), 3);

    auto model = sheetModel(QStringLiteral("pair"));
    const auto names = [&] {
        QStringList list;
        for (const auto& column : model->table()->columns())
            list << column->name();
        return list;
    };
    // Collects successful moves, whether they come from the buttons or from a drag; the count is
    // checked at the end.
    QSignalSpy moved(model.get(), &Model::rowMoved);
    // -1 says that nothing moved, at the top for up and at the bottom for down. Otherwise the new
    // position is returned, so the caller can select it.
    EXPECT_EQ(model->moveColumnUp(0), -1);
    EXPECT_EQ(model->moveColumnDown(2), -1);
    EXPECT_EQ(model->moveColumnDown(0), 1);
    EXPECT_EQ(names(), (QStringList{"b", "a", "c"}));
    EXPECT_EQ(model->moveColumnUp(2), 1);
    EXPECT_EQ(names(), (QStringList{"b", "c", "a"}));

    // A drag of one row carries its index; several rows start no drag.
    std::unique_ptr<QMimeData> data(model->mimeData({model->index(0, 2), model->index(0, 3)}));
    ASSERT_TRUE(data);
    // Two cells of row 0 were passed and they count as one row. The payload is the row number as
    // decimal text.
    EXPECT_EQ(data->data(QStringLiteral("ColumnRowPBoard")), QByteArray("0"));
    EXPECT_EQ(model->mimeData({model->index(0, 2), model->index(1, 2)}), nullptr);
    // Row 0 dropped onto the last row goes to the end; dropped just below itself, nowhere.
    EXPECT_TRUE(model->dropMimeData(data.get(), Qt::MoveAction, -1, -1, model->index(2, 0)));
    // The payload still says 0, which is now b. Dropped on row 2 it goes into gap 3 and so to
    // position 2.
    EXPECT_EQ(names(), (QStringList{"c", "a", "b"}));
    // The row dragged is now c, and gap 1 leads back to position 0. The drop counts as handled
    // although the order stays the same.
    EXPECT_TRUE(model->dropMimeData(data.get(), Qt::MoveAction, 1, 0, QModelIndex()));
    EXPECT_EQ(names(), (QStringList{"c", "a", "b"}));
    // One move down, one up and one drop. The two refused moves and the drop in place sent no
    // signal.
    EXPECT_EQ(moved.size(), 3);
}

TEST_F(ColumnGridModelTest, TheSchemaTabGridHandsEditsOnAndRefusesSystemTables)
{
    // ANALYZE makes SQLite create its statistics table, so there is a system table to test with.
    run(QStringLiteral("ANALYZE"));
    reload();
    QList<std::shared_ptr<SQLiteTable>> systemTables;
    VTError error;
    // The second argument collects the system tables, which the returned list leaves to the caller
    // to ask for separately.
    const auto all = SQLTableManager::tablesForDatabase(db.get(), &systemTables, &error);
    EXPECT_FALSE(all.isEmpty());
    for (const auto& system : std::as_const(systemTables)) {
        Model model(Model::Variant::Embedded);
        model.setTable(system);
        EXPECT_FALSE(model.shouldEdit()) << system->name().toStdString();
        EXPECT_FALSE(model.buttonStates(0).add) << system->name().toStdString();
        EXPECT_FALSE(model.setObjectValue(QStringLiteral("x"), Model::FieldColumn, 0));
        EXPECT_FALSE(model.isCellEnabled(Model::PrimaryColumn, 0));
        EXPECT_FALSE(model.isCellEnabled(Model::DataTypeColumn, 0));
        // The name cell stays enabled even though the edit above was refused, so being enabled
        // does not mean that a cell can be changed.
        EXPECT_TRUE(model.isCellEnabled(Model::FieldColumn, 0));
    }
    // Without this the loop above could pass by never running.
    EXPECT_FALSE(systemTables.isEmpty());

    Model model(Model::Variant::Embedded);
    // The table itself and not a copy, as the checks below are about when the live table changes.
    model.setTable(table(QStringLiteral("people")));
    model.setDatabase(db);
    QList<Model::Edit> edits;
    model.setEditHandler([&](const Model::Edit& edit) { edits << edit; });
    EXPECT_EQ(model.columnCount(), 7);
    ASSERT_TRUE(model.setObjectValue(QStringLiteral("label"), Model::FieldColumn, 1));
    ASSERT_EQ(edits.size(), 1);
    // The live table is untouched until the rebuild succeeded; a copy takes the edit.
    EXPECT_EQ(model.table()->columns().at(1)->name(), QStringLiteral("name"));
    ASSERT_TRUE(edits.at(0).mapping.has_value());
    // The mapping goes from the old name to the new one, which tells a rebuild where each renamed
    // column's data comes from.
    EXPECT_EQ(edits.at(0).mapping->value(QStringLiteral("name")), std::optional<QString>(QStringLiteral("label")));
    const auto copy = model.table()->copyTable();
    // An edit can be applied to any table it is given, so the same one is tried on a copy first
    // and then on the live table. The copy is made before the live table changes.
    edits.at(0).apply(*copy);
    EXPECT_EQ(copy->columns().at(1)->name(), QStringLiteral("label"));
    model.applyToLiveTable(edits.at(0));
    EXPECT_EQ(model.table()->columns().at(1)->name(), QStringLiteral("label"));

    // The flag alone stops editing, on a table that accepted an edit just before, and hides the
    // buttons instead of greying them.
    model.setIsMDB(true);
    EXPECT_FALSE(model.shouldEdit());
    EXPECT_TRUE(model.buttonStates(0).hidden);
}

TEST(ColumnGridTypes, ComeFromTheResourceSortedIgnoringCase)
{
    const QStringList& types = SQLiteColumnGridModel::suggestedColumnTypes();
    for (const char* expected : {"INTEGER", "TEXT", "REAL", "BLOB", "NUMERIC", "VARCHAR", "CHAR", "BOOLEAN", "DATE",
                                 "DATETIME"})
        EXPECT_TRUE(types.contains(QString::fromLatin1(expected))) << expected;
    // Compares neighbours, so entries that differ only in case may stand in either order.
    for (qsizetype i = 1; i < types.size(); ++i)
        EXPECT_LE(types.at(i - 1).compare(types.at(i), Qt::CaseInsensitive), 0);
}

TEST(ColumnGridDefaults, RandomEntriesGiveStringsThatComeBackWhenEnteredAgain)
{
    // Every text typed for a text column becomes one SQL string, and what the cell then
    // shows gives the same string again when it is entered once more.
    auto db = SQLiteConnection::databaseWithPath(QStringLiteral(":memory:"));
    ASSERT_TRUE(db->open());
    // A fixed seed gives the same entries on each run, so a failure can be repeated.
    QRandomGenerator random(4242);
    // The quote is listed twice to make it come up more often. There are no parentheses, so no
    // entry can be taken for an SQL expression.
    const QString alphabet = QStringLiteral("a'' \"\\%é\n");
    for (int round = 0; round < 2000; ++round) {
        QString entered;
        // Lengths run from 0 to 7, so the empty entry is covered too.
        for (int length = int(random.bounded(8)); length > 0; --length)
            entered += alphabet.at(int(random.bounded(alphabet.size())));
        const std::optional<QString> stored = SQLiteColumnGridModel::defaultForEntry(entered, QStringLiteral("TEXT"));
        ASSERT_TRUE(stored.has_value());
        // SQLite itself judges the stored text: a quote left open would fail to run, and anything
        // but a string would not have the type text.
        auto cursor = db->executeQuery(QStringLiteral("SELECT typeof(%1), %1").arg(*stored));
        ASSERT_TRUE(cursor && cursor->next()) << stored->toStdString();
        EXPECT_EQ(cursor->value(0).toString(), QStringLiteral("text")) << stored->toStdString();
        const QString value = cursor->value(1).toString();
        const QString shown = SQLiteColumnGridModel::displayForDefault(*stored);
        // A value with a quote at either end is shown as its stored SQL, because the plain value
        // would lose or gain quotes when entered again. Other values are shown as they are.
        EXPECT_EQ(shown, value.startsWith('\'') || value.endsWith('\'') ? *stored : value) << entered.toStdString();
        EXPECT_EQ(SQLiteColumnGridModel::defaultForEntry(shown, QStringLiteral("TEXT")), stored)
            << entered.toStdString();
    }
}
