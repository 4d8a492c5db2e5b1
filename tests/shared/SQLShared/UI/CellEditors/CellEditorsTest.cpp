/*
 * Drives the text, XML, date-time and enum cell editors the way their opener would and checks what
 * each reports back. The Opened helper loads an editor's view, gives it a save block and puts it
 * in a popover; the tests then type, click or select, and read the value, label, buttons and
 * changed state. Accept leads through the save block to the popover's close, while Escape closes
 * the popover with no save. Dates and enum values are set before the view loads, plain text after
 * the popover is up.
 */
#include "EventPump.h"
#include "VTDateTimeEditorViewController.h"
#include "VTEnumEditorViewController.h"
#include "VTEnumHelper.h"
#include "VTGraphicalDatePicker.h"
#include "VTLineNumberRuler.h"
#include "VTPopover.h"
#include "VTTextEdtiorViewController.h"
#include "VTTextView.h"
#include "VTXMLEditorViewController.h"
#include "XMLHighlighter.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateTimeEdit>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <random>

namespace {

// The opener's side: what it sets before the view loads, the save block, the popover.
template <typename Editor>
struct Opened
{
    // QPointers turn null when their object is destroyed. The tests use that to see that closing
    // deleted the popover and the editor with it, and the destructor relies on it too.
    QPointer<Editor> editor = new Editor;
    QPointer<VTPopover> popover;
    int saves = 0;

    // Read-only is set here, ahead of loadView() in show(), so the view is built with the switch
    // already in place. Tests that need a date or enum value set it between the constructor and
    // show().
    explicit Opened(bool readOnly)
    {
        editor->setIsReadOnly(readOnly);
    }
    void show()
    {
        editor->loadView();
        // The block captures this, so an Opened must stay where it was built. It reads popover
        // only when it runs, which is why it can be set before the popover exists.
        editor->setSaveBlock([this] {
            ++saves;
            popover->close();
        });
        anchor.resize(300, 200);
        anchor.show();
        popover = new VTPopover(editor);
        popover->showRelativeToRect(QRect(10, 10, 80, 20), &anchor);
    }
    // The popover goes first because it may own the editor. If it does, the editor pointer is null
    // by the next line and that delete does nothing; if show() was never called, popover is null
    // and only the editor is deleted.
    ~Opened()
    {
        delete popover;
        delete editor;
    }
    // Members are destroyed after the destructor body, so the anchor outlives the popover that was
    // shown against it.
    QWidget anchor;
};

} // namespace

struct TextEditorCase
{
    const char* name;
    bool readOnly;
    Qt::Alignment labelAlignment;
    QString label;
    bool acceptShown;
};

// GoogleTest finds this overload by argument lookup and prints the case's name in failure messages
// instead of its raw bytes.
void PrintTo(const TextEditorCase& c, std::ostream* os)
{
    *os << c.name;
}

class TextEditorTest : public ::testing::TestWithParam<TextEditorCase>
{
};

TEST_P(TextEditorTest, ShowsTheTextAndFollowsTheReadOnlySwitch)
{
    const TextEditorCase& c = GetParam();
    Opened<VTTextEdtiorViewController> opened(c.readOnly);
    opened.show();
    opened.editor->setText(QStringLiteral("first line\nsecond"));
    QPlainTextEdit* view = opened.editor->textView();

    EXPECT_EQ(opened.editor->text(), QStringLiteral("first line\nsecond"));
    // The cursor must be at the start and select nothing: the key typed further down then lands in
    // front of the text and replaces none of it.
    EXPECT_EQ(view->textCursor().position(), 0);
    EXPECT_FALSE(view->textCursor().hasSelection());
    EXPECT_EQ(view->isReadOnly(), c.readOnly);
    EXPECT_EQ(opened.editor->labelTextField()->text(), c.label);
    // The mask drops the vertical flags, so the case table needs to name only the horizontal
    // alignment.
    EXPECT_EQ(opened.editor->labelTextField()->alignment() & Qt::AlignHorizontal_Mask, c.labelAlignment);
    // isVisible() is true only if the parents are shown as well, so this check depends on the
    // popover being open.
    EXPECT_EQ(opened.editor->acceptButton()->isVisible(), c.acceptShown);
    EXPECT_FALSE(opened.editor->hasChanged()) << "setting the text is no change";
    ASSERT_NE(opened.editor->lineNumberRuler(), nullptr);
    EXPECT_EQ(opened.editor->lineNumberRuler()->backgroundColor(),
              QColor::fromRgbF(0.96484375f, 0.96484375f, 0.96484375f, 1.0f));

    view->setFocus();
    QTest::keyClicks(view, QStringLiteral("x"));
    // Typing into a read-only view changes nothing.
    EXPECT_EQ(opened.editor->hasChanged(), !c.readOnly);
    // In the editable case the text becomes "xfirst line\nsecond"; in the read-only case it still
    // starts with "f".
    EXPECT_EQ(opened.editor->text().startsWith(QLatin1Char('x')), !c.readOnly);
    if (!c.readOnly) {
        EXPECT_EQ(opened.editor->labelTextField()->text(),
                  QStringLiteral("You must press accept for any changes to be saved."));
    }
}

