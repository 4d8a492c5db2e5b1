/*
 * Runs two sheets over a plain window: one lists pending SQL changes, the other shows a single
 * change's old and new SQL side by side with the differences marked. The tests build their changes
 * in memory and share them with the sheets, so what a sheet does to a change can be read straight
 * from the object. Marks are read back from the text layouts as position, length and colour. Text
 * edited in the preview reaches the change only when the preview is accepted; cancelling leaves
 * the change as it was.
 */
#include "ApplicationPreferences.h"
#include "ConfirmChangesWindowController.h"
#include "PreviewWindowController.h"
#include "SQLiteChange.h"
#include "SQLiteChangeListModel.h"
#include "SQLiteTable.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

namespace {

// One marked stretch, compared by value, so that whole lists can be checked with EXPECT_EQ.
struct Mark
{
    qsizetype position;
    qsizetype length;
    QColor color;
    friend bool operator==(const Mark&, const Mark&) = default;
};

// Lets a failed comparison print readable marks. It must stay in the namespace of Mark, where
// argument-dependent lookup finds it. The colour is printed with its alpha, since the expected
// ones are half transparent.
std::ostream& operator<<(std::ostream& out, const Mark& mark)
{
    return out << "{" << mark.position << ", " << mark.length << ", " << mark.color.name(QColor::HexArgb).toStdString()
               << "}";
}

// The background marks on the editor, in document positions.
QList<Mark> marks(VTTextView* editor)
{
    QList<Mark> found;
    // The marks are formats laid over each block's layout, not part of the document's own
    // formatting, so the blocks are walked one by one. A mark that runs over a line break comes
    // back as one entry per block.
    for (QTextBlock block = editor->document()->begin(); block.isValid(); block = block.next()) {
        for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
            // Ranges without a background, such as syntax colouring of the text, are skipped. A
            // range starts relative to its block: 17 in a block at position 17 gives 34.
            if (range.format.hasProperty(QTextFormat::BackgroundBrush))
                found.append({block.position() + range.start, range.length, range.format.background().color()});
        }
    }
    return found;
}

// Builds a change to a view. The target is a table object flagged as a view, which is why the list
// shows it as "View: " and its name. The change starts out ticked, so a test can see unticking
// take effect.
std::shared_ptr<SQLiteChange> makeChange(const QString& before, const QString& after, const QString& viewName = "v")
{
    auto view = std::make_shared<SQLiteTable>();
    view->setName(viewName);
    view->setIsView(true);
    auto change = std::make_shared<SQLiteChange>();
    change->setTarget(view);
    change->setChangeDescription(QStringLiteral("Update the view's reference to the table."));
    change->setOrigionalSQL(before);
    change->setUpdatedSQL(after);
    change->setShouldApply(true);
    return change;
}

class ConfirmChangesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The size matters to the scrolling test, whose long statements must not fit. The window
        // is shown so that the sheets over it get a real layout and can take mouse clicks.
        window.resize(900, 600);
        window.show();
    }

    // The change is set before the sheet opens. Callers read the marks right after this returns,
    // without running events, so the first marking has to be done by then.
    PreviewWindowController* preview(const std::shared_ptr<SQLiteChange>& change)
    {
        auto* sheet = new PreviewWindowController;
        sheet->setChange(change);
        endedWith = -1;
        sheet->beginSheetModalForWindow(&window, [this](qint64 code) { endedWith = code; });
        return sheet;
    }

    QWidget window;
    // -1 means that no sheet has ended yet; the completion handler replaces it with the sheet's
    // code.
    qint64 endedWith = -1;
};

} // namespace

TEST_F(ConfirmChangesTest, PreviewMarksWhatTheChangeDeletesAndInserts)
{
    // "a" is common to both, so only the second character differs: "b" on the left and "c" on the
    // right, each at position 1 with length 1.
    PreviewWindowController* sheet = preview(makeChange("ab", "ac"));
    EXPECT_EQ(marks(sheet->leftTextView()), (QList<Mark>{{1, 1, PreviewWindowController::deletionColor()}}));
    EXPECT_EQ(marks(sheet->rightTextView()), (QList<Mark>{{1, 1, PreviewWindowController::insertionColor()}}));
    EXPECT_EQ(PreviewWindowController::deletionColor(), QColor::fromRgbF(1, 0, 0, 0.5f));
    EXPECT_EQ(PreviewWindowController::insertionColor(), QColor::fromRgbF(0, 1, 0, 0.5f));
    EXPECT_TRUE(sheet->leftTextView()->isReadOnly());
    EXPECT_FALSE(sheet->rightTextView()->isReadOnly());
    EXPECT_EQ(sheet->rightTextView()->lineWrapMode(), QPlainTextEdit::NoWrap);
}

