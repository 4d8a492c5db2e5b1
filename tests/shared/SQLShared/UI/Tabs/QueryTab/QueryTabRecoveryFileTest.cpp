// The recovery copy of a query tab's text: where it goes, when it is written, what it
// holds, when it goes away, and that the UI-state saver reads it back (real files in the
// test process's own data folder).
#include "EventPump.h"
#include "QueryTabRecoveryFile.h"
#include "TabuloAppStateHelper.h"
#include "VTTextView.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <gtest/gtest.h>

using TestSupport::pumpEvents;
using TestSupport::pumpUntil;

namespace {

// On Unix, Qt also reports the rights of the current user in separate bits. Masking them out lets
// the tests compare with the owner, group and other bits alone.
constexpr QFileDevice::Permissions AllPermissionBits =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
    | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
    | QFileDevice::ExeOther;

QFileDevice::Permissions permissions(const QString& path)
{
    return QFile::permissions(path) & AllPermissionBits;
}

QString recoveryFolder()
{
    return TabuloAppStateHelper::sharedInstance().recoverPathBaseDirectory();
}

QStringList folderEntries()
{
    // Hidden and system entries are listed too, so a temporary file with a leading dot would also
    // show up in the checks.
    return QDir(recoveryFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

QJsonObject readJSON(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

class QueryTabRecoveryFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_FALSE(recoveryFolder().isEmpty());
        // The folder is shared by all tests in the process, and some of them compare its whole
        // content, so leftovers are cleared first.
        for (const QString& name : folderEntries())
            QFile::remove(QDir(recoveryFolder()).filePath(name));
        editor.resize(400, 200);
        editor.show();
        // From here each change of the text, typed or set by code, reaches the recovery object and
        // its delayed save.
        QObject::connect(&editor, &QPlainTextEdit::textChanged, &recovery, &QueryTabRecoveryFile::textDidChange);
    }

    // Deletes the file and also cancels a save that is still waiting.
    void TearDown() override { recovery.removeRecoveryFile(); }

    void type(const QString& text)
    {
        editor.setFocus();
        // Sends one key event per character, so the text changes step by step as it does for a
        // user.
        QTest::keyClicks(&editor, text);
    }

    VTTextView editor;
    QString tabName = QStringLiteral("Untitled 2.sql");
    // Name and text are fetched through callbacks when a save happens, so the file holds the state
    // of that moment and not that of construction.
    QueryTabRecoveryFile recovery{[this] { return tabName; }, [this] { return editor.string(); }};
};

} // namespace

TEST_F(QueryTabRecoveryFileTest, TheFileAppearsTwoSecondsAfterTypingAsPrivateJSON)
{
    // The path is fixed before any file exists; asking for it does not create one.
    const QString path = recovery.pathForRecoveryFile();
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(recoveryFolder()).absoluteFilePath());
    EXPECT_TRUE(path.endsWith(QStringLiteral(".sql")));
    EXPECT_EQ(permissions(recoveryFolder()), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QElapsedTimer sinceLastKey;
    type(QStringLiteral("SELECT 1"));
    sinceLastKey.start();
    // 1.5 s is shorter than the 2 s delay, so nothing may be written yet.
    pumpEvents(1500);
    EXPECT_FALSE(QFile::exists(path)) << "nothing before the typing has paused for 2 s";
    // Typed while the first delay is still running, this has to start it anew. Otherwise the file
    // would appear about 0.5 s later and fail the check on the elapsed time.
    type(QStringLiteral(";"));
    sinceLastKey.restart();
    ASSERT_TRUE(pumpUntil([&] { return QFile::exists(path); }));
    // The 50 ms allow for the stopwatch starting slightly after the key and for timer inaccuracy.
    EXPECT_GE(sinceLastKey.elapsed(), QueryTabRecoveryFile::SaveDelay - 50) << "written once, after the last key";

    EXPECT_EQ(permissions(path), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.contains('\n')) << "compact JSON";
    const QJsonObject object = QJsonDocument::fromJson(bytes).object();
    // QJsonObject returns its keys sorted, so the order here says nothing about the order of
    // writing.
    EXPECT_EQ(object.keys(), (QStringList{"fileContents", "tabName"}));
    EXPECT_EQ(object.value(QStringLiteral("tabName")).toString(), QStringLiteral("Untitled 2.sql"));
    EXPECT_EQ(object.value(QStringLiteral("fileContents")).toString(), QStringLiteral("SELECT 1;"));
    EXPECT_EQ(folderEntries(), QStringList{QFileInfo(path).fileName()}) << "no working copy left beside it";
}

TEST_F(QueryTabRecoveryFileTest, EmptyingTheEditorDeletesTheFileTypingAgainWritesItAtTheSamePath)
{
    const QString path = recovery.pathForRecoveryFile();
    editor.setPlainText(QStringLiteral("SELECT 1"));
    // The file must exist first, or its absence after emptying the editor would prove nothing.
    ASSERT_TRUE(pumpUntil([&] { return QFile::exists(path); }));
    editor.selectAll();
    // QTest turns this character into the Backspace key, which deletes the selected text.
    type(QStringLiteral("\b"));
    ASSERT_EQ(editor.textLength(), 0);
    ASSERT_TRUE(pumpUntil([&] { return !QFile::exists(path); }));
    type(QStringLiteral("SELECT 2"));
    ASSERT_TRUE(pumpUntil([&] { return QFile::exists(path); }));
    EXPECT_EQ(recovery.pathForRecoveryFile(), path);
    EXPECT_EQ(readJSON(path).value(QStringLiteral("fileContents")).toString(), QStringLiteral("SELECT 2"));
}

struct LengthCase
{
    const char* name;
    qsizetype length;
    bool kept;
};

class RecoveryLengthTest : public ::testing::TestWithParam<LengthCase>
{
};

TEST_P(RecoveryLengthTest, TextsUpToTheLimitAreKeptLongerOnesRemoveTheFile)
{
    // The callback reads this variable by reference, so changing it below changes what the next
    // save sees.
    QString text = QStringLiteral("SELECT 'earlier text'");
    QueryTabRecoveryFile recovery([] { return QStringLiteral("Query"); }, [&text] { return text; });
    // Saves at once, without the delay. The file written here is what the second save either
    // replaces or removes.
    recovery.saveTabState();
    const QString path = recovery.pathForRecoveryFile();
    ASSERT_TRUE(QFile::exists(path));
    text = QString(GetParam().length, QLatin1Char('x'));
    recovery.saveTabState();
    EXPECT_EQ(QFile::exists(path), GetParam().kept);
    if (GetParam().kept) {
        // Checks the full length, so a text at the limit is shown to be stored uncut.
        EXPECT_EQ(readJSON(path).value(QStringLiteral("fileContents")).toString().size(), GetParam().length);
    }
    recovery.removeRecoveryFile();
    EXPECT_FALSE(QFile::exists(path));
}

// The limit itself is still kept and one character more is not. An empty text also removes the
// file, as there is nothing to recover.
INSTANTIATE_TEST_SUITE_P(Lengths, RecoveryLengthTest,
                         ::testing::Values(LengthCase{"Empty", 0, false}, LengthCase{"One", 1, true},
                                           LengthCase{"AtTheLimit", QueryTabRecoveryFile::MaximumTextLength, true},
                                           LengthCase{"AboveTheLimit", QueryTabRecoveryFile::MaximumTextLength + 1, false}),
                         [](const ::testing::TestParamInfo<LengthCase>& info) { return std::string(info.param.name); });

TEST_F(QueryTabRecoveryFileTest, EachTabHasItsOwnFileNamedOnceByAUUID)
{
    QueryTabRecoveryFile other([] { return QStringLiteral("Other"); }, [] { return QStringLiteral("SELECT 'other'"); });
    const QString path = recovery.pathForRecoveryFile();
    EXPECT_NE(other.pathForRecoveryFile(), path);
    // The file name is the tab's UUID without braces plus ".sql"; the tab's title is stored only
    // inside the file.
    EXPECT_EQ(QFileInfo(path).completeBaseName(), recovery.uuid().toString(QUuid::WithoutBraces));
    EXPECT_FALSE(recovery.uuid().isNull());
    EXPECT_EQ(recovery.pathForRecoveryFile(), path) << "kept for the tab's life";

    // Cleaning up one tab leaves the other's copy, and cancels its own pending save.
    other.saveTabState();
    // Setting the text emits textChanged, which starts the delayed save that the removal below has
    // to cancel.
    editor.setPlainText(QStringLiteral("SELECT 1"));
    EXPECT_TRUE(recovery.isSavePending());
    recovery.removeRecoveryFile();
    EXPECT_FALSE(recovery.isSavePending());
    // Waits past the delay, so a save that had not been cancelled would have written the file
    // again by now.
    pumpEvents(QueryTabRecoveryFile::SaveDelay + 300);
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(QFile::exists(other.pathForRecoveryFile()));
    // TearDown cleans up only the fixture's own object, so this one has to be removed here.
    other.removeRecoveryFile();
}

TEST_F(QueryTabRecoveryFileTest, AFolderRemovedMeanwhileIsMadeAgainPrivate)
{
    // Asked for before the folder is removed, so the check below shows that the save goes to the
    // same path in the new folder.
    const QString path = recovery.pathForRecoveryFile();
    ASSERT_TRUE(QDir(recoveryFolder()).removeRecursively());
    editor.setPlainText(QStringLiteral("SELECT 1"));
    recovery.saveTabState();
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(permissions(recoveryFolder()), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// What a tab writes is what the saver reopens at the next start: the name, and the text
// with its line breaks, quotes and characters outside Latin-1; the file is gone after.
TEST_F(QueryTabRecoveryFileTest, TheStateSaverReopensWhatATabWrote)
{
    struct Opened
    {
        QString name;
        QString text;
    };
    QList<Opened> opened;
    TabuloAppStateHelper& helper = TabuloAppStateHelper::sharedInstance();
    // Returning true reports the tab as opened; the saver deletes the file after that.
    helper.setRecoveredTabOpener([&opened](const QString& name, const QString& text) {
        opened.append({name, text});
        return true;
    });
    const QString text = QStringLiteral("SELECT \"naïve\", 'x''y' -- ✓\n\tFROM t;\r\nSELECT 2;");
    editor.setPlainText(text);
    recovery.saveTabState();
    // This name already carries the prefix the saver adds, and it must come back without a second
    // one.
    QueryTabRecoveryFile renamed([] { return QStringLiteral("Recovered - Untitled 3.sql"); },
                                 [] { return QStringLiteral("SELECT 3"); });
    renamed.saveTabState();
    ASSERT_EQ(folderEntries().size(), 2);

    helper.restoreUIState();
    // The helper outlives the test, and the opener refers to a local list, so it has to be taken
    // back before the list goes away.
    helper.setRecoveredTabOpener({});
    // The file names are random UUIDs, so the order of reopening is not fixed; sorting by name
    // makes it so.
    std::sort(opened.begin(), opened.end(), [](const Opened& a, const Opened& b) { return a.name < b.name; });
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened.at(0).name, QStringLiteral("Recovered - Untitled 2.sql"));
    // Compared with the editor's text and not with the literal, because the editor may change line
    // endings such as \r\n when the text is set.
    EXPECT_EQ(opened.at(0).text, editor.string());
    EXPECT_EQ(opened.at(1).name, QStringLiteral("Recovered - Untitled 3.sql"));
    EXPECT_EQ(opened.at(1).text, QStringLiteral("SELECT 3"));
    EXPECT_TRUE(folderEntries().isEmpty()) << "read files are deleted";
}