// The last argument turns each case's name into the test's suffix. GoogleTest wants these names
// unique and made of letters, digits or underscores, so a new case must not have spaces in its
// name.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextEditorTest,
    ::testing::Values(TextEditorCase{"Editable", false, Qt::AlignLeft, QString(), true},
                      TextEditorCase{"ReadOnly", true, Qt::AlignHCenter,
                                     QStringLiteral("This field currently cannot be modified."), false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextEditor, AcceptRunsTheSaveBlockWhichClosesThePopover)
{
    Opened<VTTextEdtiorViewController> opened(false);
    opened.show();
    opened.editor->setText(QStringLiteral("abc"));
    QTest::keyClicks(opened.editor->textView(), QStringLiteral("d"));
    QTest::mouseClick(opened.editor->acceptButton(), Qt::LeftButton);
    EXPECT_EQ(opened.saves, 1);
    // The save count is right as soon as the click returns, but the deletion is waited for with
    // the event loop running.
    EXPECT_TRUE(TestSupport::pumpUntil([&] { return opened.popover.isNull(); })) << "closed and deleted";
    EXPECT_TRUE(opened.editor.isNull()) << "the popover owned the editor";
}

// No popover is involved here, so the editor can live on the stack, and onAccept() is called
// directly with no block to run.
TEST(TextEditor, AcceptWithoutASaveBlockDoesNothing)
{
    VTTextEdtiorViewController editor;
    editor.loadView();
    EXPECT_NO_THROW(editor.onAccept());
}

TEST(XMLEditor, ColoursXMLAndNeverRaisesWhileTheUserTypes)
{
    Opened<VTXMLEditorViewController> opened(false);
    opened.show();
    VTTextView* view = opened.editor->textView();
    ASSERT_NE(opened.editor->highlighter(), nullptr);
    // The casts bring both sides to the same base pointer type, so the comparison is about the
    // object and not the address of one of its bases.
    EXPECT_EQ(view->syntaxHighlighter(), static_cast<VTSyntaxHighlighter*>(opened.editor->highlighter()));
    EXPECT_EQ(opened.editor->highlighter()->delegate(), static_cast<HighligherDelegate*>(opened.editor.data()));
    EXPECT_TRUE(view->areLineNumbersShown());

    // The text goes straight into the view rather than through the editor's setText(), and even so
    // must not count as a change.
    view->setPlainText(QStringLiteral("<row id=\"1\"><!-- note --><name>Ann</name></row>"));
    EXPECT_FALSE(opened.editor->hasChanged());
    view->setFocus();
    // The fixed seed gives the same key sequence on each run, so a step number from a failure
    // message can be reproduced.
    std::mt19937 random(31);
    // The newline and backspace characters are only markers: the loop turns them into presses of
    // Return and Backspace, and types the others as they are.
    const QString alphabet = QStringLiteral("<>/=\"'!- abc&;[]?\n\b");
    for (int step = 0; step < 300; ++step) {
        const QChar key = alphabet.at(int(random() % alphabet.size()));
        if (key == QLatin1Char('\n'))
            ASSERT_NO_THROW(QTest::keyClick(view, Qt::Key_Return)) << "step " << step;
        else if (key == QLatin1Char('\b'))
            ASSERT_NO_THROW(QTest::keyClick(view, Qt::Key_Backspace)) << "step " << step;
        else
            ASSERT_NO_THROW(QTest::keyClicks(view, QString(key))) << "step " << step;
        // At steps 0, 50, 100, 150, 200 and 250 the view is rendered into a pixmap, so painting
        // also runs over half-typed, malformed XML.
        if (step % 50 == 0) {
            ASSERT_NO_THROW((void)view->grab()) << "step " << step;
        }
    }
    EXPECT_TRUE(opened.editor->hasChanged());
    EXPECT_EQ(opened.editor->labelTextField()->text(),
              QStringLiteral("You must press accept for any changes to be saved."));
}

TEST(XMLEditor, ReadOnlyHidesAccept)
{
    Opened<VTXMLEditorViewController> opened(true);
    opened.show();
    EXPECT_TRUE(opened.editor->textView()->isReadOnly());
    EXPECT_FALSE(opened.editor->acceptButton()->isVisible());
    EXPECT_EQ(opened.editor->labelTextField()->text(), QStringLiteral("This field currently cannot be modified."));
}

struct DateCase
{
    const char* name;
    bool hasDate;
    bool readOnly;
    QString label;
};

void PrintTo(const DateCase& c, std::ostream* os)
{
    *os << c.name;
}

class DateTimeEditorTest : public ::testing::TestWithParam<DateCase>
{
};

TEST_P(DateTimeEditorTest, LabelAndPickersFollowTheValueAndTheSwitch)
{
    const DateCase& c = GetParam();
    const QDateTime value(QDate(2016, 3, 1), QTime(14, 5, 9));
    Opened<VTDateTimeEditorViewController> opened(c.readOnly);
    // Without this call the editor keeps no date, which is what the null cases test.
    if (c.hasDate)
        opened.editor->setDateTime(value);
    opened.show();
    EXPECT_EQ(opened.editor->labelTextField()->text(), c.label);
    EXPECT_EQ(opened.editor->visualDatePicker()->isEnabled(), !c.readOnly);
    EXPECT_EQ(opened.editor->textDatePicker()->isEnabled(), !c.readOnly);
    EXPECT_EQ(opened.editor->acceptButton()->isVisible(), !c.readOnly);
    // Filling the pickers while loading must not be taken for an edit by the user.
    EXPECT_FALSE(opened.editor->hasChanged());
    if (c.hasDate) {
        EXPECT_EQ(opened.editor->visualDatePicker()->date(), value.date());
        EXPECT_EQ(opened.editor->visualDatePicker()->time(), value.time());
        EXPECT_EQ(opened.editor->textDatePicker()->text(), QStringLiteral("2016-03-01 14:05:09"));
    }
}

// The four rows cover both switches in full. ReadOnlyNull expects "Read-only", so the read-only
// label wins over the one for a null date.
INSTANTIATE_TEST_SUITE_P(Cases, DateTimeEditorTest,
                         ::testing::Values(DateCase{"WithDate", true, false, QString()},
                                           DateCase{"Null", false, false, QStringLiteral("Existing date is null")},
                                           DateCase{"ReadOnly", true, true, QStringLiteral("Read-only")},
                                           DateCase{"ReadOnlyNull", false, true, QStringLiteral("Read-only")}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(DateTimeEditor, EachPickerFollowsTheOtherAndAcceptTakesTheCalendar)
{
    Opened<VTDateTimeEditorViewController> opened(false);
    opened.editor->setDateTime(QDateTime(QDate(2016, 3, 1), QTime(14, 5, 9)));
    opened.show();
    VTDateTimeEditorViewController& editor = *opened.editor;

    editor.textDatePicker()->setDateTime(QDateTime(QDate(2020, 12, 24), QTime(18, 30, 0)));
    EXPECT_TRUE(editor.hasChanged());
    EXPECT_EQ(editor.visualDatePicker()->date(), QDate(2020, 12, 24));
    EXPECT_EQ(editor.visualDatePicker()->time(), QTime(18, 30, 0));

    // Only the day is picked in the calendar, so the 18:30:00 set through the text picker has to
    // survive in the combined value.
    editor.visualDatePicker()->calendar()->setSelectedDate(QDate(2021, 1, 2));
    EXPECT_EQ(editor.textDatePicker()->text(), QStringLiteral("2021-01-02 18:30:00"));

    editor.dateTimeChanged(&opened.anchor); // neither picker: only the change counts
    EXPECT_EQ(editor.textDatePicker()->text(), QStringLiteral("2021-01-02 18:30:00"));

    // The editor variable is a plain reference, and the popover's deletion takes the editor with
    // it. Do not pump events between this click and the reads below.
    QTest::mouseClick(editor.acceptButton(), Qt::LeftButton);
    EXPECT_EQ(opened.saves, 1);
    ASSERT_TRUE(editor.dateTime().has_value());
    EXPECT_EQ(*editor.dateTime(), QDateTime(QDate(2021, 1, 2), QTime(18, 30, 0)));
}

TEST(DateTimeEditor, ShowsAndReturnsWallClockTimesOfItsZone)
{
    VTDateTimeEditorViewController editor;
    const QTimeZone tokyo("Asia/Tokyo");
    // The zone comes from the time zone data available to Qt; without it the times below would
    // mean nothing, so the test stops here.
    ASSERT_TRUE(tokyo.isValid());
    editor.setTimeZone(tokyo);
    editor.setDateTime(QDateTime(QDate(2016, 3, 1), QTime(0, 0, 0), Qt::UTC));
    editor.loadView();
    // Tokyo is nine hours ahead of UTC, so midnight UTC shows as 09:00:00. Accepting must turn
    // that wall-clock time back into the same instant.
    EXPECT_EQ(editor.textDatePicker()->text(), QStringLiteral("2016-03-01 09:00:00"));
    editor.onAccept();
    EXPECT_EQ(editor.dateTime()->toUTC(), QDateTime(QDate(2016, 3, 1), QTime(0, 0, 0), Qt::UTC));
}

namespace {

// Each entry pairs the name shown in the table with the stored value: row 1 shows "Green" and
// selecting it yields "g".
std::shared_ptr<VTEnumHelper> colours()
{
    auto helper = std::make_shared<VTEnumHelper>();
    helper->setEnumTitle(QStringLiteral("Colour"));
    helper->setEntries({{QStringLiteral("Red"), QStringLiteral("r")},
                        {QStringLiteral("Green"), QStringLiteral("g")},
                        {QStringLiteral("Blue"), QStringLiteral("b")}});
    return helper;
}

// Returns -1 when nothing is selected, the same marker the cases use in selectedAtLoad.
int selectedRow(const VTEnumEditorViewController& editor)
{
    const QModelIndexList rows = editor.enumTableView()->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

} // namespace

struct EnumCase
{
    const char* name;
    std::optional<QString> value;
    int selectedAtLoad;
    bool changedAtLoad;
};

void PrintTo(const EnumCase& c, std::ostream* os)
{
    *os << c.name;
}

class EnumEditorTest : public ::testing::TestWithParam<EnumCase>
{
};

TEST_P(EnumEditorTest, SelectsTheValueAndTellsChangesByValue)
{
    const EnumCase& c = GetParam();
    Opened<VTEnumEditorViewController> opened(false);
    opened.editor->setEnumHelper(colours());
    opened.editor->setSelectedValue(c.value);
    opened.show();
    VTEnumEditorViewController& editor = *opened.editor;
    EXPECT_EQ(editor.enumTableView()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Colour"));
    EXPECT_EQ(editor.enumTableView()->model()->rowCount(), 3);
    EXPECT_EQ(editor.enumTableView()->model()->index(1, 0).data().toString(), QStringLiteral("Green"));
    EXPECT_EQ(selectedRow(editor), c.selectedAtLoad);
    EXPECT_EQ(editor.hasChanged(), c.changedAtLoad);
    EXPECT_FALSE(editor.readonlyTextField()->isVisible());
    EXPECT_TRUE(editor.acceptButton()->isVisible());

    editor.enumTableView()->selectRow(2);
    EXPECT_EQ(editor.selectedValue(), std::optional<QString>(QStringLiteral("b")));
    EXPECT_TRUE(editor.hasChanged());
    if (c.value) {
        // "Listed" goes back to row 1, whose "g" equals the first value, so nothing has changed.
        // "NotListed" has no row to return to and takes row 0, where "r" differs from "x", so it
        // stays changed.
        const int back = c.selectedAtLoad >= 0 ? c.selectedAtLoad : 0;
        editor.enumTableView()->selectRow(back);
        EXPECT_EQ(editor.hasChanged(), c.selectedAtLoad < 0) << "back at the first value is no change";
    }
}

// A value missing from the entries selects no row yet counts as unchanged, while having no value
// at all counts as changed from the start.
INSTANTIATE_TEST_SUITE_P(Cases, EnumEditorTest,
                         ::testing::Values(EnumCase{"Listed", QStringLiteral("g"), 1, false},
                                           EnumCase{"NotListed", QStringLiteral("x"), -1, false},
                                           EnumCase{"NoValue", std::nullopt, -1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(EnumEditor, ReadOnlyShowsTheReadOnlyTextInsteadOfAccept)
{
    Opened<VTEnumEditorViewController> opened(true);
    opened.editor->setEnumHelper(colours());
    opened.editor->setSelectedValue(QStringLiteral("r"));
    opened.show();
    EXPECT_FALSE(opened.editor->acceptButton()->isVisible());
    EXPECT_TRUE(opened.editor->readonlyTextField()->isVisible());
    EXPECT_FALSE(opened.editor->readonlyTextField()->text().isEmpty());
}

TEST(Popover, ClosingOtherwiseThanAcceptDropsTheEditWithoutSaving)
{
    Opened<VTTextEdtiorViewController> opened(false);
    opened.show();
    opened.editor->setText(QStringLiteral("abc"));
    EXPECT_TRUE(opened.popover->isVisible());
    EXPECT_TRUE(opened.popover->windowFlags().testFlag(Qt::Popup));
    QTest::keyClicks(opened.editor->textView(), QStringLiteral("d"));
    bool told = false;
    // The signal is handled on the same thread, so told is set before keyClick() returns and can
    // be checked without pumping events.
    QObject::connect(opened.popover, &VTPopover::popoverDidClose, [&told] { told = true; });
    QTest::keyClick(opened.popover, Qt::Key_Escape);
    EXPECT_TRUE(told);
    EXPECT_EQ(opened.saves, 0);
    EXPECT_TRUE(TestSupport::pumpUntil([&] { return opened.popover.isNull(); }));
}
