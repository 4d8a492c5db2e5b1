// The edit-row sheet over the SQLite back-end, on a real database file, as the grid and
// the Data tab open it.
#include "EditRowColumnsTableModel.h"
#include "EditRowWindowController.h"
#include "EventPump.h"
#include "GridBackendsTestSupport.h"
#include "LogRecorder.h"
#include "NSDataHexDump.h"
#include "SQLiteEditRowHelper.h"
#include "VTScaledImageView.h"

#include <QBuffer>
#include <QFile>
#include <QFileDialog>
#include <QFontDatabase>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableView>
#include <QTest>

#include <future>

using TestSupport::pumpUntil;

namespace {

// Gives each kind of column the sheet treats differently: a generated key, a quoted default, a
// column without one, a number, a blob, and a required text whose CHECK lets a test make the write
// fail.
const char* const SheetSchema = R"(
    CREATE TABLE item(id INTEGER PRIMARY KEY AUTOINCREMENT, label TEXT DEFAULT 'abc', note TEXT,
                      amount NUMERIC, picture BLOB, code TEXT NOT NULL CHECK (code <> 'bad'));
    INSERT INTO item(id, label, note, amount, code) VALUES (1, 'first', NULL, 5, 'a1');
)";

// Follows the column order of the CREATE TABLE above, since the values serve both as rows of the
// model and as positions in columns().
enum Row { Id = 0, Label = 1, Note = 2, Amount = 3, Picture = 4, Code = 5 };

// The sheet with the file browser left alone: it records what it was asked to show.
class RecordingSheet : public EditRowWindowController
{
public:
    using EditRowWindowController::EditRowWindowController;
    QStringList revealed;

protected:
    void revealInFileBrowser(const QString& path) override { revealed << path; }
};

// Opens the sheet on a window of its own and reads its state through short helpers. returnCode
// stays empty until the sheet ends, which lets tests tell a sheet still open from one that ended
// with 0.
class EditRowSheet : public BackendFixture
{
protected:
    void SetUp() override
    {
        openWithSchema(QString::fromUtf8(SheetSchema));
        window.resize(900, 600);
        window.show();
    }
    // The pointer is null if the sheet is already gone, and deleting null does nothing.
    void TearDown() override { delete sheet; }

    // Opens the sheet as the grid does, and waits for its columns.
    void open(std::optional<QVariantMap> initial, std::shared_ptr<VTEditRowHelper> helper = nullptr)
    {
        // Tests that need control over the write pass a helper of their own; the others get the
        // one the details make.
        if (!helper)
            helper = details->createEditRowHelper();
        // The helper is given its connection, table and initial values before the sheet starts
        // loading from it. No initial values means a new row, a map means editing the row it
        // describes.
        helper->setDatabaseConnectionDetails(details);
        helper->setTableName(QStringLiteral("item"));
        helper->setInitialColumnValues(std::move(initial));
        sheet = new RecordingSheet;
        sheet->setEditRowHelper(helper);
        sheet->beginSheetModalForWindow(&window, [this](qint64 code) { returnCode = code; });
        // The columns arrive while events are processed, so tests can rely on them once this
        // returns. A failed ASSERT here leaves only open(), not the test that called it.
        ASSERT_TRUE(pumpUntil([this] { return !sheet->isLoading(); }));
        ASSERT_EQ(sheet->columns().size(), 6);
    }
    // The row the schema inserts, as a grid would have read it. An invalid QVariant stands for
    // NULL, which picture holds because the INSERT leaves it out.
    static QVariantMap firstRow()
    {
        return {{QStringLiteral("id"), qint64(1)},          {QStringLiteral("label"), QStringLiteral("first")},
                {QStringLiteral("note"), QVariant()},       {QStringLiteral("amount"), qint64(5)},
                {QStringLiteral("picture"), QVariant()},    {QStringLiteral("code"), QStringLiteral("a1")}};
    }

