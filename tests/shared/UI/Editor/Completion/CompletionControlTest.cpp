// The editor's side of completion: when the list opens by itself, how it is ordered,
// refreshed, previewed, inserted and closed, driven through real key and mouse events.

#include "../CodeEditor/CodeEditorTestSupport.h"
#include "CompletionTestSupport.h"
#include "VTTextViewCompletionDelegateHelper.h"
#include "VTTextViewCompletionsWindow.h"
#include "VTTextViewCompletionsWindowTableView.h"

#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Drives a real editor against a real helper, with a small schema behind it. googletest builds a
// new fixture for each test, so text, timer and open list never carry over; the theme alone is
// global and has to be put back by hand.
class CompletionControl : public ::testing::Test
{
public:
    void SetUp() override
    {
        // The current theme is shared by the whole process, so the old one is kept here and
        // TearDown sets it again, whatever the test did.
        previousTheme = CoderTheme::currentTheme();
        CoderTheme::setCurrentTheme(editor.theme);
        details.setDatabase(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // The names overlap on purpose. "cu" matches customer_id, customer_name and customers,
        // "t.n" matches name and nap, and "t" is an entry itself as well as the start of "tt".
        // Most expected lists below follow from these few names, so a name added here can change
        // several tests.
        TestSchema{
            {},
            {},
            {QStringLiteral("customers"), QStringLiteral("orders"), QStringLiteral("t"), QStringLiteral("tt")},
            {{QStringLiteral("customers"), QStringList{QStringLiteral("city"), QStringLiteral("id")}},
             {QStringLiteral("orders"),
              QStringList{QStringLiteral("customer_id"), QStringLiteral("customer_name"), QStringLiteral("id"),
                          QStringLiteral("total")}},
             {QStringLiteral("t"), QStringList{QStringLiteral("name"), QStringLiteral("nap")}}},
        }
            .install(details);
        // The helper copies the details, so the schema has to be installed before this call. A
        // test that installs another schema must call this again.
        helper.setDatabaseConnectionDetails(&details);
        editor.view->setCompletionDelegate(&helper);
        editor.preferences.autocomplete = true;
        editor.window->activateWindow();
        editor.view->setFocus();
        // Focus arrives through the event loop, and a list opened by the timer needs it. Without
        // this wait the timer tests could run before the editor has the focus.
        ASSERT_TRUE(TestSupport::pumpUntil([this] { return editor.view->hasFocus(); }));
    }

    void TearDown() override
    {
        // Closes the list while the delegate is still set, and leaves the text as it is because
        // the editor is about to go.
        editor.view->cancelCompletionWithoutDoingAnyReplacements();
        // Members are destroyed in reverse order, so the helper goes before the editor. Detaching
        // it here keeps the view from holding a pointer to a destroyed delegate.
        editor.view->setCompletionDelegate(nullptr);
        CoderTheme::setCurrentTheme(previousTheme);
    }

    VTTextView* view() { return editor.view; }

    void typeText(const QString& text)
    {
        for (const QChar c : text)
            editor.type(c);
    }

    // Puts the text in with the caret at its end and opens the list on request.
    void openAtEnd(const QString& text)
    {
        // A range is a location and a length, so length 0 at text.size() is a bare caret behind
        // the last character.
        editor.setText(text, VTRange(text.size(), 0));
        view()->complete();
        ASSERT_TRUE(view()->isAutocompleteWindowVisible()) << text.toStdString();
    }

    // Gives the entries in the order shown. A closed list also gives an empty result, so a test
    // that must tell the two apart checks the visibility as well.
    QStringList listed()
    {
        return view()->completionsWindow() ? texts(view()->completionsWindow()->completions()) : QStringList();
    }

    // The timer and the helper's queue both report through the event loop, so the loop has to run
    // while the test waits.
    bool waitForList() { return TestSupport::pumpUntil([this] { return view()->isAutocompleteWindowVisible(); }); }
    bool waitForTimer() { return TestSupport::pumpUntil([this] { return !view()->completionTimer()->isActive(); }); }

    // Declared first and so destroyed last, after the details and the helper that the view was
    // using.
    EditorFixture editor;
    CoderTheme::Pointer previousTheme;
    CompletionDetails details;
    VTTextViewCompletionDelegateHelper helper;
};

} // namespace