TEST_F(ConfirmChangesTest, PreviewMarksNothingForEqualOrEmptyTexts)
{
    struct Case
    {
        const char* name;
        QString before;
        QString after;
    };
    // Against an empty right text everything on the left would count as deleted, yet the preview
    // is expected to mark nothing on either side.
    const Case cases[] = {{"identical", "SELECT 1", "SELECT 1"}, {"empty right text", "SELECT 1", ""}};
    for (const Case& c : cases) {
        PreviewWindowController* sheet = preview(makeChange(c.before, c.after));
        EXPECT_TRUE(marks(sheet->leftTextView()).isEmpty()) << c.name;
        EXPECT_TRUE(marks(sheet->rightTextView()).isEmpty()) << c.name;
        sheet->onCancel();
    }
}

TEST_F(ConfirmChangesTest, MarksFollowEditsOfTheRightTextAndLinesLineUp)
{
    // Colouring on (the highlighter's passes mark) and off (the edits do).
    const bool wasColouring = ApplicationPreferences::sharedInstance().enableSyntaxHighlighting();
    for (const bool colouring : {true, false}) {
        ApplicationPreferences::sharedInstance().setEnableSyntaxHighlighting(colouring);
        SCOPED_TRACE(colouring ? "colouring" : "plain");
        PreviewWindowController* sheet =
            preview(makeChange("CREATE VIEW v AS\r\nSELECT * FROM old", "CREATE VIEW v AS\r\nSELECT * FROM olds"));
        // One line break each side: the inserted "s" is at position 34 of the editor's text.
        EXPECT_TRUE(marks(sheet->leftTextView()).isEmpty());
        EXPECT_EQ(marks(sheet->rightTextView()), (QList<Mark>{{34, 1, PreviewWindowController::insertionColor()}}));

        // Typing the text back to the left one clears the earlier marks.
        VTTextView* right = sheet->rightTextView();
        // A cursor on the document edits the text without moving the editor's own cursor. Removing
        // the final "s" makes both sides equal.
        QTextCursor cursor(right->document());
        cursor.movePosition(QTextCursor::End);
        cursor.deletePreviousChar();
        TestSupport::pumpEvents(20);
        EXPECT_EQ(marks(right), QList<Mark>());
        EXPECT_TRUE(marks(sheet->leftTextView()).isEmpty());

        // The cursor is still at the end after the deletion, so "x" lands at position 34, where
        // the "s" was.
        cursor.insertText(QStringLiteral("x"));
        TestSupport::pumpEvents(20);
        EXPECT_EQ(marks(right), (QList<Mark>{{34, 1, PreviewWindowController::insertionColor()}}));
        // The "\r\n" that went in comes back as a single "\n".
        EXPECT_EQ(sheet->getCode(), QStringLiteral("CREATE VIEW v AS\nSELECT * FROM oldx"));

        // Emptied, neither side keeps a mark.
        right->clear();
        TestSupport::pumpEvents(20);
        EXPECT_EQ(marks(right), QList<Mark>());
        EXPECT_EQ(marks(sheet->leftTextView()), QList<Mark>());
        sheet->onCancel();
    }
    ApplicationPreferences::sharedInstance().setEnableSyntaxHighlighting(wasColouring);
}

TEST_F(ConfirmChangesTest, ConfirmSheetListsSwitchesAndPreviewsChanges)
{
    const auto first = makeChange("CREATE VIEW a AS SELECT * FROM t", "CREATE VIEW a AS SELECT * FROM u", "a");
    const auto second = makeChange("CREATE VIEW b AS SELECT * FROM t", "CREATE VIEW b AS SELECT * FROM u", "b");
    auto* confirm = new ConfirmChangesWindowController;
    confirm->setChanges({first, second});
    confirm->beginSheetModalForWindow(&window, [this](qint64 code) { endedWith = code; });

    SQLiteChangeListModel* model = confirm->model();
    EXPECT_EQ(model->objectValue(QStringLiteral("object"), 1).toString(), QStringLiteral("View: b"));
    EXPECT_EQ(model->objectValue(QStringLiteral("details"), 0).toString(),
              QStringLiteral("Update the view's reference to the table."));
    EXPECT_EQ(model->objectValue(QStringLiteral("apply"), 0), QVariant(true));
    // An unknown column name gives "?" and not an empty value.
    EXPECT_EQ(model->objectValue(QStringLiteral("other"), 0).toString(), QStringLiteral("?"));

    // Unticking "apply" reaches the change at once.
    model->setData(model->index(0, SQLiteChangeListModel::ApplyColumn), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_FALSE(first->shouldApply());
    EXPECT_TRUE(second->shouldApply());

    // Preview is there only for a selected row; the first is selected when the sheet opens.
    EXPECT_EQ(confirm->changesTableView()->selectionModel()->selectedRows().value(0).row(), 0);
    EXPECT_TRUE(confirm->previewButton()->isEnabled());
    confirm->changesTableView()->clearSelection();
    EXPECT_FALSE(confirm->previewButton()->isEnabled());
    // With the second row selected, the previews below work on `second`.
    confirm->changesTableView()->selectRow(1);
    EXPECT_TRUE(confirm->previewButton()->isEnabled());

    // A cancelled preview changes nothing, even after editing.
    confirm->previewButton()->click();
    PreviewWindowController* sheet = confirm->previewWindowController();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->leftTextView()->string(), second->origionalSQL());
    sheet->rightTextView()->setPlainText(QStringLiteral("CREATE VIEW b AS SELECT 1"));
    sheet->onCancel();
    EXPECT_EQ(second->updatedSQL(), QStringLiteral("CREATE VIEW b AS SELECT * FROM u"));
    // An accepted one replaces the new SQL by the whole right text.
    confirm->onPreview();
    // Each preview is opened anew, so the controller has to be fetched again after the cancelled
    // one.
    sheet = confirm->previewWindowController();
    ASSERT_TRUE(sheet);
    sheet->rightTextView()->setPlainText(QStringLiteral("CREATE VIEW b AS\nSELECT 2"));
    sheet->onAccept();
    EXPECT_EQ(second->updatedSQL(), QStringLiteral("CREATE VIEW b AS\nSELECT 2"));

    confirm->onAccept();
    EXPECT_EQ(endedWith, 1);
    EXPECT_FALSE(first->shouldApply());
}

