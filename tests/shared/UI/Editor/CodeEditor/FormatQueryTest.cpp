// "Format query" runs the formatter script through PHP. The real PHP with Debian's
// php-sql-formatter formats; stand-in programs (shell scripts in the place of PHP)
// show what the editor sends and how it takes each kind of failure.
#include "CodeEditorTestSupport.h"
#include "VTQueryFormatter.h"

#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class FormatQueryTest : public ::testing::Test
{
protected:
    // A program that stands in for PHP; `body` runs in /bin/sh with the formatter's
    // arguments, and the folder it lives in as $here.
    QString standIn(const QString& body)
    {
        const QString path = folder.filePath(QStringLiteral("php"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // A single arg() call inserts the body, so a "%s" inside it, as in a printf, stays as
        // written.
        file.write(QStringLiteral("#!/bin/sh\nhere=\"$(dirname \"$0\")\"\n%1\n").arg(body).toUtf8());
        // Closed before anything runs it: this flushes the script, and Linux refuses to execute a
        // file that is still open for writing.
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        editor.view->queryFormatter()->setPhpProgram(path);
        return path;
    }
    // Null when no alert is up. It looks among the window's children, so an alert that is not
    // deleted is found again by the next call.
    QMessageBox* alert() const { return editor.window->findChild<QMessageBox*>(); }
    // Formats and waits until the text changed or an alert came up.
    void format()
    {
        // The old text is what tells a finished run apart. A result equal to it, with no alert,
        // would never meet the condition, so inputs here must change when formatted or fail.
        const QString before = editor.view->string();
        editor.view->onFormatQuery();
        EXPECT_TRUE(TestSupport::pumpUntil(
            [&] { return !editor.view->queryFormatter()->isRunning() && (editor.view->string() != before || alert()); }));
    }

    // Declared before `editor` so that it is destroyed after it: the scripts and their folder
    // outlast the view that runs them.
    QTemporaryDir folder;
    EditorFixture editor;
};

} // namespace

TEST_F(FormatQueryTest, PhpFormatsTheWholeTextAsOneUndoStep)
{
    ASSERT_TRUE(QFile::exists(QStringLiteral("/usr/bin/php"))) << "php-cli is in packages.txt";
    EXPECT_EQ(editor.view->queryFormatter()->phpProgram(), QStringLiteral("/usr/bin/php"));
    editor.setText(QStringLiteral("select a,b from main.t where x='é' and y=1"));
    format();
    EXPECT_EQ(alert(), nullptr) << (alert() ? alert()->informativeText().toStdString() : std::string());
    EXPECT_EQ(editor.view->string(),
              QStringLiteral("select\n  a,\n  b\nfrom\n  main.t\nwhere\n  x = 'é'\n  and y = 1"));
    // A replacement made of several edits would need more than one undo to get back to the typed
    // text.
    editor.view->undo();
    EXPECT_EQ(editor.view->string(), QStringLiteral("select a,b from main.t where x='é' and y=1"));
}

TEST_F(FormatQueryTest, TheSqlGoesOnStandardInputNeverOnTheCommandLine)
{
    standIn(QStringLiteral("printf '%s\\n' \"$@\" > \"$here/arguments\"\ntr 'a-z' 'A-Z'"));
    // Longer than one command-line argument may be.
    QString sql = QStringLiteral("select 'secret' from t;\n");
    // Doubling 24 characters stops at 393,216, well above the 131,072 bytes Linux allows for one
    // argument.
    while (sql.size() < 300'000)
        sql += sql;
    editor.setText(sql);
    format();
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(editor.view->string(), sql.toUpper());

    QFile arguments(folder.filePath(QStringLiteral("arguments")));
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
    // printf ends the last argument with a line break too; SkipEmptyParts drops the empty piece
    // after it, so three arguments give three lines.
    const QStringList lines = QString::fromUtf8(arguments.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines.at(0), QStringLiteral("-d"));
    EXPECT_EQ(lines.at(1), QStringLiteral("display_errors=stderr"));
    EXPECT_EQ(lines.at(2), VTQueryFormatter::resourceScriptPath());
    EXPECT_FALSE(lines.join(QLatin1Char(' ')).contains(QLatin1String("secret")));

    // The script PHP runs is the one of the resources, readable by this user only.
    QFile script(lines.at(2));
    EXPECT_EQ(script.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    EXPECT_TRUE(script.readAll().contains("stream_get_contents(STDIN)"));
}

TEST_F(FormatQueryTest, WithoutPhpTheTextStaysAndAnAlertSaysWhy)
{
    // The "missing" folder is never created, so the program cannot start at all.
    editor.view->queryFormatter()->setPhpProgram(folder.filePath(QStringLiteral("missing/php")));
    editor.setText(QStringLiteral("select 1"));
    format();
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->text(), QStringLiteral("The query could not be formatted."));
    EXPECT_TRUE(alert()->informativeText().startsWith(QStringLiteral("PHP could not be started")))
        << alert()->informativeText().toStdString();
    EXPECT_EQ(editor.view->string(), QStringLiteral("select 1"));
    EXPECT_FALSE(editor.view->document()->isUndoAvailable());
}

TEST_F(FormatQueryTest, OnlyANormalExitWithUtf8TextReplacesTheText)
{
    struct Case
    {
        const char* name;
        QString program;
        QString reason;
    };
    // Each program reads its input to the end first, so the run ends in the way under test and not
    // through a pipe closed during the write. In "NotUtf8", octal 351 is byte 0xE9, which opens a
    // three-byte UTF-8 sequence that never continues.
    const Case cases[] = {
        {"ExitStatus", "cat > /dev/null\necho 'syntax trouble' >&2\nexit 3",
         "The SQL formatter failed with exit status 3.\n\nsyntax trouble"},
        {"Crash", "cat > /dev/null\nkill -SEGV $$", "The SQL formatter stopped unexpectedly."},
        {"EmptyOutput", "cat > /dev/null", "The SQL formatter returned no text."},
        {"NotUtf8", "cat > /dev/null\nprintf 'select \\351'", "The SQL formatter's output is not valid UTF-8 text."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        standIn(c.program);
        editor.setText(QStringLiteral("select 1"));
        format();
        ASSERT_TRUE(alert());
        EXPECT_EQ(alert()->informativeText(), c.reason);
        EXPECT_EQ(editor.view->string(), QStringLiteral("select 1"));
        EXPECT_FALSE(editor.view->document()->isUndoAvailable());
        // Otherwise the next round's format() would see this alert and stop waiting as soon as the
        // program ends.
        delete alert();
    }
}

TEST_F(FormatQueryTest, TextTypedWhileFormattingIsKept)
{
    // The stand-in answers once the test lets it.
    standIn(QStringLiteral("cat > /dev/null\nwhile [ ! -f \"$here/go\" ]; do sleep 0.05; done\necho 'FORMATTED'"));
    // The caret stands at the end, after the "1", so the typed "0" makes "select 10".
    editor.setText(QStringLiteral("select 1"), VTRange(8, 0));
    editor.view->onFormatQuery();
    ASSERT_TRUE(editor.view->queryFormatter()->isRunning());
    editor.view->onFormatQuery(); // a second request while one runs is ignored
    editor.type(QLatin1Char('0'));
    QFile go(folder.filePath(QStringLiteral("go")));
    ASSERT_TRUE(go.open(QIODevice::WriteOnly));
    go.close();
    // The late answer shows up as an alert, and "FORMATTED" must not reach the text.
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return alert() != nullptr; }));
    EXPECT_EQ(editor.view->string(), QStringLiteral("select 10"));
}

TEST_F(FormatQueryTest, AReadOnlyEditorIsNotFormatted)
{
    // A "ran" file in the folder would prove that the program was started.
    standIn(QStringLiteral("touch \"$here/ran\"\ncat"));
    editor.setText(QStringLiteral("select 1"));
    editor.view->setReadOnly(true);
    editor.view->onFormatQuery();
    EXPECT_FALSE(editor.view->queryFormatter()->isRunning());
    // Gives a start that was merely delayed time to leave its mark.
    TestSupport::pumpEvents(50);
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("ran"))));
}