// The delays are in seconds, while the timer's interval is in milliseconds: 0.5 here is the 500
// the fixture tests see.
TEST(CompletionDelay, DependsOnTheCharacterTyped)
{
    struct Case
    {
        char16_t character;
        float delay; // negative: nothing is scheduled
    };
    // A period asks for names at once, and characters that belong to a name wait half a second.
    // White space, a comma, an opening parenthesis and an ASCII digit wait longer, while quotes
    // and a semicolon schedule nothing. The last case is an Arabic-Indic digit, which gets the
    // short delay although "7" gets the long one. The values are exact in binary, so comparing
    // floats with EXPECT_EQ holds.
    const Case cases[] = {{u'.', 0.0f},  {u'a', 0.5f},  {u'_', 0.5f},  {u'`', 0.5f},  {u'[', 0.5f},
                          {u')', 0.5f},  {u'\r', 0.5f}, {u' ', 2.5f},  {u'\t', 2.5f}, {u'\n', 2.5f},
                          {u',', 2.5f},  {u'(', 2.5f},  {u'7', 2.5f},  {u'"', -1.0f}, {u'\'', -1.0f},
                          {u';', -1.0f}, {u'\u0663', 0.5f}};
    for (const Case& c : cases)
        EXPECT_EQ(VTTextView::completionDelayAfterCharacter(QChar(c.character)), c.delay) << int(c.character);
}

// Compared by plain character codes, ALPHA2, Beta and Zeta would come first, the underscore would
// stand before the lower-case names, and the accented name would come last.
TEST(CompletionOrder, UnderscoreLastIgnoringCaseAndAccents)
{
    QStringList names{QStringLiteral("_rowid"), QStringLiteral("Zeta"), QStringLiteral("\u00e9t\u00e9"),
                      QStringLiteral("alpha"), QStringLiteral("Beta"), QStringLiteral("etz"), QStringLiteral("ALPHA2")};
    // sortCompletions is a three-way comparison, and "< 0" turns it into the strict ordering
    // std::stable_sort needs. With "<= 0" equal names would each come before the other, which
    // breaks that requirement.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString& a, const QString& b) { return VTTextView::sortCompletions(a, b) < 0; });
    EXPECT_EQ(names, (QStringList{QStringLiteral("alpha"), QStringLiteral("ALPHA2"), QStringLiteral("Beta"),
                                  QStringLiteral("\u00e9t\u00e9"), QStringLiteral("etz"), QStringLiteral("Zeta"),
                                  QStringLiteral("_rowid")}));
    // Names that differ only in case compare as equal, so a stable sort leaves them in the order
    // they were gathered.
    EXPECT_EQ(VTTextView::sortCompletions(QStringLiteral("abc"), QStringLiteral("ABC")), 0);
}

TEST_F(CompletionControl, APeriodOpensAtOnceALetterAfterAPause)
{
    // The text is 30 characters long, so the caret stands behind the last "o", which is the alias
    // of orders.
    editor.setText(QStringLiteral("SELECT * FROM orders o WHERE o"), VTRange(30, 0));
    editor.type(QLatin1Char('.'));
    EXPECT_TRUE(view()->completionTimer()->isActive());
    // Even without a delay the list opens through the timer, so it appears only once the event
    // loop runs.
    EXPECT_EQ(view()->completionTimer()->interval(), 0);
    ASSERT_TRUE(waitForList());
    EXPECT_EQ(listed(), (QStringList{"customer_id", "customer_name", "id", "total"}));
    // The partial word starts after the period. It is empty here, which is why all four columns of
    // orders are listed.
    EXPECT_EQ(view()->partialWordBeforeCompletionWindow(), QString());
    view()->cancelCompletionAndRemovePartialText();

    editor.setText(QStringLiteral("SELECT * FROM orders WHERE "), VTRange(27, 0));
    editor.type(QLatin1Char('c'));
    EXPECT_FALSE(view()->isAutocompleteWindowVisible());
    EXPECT_TRUE(view()->completionTimer()->isActive());
    EXPECT_EQ(view()->completionTimer()->interval(), 500);
    ASSERT_TRUE(waitForList());
    EXPECT_EQ(view()->partialWordBeforeCompletionWindow(), QStringLiteral("c"));
    // Tables and columns are sorted together, so the table customers comes after the columns city,
    // customer_id and customer_name.
    EXPECT_EQ(listed(), (QStringList{"city", "customer_id", "customer_name", "customers"}));
}