// A long statement opens with its first change in sight on both sides: far along one
// line, many lines down, or at the very start. The confirm sheet opens with the first
// change selected, so Preview is one click.
TEST_F(ConfirmChangesTest, PreviewOpensOnTheFirstChangeOfLongStatements)
{
    QStringList columns;
    for (int i = 0; i < 40; ++i)
        columns << QStringLiteral("t.column_%1").arg(i);
    // arg() fills the lowest-numbered marker present. Once the columns have replaced %1, the %2 is
    // left in the text for the old or new name to be put in later.
    const QString oneLine = QStringLiteral("CREATE VIEW \"long_view\" AS SELECT %1 FROM \"%2\" AS t WHERE t.column_1 > 0")
                                .arg(columns.join(QStringLiteral(", ")));
    QStringList lines;
    for (int i = 0; i < 120; ++i)
        lines << QStringLiteral("SELECT %1 AS c%1 FROM \"%2\" UNION ALL").arg(i).arg(i == 90 ? "%2" : "other");
    const QString manyLines = QStringLiteral("CREATE VIEW v AS\n") + lines.join(QLatin1Char('\n')) + " SELECT 0, 0";
    const QString atStart = QStringLiteral("CREATE VIEW \"%2\" AS SELECT ") + columns.join(QStringLiteral(", "));
    struct Case
    {
        const char* name;
        QString text;
        bool scrolled;
    };
    const Case cases[] = {{"far along one line", oneLine, true},
                          {"many lines down", manyLines, true},
                          {"at the start", atStart, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto change = makeChange(c.text.arg(QStringLiteral("old_name")), c.text.arg(QStringLiteral("new_name")));
        auto* confirm = new ConfirmChangesWindowController;
        confirm->setChanges({change});
        confirm->beginSheetModalForWindow(&window, [this](qint64 code) { endedWith = code; });
        ASSERT_TRUE(confirm->previewButton()->isEnabled());
        QTest::mouseClick(confirm->previewButton(), Qt::LeftButton);
        PreviewWindowController* sheet = confirm->previewWindowController();
        ASSERT_TRUE(sheet);
        // Lets layout and scrolling settle before positions are measured.
        TestSupport::pumpEvents(20);
        for (VTTextView* editor : {sheet->leftTextView(), sheet->rightTextView()}) {
            SCOPED_TRACE(editor->objectName().toStdString());
            const QList<Mark> found = marks(editor);
            ASSERT_FALSE(found.isEmpty());
            // The first marked run, start and end, lies inside the editor's viewport.
            QTextCursor cursor(editor->document());
            cursor.setPosition(int(found.first().position));
            // cursorRect() is in viewport coordinates and already takes scrolling into account, so
            // it can be compared with the viewport's rectangle directly.
            const QRect start = editor->cursorRect(cursor);
            cursor.setPosition(int(found.first().position + found.first().length));
            const QRect end = editor->cursorRect(cursor);
            const QRect visible = editor->viewport()->rect();
            EXPECT_TRUE(visible.contains(start)) << start.x() << "," << start.y();
            EXPECT_TRUE(visible.contains(end)) << end.x() << "," << end.y();
            // Either scroll bar counts: the one-line text needs the horizontal one, the many-line
            // text the vertical one. A change at the very start must leave both at zero.
            const bool moved = editor->horizontalScrollBar()->value() > 0 || editor->verticalScrollBar()->value() > 0;
            EXPECT_EQ(moved, c.scrolled);
        }
        sheet->onCancel();
        confirm->onCancel();
        EXPECT_EQ(change->updatedSQL(), c.text.arg(QStringLiteral("new_name")));
    }
}