    void select(int row) { sheet->columnsTableView()->selectRow(row); }
    QModelIndex valueCell(int row) const { return sheet->columnsModel()->index(row, EditRowColumnsTableModel::ColumnValue); }
    QString valueText(int row) const { return valueCell(row).data().toString(); }
    bool isGrey(int row) const { return valueCell(row).data(Qt::ForegroundRole).value<QColor>() == QColor(Qt::gray); }
    const VTEditRowColumn& column(int row) const { return sheet->columns().at(row); }
    QString preview() const { return sheet->previewTextView()->toPlainText(); }
    // Appends through real key events, so the sheet reacts as it does to a user. The caret is
    // moved first because the keys go in wherever it stands.
    void type(const QString& text)
    {
        sheet->previewTextView()->setFocus();
        sheet->previewTextView()->moveCursor(QTextCursor::End);
        QTest::keyClicks(sheet->previewTextView(), text);
    }
    // The file is closed when the QFile goes out of scope, so all bytes are written before the
    // sheet reads the path.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    // A properly encoded image, which the sheet can decode. Its size of 12 by 8 is checked in the
    // preview later.
    static QByteArray png()
    {
        QImage image(12, 8, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
    // Null while no alert is open, which tests use to wait for one to appear and to go.
    QMessageBox* alert() const { return sheet->findChild<QMessageBox*>(); }

    QWidget window;
    QPointer<RecordingSheet> sheet;
    std::optional<qint64> returnCode;
};

} // namespace

TEST_F(EditRowSheet, WhileLoadingNothingCanBeEditedAndAfterwardsTheColumnsShow)
{
    auto helper = details->createEditRowHelper();
    helper->setDatabaseConnectionDetails(details);
    helper->setTableName(QStringLiteral("item"));
    sheet = new RecordingSheet;
    sheet->setEditRowHelper(helper);
    // Loads without opening the sheet on a window. No events are processed before the checks that
    // follow, so they see the state before the columns arrive.
    sheet->loadWindow();
    EXPECT_TRUE(sheet->isLoading());
    EXPECT_FALSE(sheet->columnsTableView()->isEnabled());
    for (QPushButton* button : {sheet->nullButton(), sheet->clearButton(), sheet->importButton(),
                                sheet->exportButton(), sheet->acceptButton()})
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    EXPECT_EQ(preview(), QStringLiteral("Select a row to view its contents."));
    EXPECT_TRUE(sheet->previewTextView()->isReadOnly());
    EXPECT_EQ(sheet->tabBar()->count(), 2);
    EXPECT_EQ(sheet->tabBar()->tabText(0), QStringLiteral("Raw"));
    EXPECT_EQ(sheet->tabBar()->tabToolTip(1), QStringLiteral("Hex"));

    ASSERT_TRUE(pumpUntil([this] { return !sheet->isLoading(); }));
    EXPECT_TRUE(sheet->columnsTableView()->isEnabled());
    // isHidden() asks for the widget's own state, while isVisible() would also be false whenever
    // the sheet itself is not shown.
    EXPECT_TRUE(sheet->loadingProgressIndicator()->isHidden());
    EXPECT_TRUE(sheet->loadingTextField()->isHidden());
    EXPECT_EQ(sheet->columnsModel()->rowCount(), 6);
    EXPECT_EQ(sheet->columnsModel()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Column"));
    EXPECT_EQ(sheet->columnsModel()->index(Id, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(0, 125, 195))
        << "key columns are named in the key colour";
    EXPECT_FALSE(sheet->acceptButton()->isEnabled()) << "nothing changed yet";
}

TEST_F(EditRowSheet, ATableThatCannotBeFoundSaysSoInsteadOfLoading)
{
    auto helper = details->createEditRowHelper();
    helper->setDatabaseConnectionDetails(details);
    helper->setTableName(QStringLiteral("missing"));
    sheet = new RecordingSheet;
    sheet->setEditRowHelper(helper);
    sheet->beginSheetModalForWindow(&window, nullptr);
    // Loading has to end on failure as well; the text field then stays visible and carries the
    // reason.
    ASSERT_TRUE(pumpUntil([this] { return !sheet->isLoading(); }));
    EXPECT_EQ(sheet->columnsModel()->rowCount(), 0);
    EXPECT_TRUE(sheet->loadingTextField()->isVisible());
    EXPECT_EQ(sheet->loadingTextField()->text(), QStringLiteral("No single table named missing was found."));
}

TEST_F(EditRowSheet, InsertingShowsTheIdentityAndTheDefaultGreyAndNeitherIsModified)
{
    open(std::nullopt);
    EXPECT_EQ(valueText(Id), QStringLiteral("<auto increment>"));
    EXPECT_TRUE(isGrey(Id));
    // The default is shown as the SQL text from the schema, quotes included, and not as the value
    // it would give.
    EXPECT_EQ(valueText(Label), QStringLiteral("'abc'"));
    EXPECT_TRUE(isGrey(Label));
    EXPECT_EQ(valueText(Note), QStringLiteral("NULL"));
    EXPECT_TRUE(isGrey(Note));

    select(Id);
    EXPECT_EQ(preview(), QStringLiteral("<auto increment>"));
    EXPECT_TRUE(sheet->previewTextView()->isReadOnly());
    EXPECT_FALSE(sheet->nullButton()->isEnabled());
    EXPECT_FALSE(sheet->importButton()->isEnabled());
    EXPECT_FALSE(sheet->exportButton()->isEnabled());
    // The selected row drops the grey, so isGrey() would be false here although the value is still
    // generated.
    EXPECT_EQ(valueCell(Id).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::white)) << "selected";

    select(Label);
    EXPECT_EQ(preview(), QStringLiteral("'abc'"));
    EXPECT_FALSE(sheet->previewTextView()->isReadOnly());
    EXPECT_FALSE(sheet->nullButton()->isChecked());
    // Showing the default does not set it. The column keeps no value at all, which leaves SQLite
    // to fill in the default when the row is inserted.
    EXPECT_FALSE(column(Label).hasBeenModified);
    EXPECT_FALSE(column(Label).columnCurrentValue.has_value());
    EXPECT_FALSE(sheet->acceptButton()->isEnabled());

    select(Note);
    EXPECT_TRUE(sheet->nullButton()->isChecked()) << "no value and no default";
    EXPECT_TRUE(preview().isEmpty());
}

// Follows one column through the values it can hold: an invalid QVariant for NULL, an empty text
// and a typed text. Each change has to reach the column, the list and the Null button together.
TEST_F(EditRowSheet, TypingSetsTextAndTurningNullOffGivesAnEmptyText)
{
    open(firstRow());
    select(Note);
    EXPECT_TRUE(sheet->nullButton()->isChecked());
    EXPECT_FALSE(sheet->exportButton()->isEnabled());
    EXPECT_TRUE(sheet->importButton()->isEnabled());

    QTest::mouseClick(sheet->nullButton(), Qt::LeftButton); // off
    ASSERT_TRUE(column(Note).columnCurrentValue.has_value());
    EXPECT_EQ(*column(Note).columnCurrentValue, QVariant(QString()));
    // The type is checked separately because an empty text and NULL look alike in the preview.
    EXPECT_EQ(column(Note).columnCurrentValue->typeId(), QMetaType::QString) << "an empty text, not NULL";
    EXPECT_TRUE(column(Note).hasBeenModified);
    EXPECT_TRUE(sheet->acceptButton()->isEnabled());
    EXPECT_EQ(valueText(Note), QString());

    type(QStringLiteral("hi"));
    EXPECT_EQ(*column(Note).columnCurrentValue, QVariant(QStringLiteral("hi")));
    EXPECT_EQ(valueText(Note), QStringLiteral("hi"));

    QTest::mouseClick(sheet->nullButton(), Qt::LeftButton); // on
    // The optional still holds something here, an invalid QVariant: NULL was chosen, which differs
    // from a column that has no value.
    EXPECT_FALSE(column(Note).columnCurrentValue->isValid());
    EXPECT_TRUE(preview().isEmpty());
    EXPECT_EQ(valueText(Note), QStringLiteral("NULL"));

    type(QStringLiteral("x"));
    EXPECT_FALSE(sheet->nullButton()->isChecked()) << "typing turns Null off";
    EXPECT_EQ(*column(Note).columnCurrentValue, QVariant(QStringLiteral("x")));

    // The column returns to what it was opened with, a NULL. As it was the only edit, there is
    // nothing left to accept.
    sheet->onClear();
    EXPECT_FALSE(column(Note).hasBeenModified) << "Clear drops the sheet's edit of the column";
    EXPECT_FALSE(column(Note).columnCurrentValue->isValid());
    EXPECT_FALSE(sheet->acceptButton()->isEnabled());
}

TEST_F(EditRowSheet, NumbersAndTextShowWithTheirHexDump)
{
    open(firstRow());
    select(Amount);
    EXPECT_EQ(preview(), QStringLiteral("5"));
    // The dump shows the bytes of the number's text, so 5 is the single byte 0x35 and not a binary
    // integer.
    EXPECT_EQ(sheet->hexTextView()->toPlainText(), HexDump::hexdump("5"));
    select(Label);
    EXPECT_EQ(preview(), QStringLiteral("first"));
    EXPECT_EQ(sheet->hexTextView()->toPlainText(), HexDump::hexdump("first"));
    EXPECT_EQ(sheet->hexTextView()->font(), QFontDatabase::systemFont(QFontDatabase::FixedFont));

    // The digits count from zero, as the tabs do: Ctrl+0 is Raw and Ctrl+1 is Hex.
    QTest::keyClick(sheet, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(sheet->tabView()->currentIndex(), int(EditRowWindowController::HexTab));
    QTest::keyClick(sheet, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(sheet->tabView()->currentIndex(), int(EditRowWindowController::RawTab));
}

// The contents of a file decide the kind of value, not its name or the column's type: digits give
// an integer, other text a string, and the remaining files stay bytes.
TEST_F(EditRowSheet, ImportedFilesGiveNumbersTextAndPictures)
{
    open(firstRow());
    select(Note);
    sheet->importValueFromFile(writeFile(QStringLiteral("n.txt"), "42"));
    EXPECT_EQ(*column(Note).columnCurrentValue, QVariant(qint64(42)));
    EXPECT_TRUE(column(Note).hasBeenModified);
    EXPECT_TRUE(sheet->acceptButton()->isEnabled());
    EXPECT_EQ(preview(), QStringLiteral("42"));

    sheet->importValueFromFile(writeFile(QStringLiteral("t.txt"), "abc"));
    EXPECT_EQ(*column(Note).columnCurrentValue, QVariant(QStringLiteral("abc")));

    select(Picture);
    const QByteArray bytes = png();
    sheet->importValueFromFile(writeFile(QStringLiteral("p.png"), bytes));
    EXPECT_EQ(*column(Picture).columnCurrentValue, QVariant(bytes));
    EXPECT_TRUE(sheet->previewImageView()->isVisible());
    EXPECT_FALSE(sheet->previewTextView()->isVisible());
    EXPECT_EQ(sheet->previewImageView()->image().size(), QSize(12, 8));
    EXPECT_EQ(sheet->hexTextView()->toPlainText(), HexDump::hexdump(bytes));
    // 89 50 4E 47 are the first bytes of every PNG file; the list shows a blob as hex.
    EXPECT_TRUE(valueText(Picture).startsWith(QStringLiteral("0x89504E47")));
    EXPECT_TRUE(sheet->exportButton()->isEnabled());

    // The byte 0xFF never occurs in UTF-8, so this cannot be shown as text. The preview gives only
    // the size and is read-only, since typing there would replace the bytes.
    sheet->importValueFromFile(writeFile(QStringLiteral("b.bin"), QByteArray("\xff\xfe\x00", 3)));
    EXPECT_TRUE(sheet->previewTextView()->isVisible());
    EXPECT_EQ(preview(), QStringLiteral("3 bytes"));
    EXPECT_TRUE(sheet->previewTextView()->isReadOnly());

    // And the picture reaches the file as bytes.
    sheet->importValueFromFile(writeFile(QStringLiteral("p.png"), bytes));
    // Both edited columns are written, though only Picture is selected: note holds the text from
    // the second import, which replaced the 42.
    sheet->onAccept();
    ASSERT_TRUE(pumpUntil([this] { return returnCode.has_value(); }));
    EXPECT_EQ(*returnCode, 1);
    EXPECT_EQ(rows(QStringLiteral("SELECT note, picture FROM item WHERE id = 1")),
              (QList<QVariantList>{{QStringLiteral("abc"), bytes}}));
}

TEST_F(EditRowSheet, ImportThroughTheOpenPanel)
{
    open(firstRow());
    select(Amount);
    // The line end at the close of the file must not keep the value from being read as the number
    // 3.25.
    const QString path = writeFile(QStringLiteral("amount.txt"), "3.25\n");
    QTest::mouseClick(sheet->importButton(), Qt::LeftButton);
    QPointer<QFileDialog> panel = sheet->filePanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Choose a location to import data."));
    EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
    panel->selectFile(path);
    static_cast<QDialog*>(panel.data())->accept(); // the panel's own OK, protected in QFileDialog
    EXPECT_EQ(*column(Amount).columnCurrentValue, QVariant(3.25));
    // The panel is not gone when accept() returns, only after events have been processed.
    EXPECT_TRUE(pumpUntil([&panel] { return panel.isNull(); }));
}

TEST_F(EditRowSheet, ExportWritesTheValuesBytesAndShowsTheFile)
{
    QVariantMap row = firstRow();
    // Changes only the initial values given to the sheet; the row in the file still has the number
    // 5.
    row.insert(QStringLiteral("amount"), QDateTime(QDate(2016, 3, 1), QTime(14, 5, 9)));
    open(row);
    // Created before the exports so that it records the message the second one logs.
    LogRecorder log;

    select(Note);
    const QString nullFile = dir.filePath(QStringLiteral("null.txt"));
    // Called directly because the export button is disabled for a NULL. The file then holds the
    // four letters NULL.
    sheet->exportValueToFile(nullFile);
    QFile written(nullFile);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("NULL"));
    EXPECT_EQ(sheet->revealed, QStringList{nullFile});

    select(Amount);
    EXPECT_EQ(preview(), QStringLiteral("2016-03-01 14:05:09"));
    EXPECT_EQ(valueText(Amount), QStringLiteral("2016-03-01 14:05:09"));
    const QString dateFile = dir.filePath(QStringLiteral("date.txt"));
    sheet->exportValueToFile(dateFile);
    EXPECT_FALSE(QFile::exists(dateFile)) << "a date has no bytes";
    EXPECT_EQ(log.messagesContaining(QStringLiteral("Dont know what to do with data of class: QDateTime")).size(), 1);
    // Still the one entry from the first export: a value that could not be written is not shown in
    // the file browser either.
    EXPECT_EQ(sheet->revealed.size(), 1);

    QTest::mouseClick(sheet->exportButton(), Qt::LeftButton);
    ASSERT_TRUE(sheet->filePanel());
    EXPECT_EQ(sheet->filePanel()->windowTitle(), QStringLiteral("Choose a location to export data."));
    EXPECT_EQ(sheet->filePanel()->acceptMode(), QFileDialog::AcceptSave);
    sheet->filePanel()->reject();
}

TEST_F(EditRowSheet, AFailingApplyKeepsTheSheetOpenWithTheAlertAndTheEdits)
{
    open(std::nullopt);
    select(Code);
    type(QStringLiteral("bad"));
    sheet->onAccept();
    // No events have been processed since onAccept(), so these checks see the sheet while the
    // write is still under way, when neither the buttons nor the text may be used.
    EXPECT_FALSE(sheet->cancelButton()->isEnabled());
    EXPECT_FALSE(sheet->acceptButton()->isEnabled());
    EXPECT_TRUE(sheet->previewTextView()->isReadOnly());
    ASSERT_TRUE(pumpUntil([this] { return alert() != nullptr; }));
    EXPECT_TRUE(alert()->text().contains(QStringLiteral("CHECK constraint failed"))) << alert()->text().toStdString();
    EXPECT_TRUE(alert()->isVisible());
    // The opener is told nothing yet, because the sheet goes on after a failed write and the user
    // can correct the value.
    EXPECT_FALSE(returnCode.has_value());
    EXPECT_TRUE(sheet->isVisible());
    for (QPushButton* button : {sheet->cancelButton(), sheet->acceptButton(), sheet->importButton(),
                                sheet->exportButton(), sheet->clearButton(), sheet->nullButton()})
        EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();
    EXPECT_FALSE(sheet->previewTextView()->isReadOnly());
    EXPECT_EQ(*column(Code).columnCurrentValue, QVariant(QStringLiteral("bad")));
    // The count of one is the row from the schema, so the failed insert left nothing behind.
    EXPECT_EQ(rows(QStringLiteral("SELECT count(*) FROM item")), (QList<QVariantList>{{qint64(1)}}));
    alert()->buttons().first()->click();
    ASSERT_TRUE(pumpUntil([this] { return alert() == nullptr; }));

    // Another try with a good value succeeds, and the opener reads the row as stored.
    sheet->previewTextView()->moveCursor(QTextCursor::End);
    // Takes the last letter off "bad", which the sheet has kept, and the next key makes it "ba2",
    // a value the CHECK accepts.
    QTest::keyClick(sheet->previewTextView(), Qt::Key_Backspace);
    type(QStringLiteral("2"));
    sheet->onAccept();
    ASSERT_TRUE(pumpUntil([this] { return returnCode.has_value(); }));
    EXPECT_EQ(*returnCode, 1);
    EXPECT_FALSE(sheet->isVisible());
    // The id and the label were never edited, so SQLite supplied both: the next key, 2, and the
    // default abc without its quotes.
    EXPECT_EQ(rows(QStringLiteral("SELECT id, label, code FROM item WHERE id <> 1")),
              (QList<QVariantList>{{qint64(2), QStringLiteral("abc"), QStringLiteral("ba2")}}));
    // After the write the helper holds the row as stored, including the key that did not exist
    // before. The opener can therefore show the row without reading the table itself.
    const QList<VTEditRowColumn> stored = sheet->editRowHelper()->tableColumns().value();
    EXPECT_EQ(*stored.at(Id).columnCurrentValue, QVariant(qint64(2)));
    EXPECT_TRUE(stored.at(Code).hasBeenModified);
    EXPECT_EQ(*stored.at(Code).columnCurrentValue, QVariant(QStringLiteral("ba2")));
}

namespace {

// A back-end whose write waits until the test lets it go.
class HeldEditRowHelper : public SQLiteEditRowHelper
{
public:
    std::promise<void> release;
    // Declared after release, because members are initialised in order and this one is made from
    // it.
    std::shared_future<void> released = release.get_future().share();

    // Blocks the calling thread until the test sets the promise. This works only because the sheet
    // applies changes away from the test's thread: otherwise onAccept() would not return and the
    // promise would never be set.
    bool applyChanges(VTError* error) override
    {
        released.wait();
        return SQLiteEditRowHelper::applyChanges(error);
    }
};

} // namespace

TEST_F(EditRowSheet, EscapeWhileTheRowIsWrittenWaitsForTheAnswer)
{
    auto helper = std::make_shared<HeldEditRowHelper>();
    open(firstRow(), helper);
    select(Label);
    type(QStringLiteral("!"));
    sheet->onAccept();
    EXPECT_TRUE(sheet->isApplying());
    // Both ways to cancel are tried while the write is held, the key and the direct call, and
    // neither may end the sheet.
    QTest::keyClick(sheet, Qt::Key_Escape);
    sheet->onCancel();
    EXPECT_FALSE(returnCode.has_value()) << "the write cannot be called back";
    helper->release.set_value();
    ASSERT_TRUE(pumpUntil([this] { return returnCode.has_value(); }));
    // The result is that of the write. The attempts to cancel are not kept and carried out
    // afterwards.
    EXPECT_EQ(*returnCode, 1);
    EXPECT_EQ(rows(QStringLiteral("SELECT label FROM item WHERE id = 1")),
              (QList<QVariantList>{{QStringLiteral("first!")}}));
}

TEST_F(EditRowSheet, CancelEndsWithZeroAndWritesNothing)
{
    open(firstRow());
    select(Label);
    type(QStringLiteral("?"));
    QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
    // Checked without processing events, since cancelling has nothing to wait for and ends the
    // sheet within the click.
    ASSERT_TRUE(returnCode.has_value());
    EXPECT_EQ(*returnCode, 0);
    EXPECT_EQ(rows(QStringLiteral("SELECT label FROM item WHERE id = 1")), (QList<QVariantList>{{QStringLiteral("first")}}));
}