TEST_F(CompletionControl, NothingOpensByItselfWhereItShouldNot)
{
    struct Case
    {
        const char* name;
        const char* text;
        QChar typed;
    };
    // The first three cases turn on the character typed, the last three on the place. The letter
    // "o" would start the half-second delay in ordinary code, so an idle timer there shows that
    // the comment or string was noticed.
    const Case cases[] = {
        {"semicolon", "SELECT 1", QLatin1Char(';')},
        {"quote", "SELECT ", QLatin1Char('\'')},
        {"double quote", "SELECT ", QLatin1Char('"')},
        {"in a line comment", "-- a comment ", QLatin1Char('o')},
        {"in a block comment", "/* note ", QLatin1Char('o')},
        {"in a string", "SELECT 'abc ", QLatin1Char('o')},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        editor.setText(text, VTRange(text.size(), 0));
        editor.type(c.typed);
        EXPECT_FALSE(view()->completionTimer()->isActive()) << c.name;
    }

    // With the switch off, or without the switches at all, only requests open the list.
    editor.preferences.autocomplete = false;
    editor.setText(QStringLiteral("SELECT * FROM "), VTRange(14, 0));
    editor.type(QLatin1Char('o'));
    EXPECT_FALSE(view()->completionTimer()->isActive());
    // A view without a preferences delegate behaves as if the switch were off.
    view()->setPreferencesDelegate(nullptr);
    editor.type(QLatin1Char('r'));
    EXPECT_FALSE(view()->completionTimer()->isActive());
    // With no list open, Escape asks for one. The word is now "or", from the two letters typed
    // above, and only tables are offered after FROM, so the keyword ORDER is not among the
    // entries.
    editor.press(Qt::Key_Escape);
    EXPECT_TRUE(view()->isAutocompleteWindowVisible());
    EXPECT_EQ(listed(), QStringList{"orders"});
    view()->cancelCompletionAndRemovePartialText();

    // Escape asks outside comments and strings only; the completion command anywhere.
    editor.setText(QStringLiteral("-- or"), VTRange(5, 0));
    editor.press(Qt::Key_Escape);
    EXPECT_FALSE(view()->isAutocompleteWindowVisible());
    editor.press(Qt::Key_Space, Qt::ControlModifier);
    EXPECT_TRUE(view()->isAutocompleteWindowVisible());
}

TEST_F(CompletionControl, TheTimerGivesWayToWhatFollows)
{
    // A letter right after the caret keeps the list closed; "," ")" ";" and white space
    // do not.
    editor.setText(QStringLiteral("SELECT * FROM orx"), VTRange(16, 0));
    // Calls what the timer would call, so the test need not wait out a delay. The caret at 16
    // stands between "or" and "x".
    view()->completeFromTimer();
    EXPECT_FALSE(view()->isAutocompleteWindowVisible());
    for (const char* after : {",", ")", ";", " ", "\n"}) {
        const QString text = QStringLiteral("SELECT * FROM or") + QString::fromUtf8(after);
        editor.setText(text, VTRange(16, 0));
        view()->completeFromTimer();
        EXPECT_TRUE(view()->isAutocompleteWindowVisible()) << after;
        view()->cancelCompletionAndRemovePartialText();
        // The list had previewed "ders" behind the caret. Cancelling has to take out exactly that
        // and leave the character that followed the caret.
        EXPECT_EQ(view()->string(), text);
    }

    // Right after a line feed.
    editor.setText(QStringLiteral("SELECT *\n"), VTRange(9, 0));
    view()->completeFromTimer();
    EXPECT_FALSE(view()->isAutocompleteWindowVisible());
    // The same caret with an explicit request opens the list: the line feed rule binds the timer
    // alone.
    view()->complete();
    EXPECT_TRUE(view()->isAutocompleteWindowVisible());
    view()->cancelCompletionAndRemovePartialText();

    // The typed word already is an entry.
    editor.setText(QStringLiteral("SELECT * FROM orders"), VTRange(20, 0));
    view()->completeFromTimer();
    EXPECT_FALSE(view()->isAutocompleteWindowVisible());
    // The word being complete also stops only the timer, so a request still opens the list.
    view()->complete();
    EXPECT_TRUE(view()->isAutocompleteWindowVisible());
    view()->cancelCompletionAndRemovePartialText();

    // A key typed before the timer fires starts it again; the list follows the last key.
    editor.setText(QStringLiteral("SELECT * FROM "), VTRange(14, 0));
    editor.type(QLatin1Char('o'));
    editor.type(QLatin1Char('r'));
    EXPECT_TRUE(view()->completionTimer()->isActive());
    ASSERT_TRUE(waitForList());
    // Had the first letter's timer survived, the list could have opened for "o" alone.
    EXPECT_EQ(view()->partialWordBeforeCompletionWindow(), QStringLiteral("or"));
    view()->cancelCompletionAndRemovePartialText();

    // Without the focus.
    editor.setText(QStringLiteral("SELECT * FROM o"), VTRange(15, 0));
    QWidget other;
    other.show();
    other.activateWindow();
    // Activation is handed over by the window system, so the test waits until the editor has
    // really lost the focus before it plays the timer.
    ASSERT_TRUE(TestSupport::pumpUntil([this] { return !editor.view->hasFocus(); }));
    view()->completeFromTimer();
    EXPECT_FALSE(view()->isAutocompleteWindowVisible());
}

TEST_F(CompletionControl, TypingNarrowsTheListUntilTheWordIsComplete)
{
    // Both columns of t start with "n", and "name" sorts before "nap", so "ame" is the preview
    // while the list is open.
    openAtEnd(QStringLiteral("SELECT t.n"));
    EXPECT_EQ(listed(), (QStringList{"name", "nap"}));
    editor.type(QLatin1Char('a'));
    EXPECT_TRUE(view()->isAutocompleteWindowVisible());
    EXPECT_EQ(listed(), (QStringList{"name", "nap"}));
    EXPECT_EQ(view()->partialWordBeforeCompletionWindow(), QStringLiteral("na"));
    // "nap" now equals the one entry left, so there is nothing more to offer and the list closes
    // by itself, with no preview left in the text.
    editor.type(QLatin1Char('p'));
    EXPECT_FALSE(view()->isAutocompleteWindowVisible());
    EXPECT_EQ(view()->string(), QStringLiteral("SELECT t.nap"));

    // Nothing left: the list closes and the text stays as typed.
    openAtEnd(QStringLiteral("SELECT t.n"));
    // The preview of the old word must go before the letter counts: the result is "nx", not "nx"
    // with "ame" behind it.
    editor.type(QLatin1Char('x'));
    EXPECT_FALSE(view()->isAutocompleteWindowVisible());
    EXPECT_EQ(view()->string(), QStringLiteral("SELECT t.nx"));

    // A space closes the list without touching the text.
    openAtEnd(QStringLiteral("SELECT t.n"));
    editor.type(QLatin1Char(' '));
    EXPECT_FALSE(view()->isAutocompleteWindowVisible());
    EXPECT_EQ(view()->string(), QStringLiteral("SELECT t.n "));
}

TEST_F(CompletionControl, ArrowsMoveThePreviewAndEscapeRestoresTheTypedText)
{
    const QString typed = QStringLiteral("SELECT * FROM orders WHERE cu");
    openAtEnd(typed);
    EXPECT_EQ(listed(), (QStringList{"customer_id", "customer_name", "customers"}));
    // The first entry is previewed after the caret, which stays where it was.
    EXPECT_EQ(view()->string(), typed + QStringLiteral("stomer_id"));
    EXPECT_EQ(view()->selectedRange(), VTRange(typed.size(), 0));
    // The typed "cu" is not part of the range, which covers only the added "stomer_id", nine
    // characters starting at the caret.
    EXPECT_EQ(view()->partialWordCompletionRange(), VTRange(typed.size(), 9));

    editor.press(Qt::Key_Down);
    EXPECT_EQ(view()->string(), typed + QStringLiteral("stomer_name"));
    editor.press(Qt::Key_Down);
    editor.press(Qt::Key_Down); // stops at the last entry
    EXPECT_EQ(view()->string(), typed + QStringLiteral("stomers"));
    editor.press(Qt::Key_Up);
    EXPECT_EQ(view()->string(), typed + QStringLiteral("stomer_name"));
    EXPECT_EQ(view()->selectedRange(), VTRange(typed.size(), 0));
    // The preview is painted in the theme's selection colour.
    const QList<QTextEdit::ExtraSelection> painted = view()->extraSelections();
    ASSERT_FALSE(painted.isEmpty());
    EXPECT_EQ(painted.first().cursor.selectionStart(), typed.size());
    // The highlight follows the preview: "stomer_name" has 11 characters, against 9 for the first
    // entry.
    EXPECT_EQ(painted.first().cursor.selectionEnd(), typed.size() + 11);
    EXPECT_EQ(painted.first().format.background().color(), editor.theme->selectionColor());

    editor.press(Qt::Key_Escape);
    EXPECT_FALSE(view()->isAutocompleteWindowVisible());
    EXPECT_EQ(view()->string(), typed);
    EXPECT_EQ(view()->selectedRange(), VTRange(typed.size(), 0));
    // VTNotFound as location means that the text holds no preview.
    EXPECT_EQ(view()->partialWordCompletionRange().location, VTNotFound);

    // The previews leave nothing to undo but the typing.
    editor.setText(QStringLiteral("SELECT * FROM orders WHERE "), VTRange(27, 0));
    // These letters go through key events so that they land on the undo stack, which is what the
    // loop below unwinds.
    editor.type(QLatin1Char('c'));
    editor.type(QLatin1Char('u'));
    view()->complete();
    editor.press(Qt::Key_Down);
    editor.press(Qt::Key_Escape);
    // The bound ends the loop even if undo stayed available. Looking for "stomer" after each step
    // catches a preview that undo brings back for a moment, since the three entries share that
    // fragment.
    for (int step = 0; step < 6 && view()->document()->isUndoAvailable(); ++step) {
        editor.press(Qt::Key_Z, Qt::ControlModifier);
        EXPECT_FALSE(view()->string().contains(QLatin1String("stomer"))) << step;
    }
    EXPECT_EQ(view()->string(), QStringLiteral("SELECT * FROM orders WHERE "));
}

TEST_F(CompletionControl, TabOrReturnInsertsTheWholeName)
{
    openAtEnd(QStringLiteral("SELECT * FROM orders WHERE cu"));
    editor.press(Qt::Key_Down);
    editor.press(Qt::Key_Tab);
    EXPECT_FALSE(view()->isAutocompleteWindowVisible());
    EXPECT_EQ(view()->string(), QStringLiteral("SELECT * FROM orders WHERE customer_name"));
    // The text before the word is 27 characters and customer_name has 13, so the caret ends at 40,
    // behind the inserted name.
    EXPECT_EQ(view()->selectedRange(), VTRange(40, 0));
    EXPECT_EQ(view()->partialWordCompletionRange().location, VTNotFound);

    // The letters typed stay as typed.
    openAtEnd(QStringLiteral("sel"));
    EXPECT_EQ(listed().first(), QStringLiteral("SELECT"));
    editor.press(Qt::Key_Return);
    // Only the missing "ECT" is added from the entry SELECT, so the typed lower-case "sel" stays
    // in front of it.
    EXPECT_EQ(view()->string(), QStringLiteral("selECT"));
    EXPECT_EQ(view()->selectedRange(), VTRange(6, 0));

    // An entry that repeats the one letter typed.
    openAtEnd(QStringLiteral("SELECT * FROM t"));
    EXPECT_EQ(listed(), (QStringList{"t", "tt"}));
    // The first entry equals the typed "t" and would add nothing, so the test moves on to "tt",
    // which adds one more "t".
    editor.press(Qt::Key_Down);
    editor.press(Qt::Key_Tab);
    EXPECT_EQ(view()->string(), QStringLiteral("SELECT * FROM tt"));
    EXPECT_EQ(view()->selectedRange(), VTRange(16, 0));

    // A double click on a row inserts it too.
    openAtEnd(QStringLiteral("SELECT * FROM orders WHERE cu"));
    VTTextViewCompletionsWindowTableView* table = view()->completionsWindow()->completionsTableView();
    // Rows count from zero, so 2 is customers, the third entry. The action for a double click is
    // then called directly, without sending mouse events.
    table->selectRowAlone(2);
    table->doubleAction()(table);
    EXPECT_EQ(view()->string(), QStringLiteral("SELECT * FROM orders WHERE customers"));

    // In an empty editor the inserted text takes the theme's font.
    view()->setFont(QFont(QStringLiteral("Sans"), 30));
    // The view was just given another font, so the comparison below cannot pass on a font left
    // from before: opening the list on empty text has to apply the theme's.
    openAtEnd(QString());
    EXPECT_EQ(view()->font(), *editor.theme->font());
}

TEST_F(CompletionControl, TheListIsTenRowsHighAtMostAndNeverEmpty)
{
    openAtEnd(QStringLiteral("SELECT "));
    VTTextViewCompletionsWindow* list = view()->completionsWindow();
    // With ten entries or fewer the height check below would not show that the list is capped.
    ASSERT_GT(list->completions().size(), 10);
    EXPECT_EQ(list->innerView()->height(), 10 * int(list->tableRowHeight()));
    // The list sits under the caret's line.
    const QRect caret = view()->cursorRect(QTextCursor(view()->document()));
    // The text is a single line, so a cursor at the start of the document has the same top as the
    // caret. The list's geometry is in screen coordinates, hence the mapping.
    EXPECT_GE(list->geometry().top(), view()->viewport()->mapToGlobal(caret.topLeft()).y());
    view()->cancelCompletionAndRemovePartialText();

    editor.setText(QStringLiteral("SELECT zzz"), VTRange(10, 0));
    view()->complete();
    // When nothing matches there is no list window at all, rather than an open one without rows.
    EXPECT_FALSE(view()->completionsWindow());
}

TEST_F(CompletionControl, EventsThatCloseTheList)
{
    const QString typed = QStringLiteral("SELECT * FROM orders WHERE cu");
    struct Case
    {
        const char* name;
        std::function<void(CompletionControl&)> act;
    };
    // The actions capture nothing and get the running fixture as argument, so they can stand in a
    // constant table. Each starts with an open list and its preview in the text.
    const Case cases[] = {
        {"delete backward",
         [](CompletionControl& t) { t.editor.press(Qt::Key_Backspace); }},
        {"scrolling",
         [](CompletionControl& t) {
             // The caret is on the last of 201 lines, so the view is scrolled down and 0 is a real
             // move. A scroll bar reports no change when it is set to the value it already has.
             t.view()->verticalScrollBar()->setValue(0);
         }},
        {"undo", [](CompletionControl& t) { t.editor.press(Qt::Key_Z, Qt::ControlModifier); }},
        {"click elsewhere",
         [](CompletionControl& t) {
             QWidget* viewport = t.view()->viewport();
             const QPoint at(5, 5);
             QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), QPointF(viewport->mapToGlobal(at)), Qt::LeftButton,
                               Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(viewport, &press);
             // The release completes the click, so the viewport is not left with a button held
             // down for the next case.
             QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), QPointF(viewport->mapToGlobal(at)),
                                 Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
             QApplication::sendEvent(viewport, &release);
         }},
        {"select all", [](CompletionControl& t) { t.editor.press(Qt::Key_A, Qt::ControlModifier); }},
        {"the window stops being the key window",
         [](CompletionControl& t) {
             // Allocated on the heap because WA_DeleteOnClose makes close() below delete the
             // widget; on the stack it would be destroyed twice.
             auto* other = new QWidget;
             other->setAttribute(Qt::WA_DeleteOnClose);
             other->show();
             other->activateWindow();
             TestSupport::pumpUntil([&t] { return !t.editor.window->isActiveWindow(); });
             other->close();
         }},
        {"the list window closes by itself", [](CompletionControl& t) { t.view()->completionsWindow()->close(); }},
    };
    for (const Case& c : cases) {
        // Enough lines to scroll.
        const QString text = QString(QStringLiteral("\n")).repeated(200) + typed;
        editor.setText(text, VTRange(text.size(), 0));
        view()->complete();
        ASSERT_TRUE(view()->isAutocompleteWindowVisible()) << c.name;
        c.act(*this);
        EXPECT_FALSE(view()->isAutocompleteWindowVisible()) << c.name;
        // However the list was closed, the previewed rest of customer_id must not stay behind as
        // if it had been typed.
        EXPECT_FALSE(view()->string().contains(QLatin1String("stomer"))) << c.name;
        // One of the cases hands activation to another window, so activation and focus are taken
        // back before the next case starts.
        editor.window->activateWindow();
        view()->setFocus();
        TestSupport::pumpUntil([this] { return editor.view->hasFocus(); });
    }
}

namespace {

// An editor whose owner refuses insertions but allows deletions.
class NoInsertionsTextView : public VTTextView
{
public:
    using VTTextView::VTTextView;
    // An empty replacement is a deletion. Letting those through is what gives the test its force:
    // a mistaken removal of a preview that was never inserted would really change the text.
    [[nodiscard]] bool shouldChangeTextInRange(VTRange, const QString& replacement) const override
    {
        return replacement.isEmpty();
    }
};

} // namespace

// A preview the view refused leaves nothing behind that closing the list would delete.
TEST_F(CompletionControl, ARefusedPreviewDeletesNothing)
{
    NoInsertionsTextView refusing(editor.window.get());
    refusing.setCompletionDelegate(&helper);
    const QString text = QStringLiteral("SELECT * FROM orders WHERE cu AND total > 10");
    refusing.setPlainText(text);
    // Position 29 is right behind "cu", with " AND total > 10" following. If closing the list
    // removed nine characters for the refused "stomer_id", they would come out of that tail.
    refusing.setSelectedRange(VTRange(29, 0));
    refusing.complete();
    ASSERT_TRUE(refusing.isAutocompleteWindowVisible());
    EXPECT_EQ(refusing.partialWordCompletionRange().location, VTNotFound);
    // Moving to another entry tries a second preview, which is refused as well, so both the
    // opening and the navigation path are covered.
    refusing.completionsWindow()->navigateToNextCompletion();
    refusing.cancelCompletionAndRemovePartialText();
    EXPECT_EQ(refusing.string(), text);
    refusing.setCompletionDelegate(nullptr);
}

// A schema of many tables is gathered on the helper's queue: the list opens once the
// answer is back, with what the GUI thread would have gathered, and an answer for a text
// that changed meanwhile is dropped.
TEST_F(CompletionControl, ManyTablesAreGatheredOffTheGuiThread)
{
    TestSchema many;
    // Ten tables more than the count from which gathering moves to the queue. The number is padded
    // to four digits, giving t0000, t0001 and so on.
    for (int i = 0; i < int(VTTextViewCompletionDelegateHelper::BackgroundFromTableCount) + 10; ++i) {
        const QString table = QStringLiteral("t%1").arg(i, 4, 10, QLatin1Char('0'));
        many.tables << table;
        many.columnsForTable.insert(table, QStringList{QStringLiteral("name"), QStringLiteral("nap"), QStringLiteral("id")});
    }
    many.install(details);
    helper.setDatabaseConnectionDetails(&details);

    const QString text = QStringLiteral("SELECT * FROM t0001 WHERE na");
    qsizetype index = 0;
    VTRange partial = VTTextView::completionWordRange(text, text.size());
    // Asks the helper directly, which answers on the calling thread, so this is the reference for
    // what the queue must deliver.
    const auto expected = helper.completionsForText(text, text.size(), partial, &index, &partial);
    ASSERT_TRUE(expected.has_value());
    // "na" matches two columns in each table, name and nap, so 510 tables give 1020 entries.
    ASSERT_GT(expected->size(), 1000);

    editor.setText(text, VTRange(text.size(), 0));
    view()->complete();
    EXPECT_FALSE(view()->isAutocompleteWindowVisible()) << "the answer comes back through the event loop";
    ASSERT_TRUE(waitForList());
    EXPECT_EQ(listed(), texts(VTTextView::sortedCompletions(*expected)));
    EXPECT_EQ(view()->partialWordBeforeCompletionWindow(), QStringLiteral("na"));
    // Typing narrows the open list through the queue as well.
    editor.type(QLatin1Char('p'));
    // One nap for each of the 510 tables, which is the threshold of 500 plus ten; changing the
    // threshold means changing this number. The typed word equals the entries here, yet the list
    // stays open with them.
    ASSERT_TRUE(TestSupport::pumpUntil([this] { return listed().size() == 510; })) << listed().size();
    view()->cancelCompletionWithoutDoingAnyReplacements();

    // The text changes before the answer is back: nothing opens for the old word, and the
    // new word ("nax") has no entries.
    editor.setText(text, VTRange(text.size(), 0));
    view()->complete();
    // Typed while the request for "na" is still under way, so its answer arrives for a text that
    // no longer exists.
    editor.type(QLatin1Char('x'));
    // Longer than the half second the typed letter waits, so the late answer and the timer's own
    // request for "nax" both get their chance to open a list.
    TestSupport::pumpEvents(800);
    EXPECT_FALSE(view()->isAutocompleteWindowVisible());
    // Lets the queue finish before the fixture goes, so no work is left running past the test.
    helper.finishBackgroundWork();
}
