// The driver of the save-race model on the real document: the words it reads off the window
// are the ones the window shows, and the moments it hands over are those of the save.

#include "DocumentSaveDriver.h"
#include "SQLiteTestFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>

#include <unistd.h>

namespace {

using SaveRaceModel::Moment;
using SaveRaceModel::Word;

bool makeFile(const QString& path)
{
    return SQLiteTestFiles::runScript(path, QStringLiteral("CREATE TABLE doc(id INTEGER PRIMARY KEY, v); "
                                                           "INSERT INTO doc VALUES (1, 'first');"));
}

} // namespace

// A save nobody disturbs is saved, passing its moments in order; a file renamed over while
// the journal counts is asked about, the reason first; closing then asks again ("no" keeps
// the document open with its changes).
TEST(DocumentSaveDriverTest, TheWordsAreTheWindowsAndTheMomentsTheSaves)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("a.db"));
    const QString copy = dir.filePath(QStringLiteral("copy.db"));
    ASSERT_TRUE(makeFile(file));
    DocumentSaveDriver driver;
    driver.openAndEdit(file, 50, 100);
    ASSERT_TRUE(driver.trouble().isEmpty()) << driver.trouble().toStdString();
    QList<Moment> passed;
    Word word = driver.save([&](Moment moment) { passed << moment; });
    EXPECT_EQ(word.kind, Word::Kind::Saved) << word.text.toStdString();
    EXPECT_EQ(passed, (QList<Moment>{Moment::Started, Moment::Locked, Moment::JournalWritten, Moment::PagesWritten,
                                     Moment::JournalRemoved, Moment::Finished}));

    driver.openAndEdit(file, 50, 200);
    ASSERT_TRUE(QFile::copy(file, copy));
    word = driver.save([&](Moment moment) {
        if (moment == Moment::JournalWritten)
            ::rename(QFile::encodeName(copy).constData(), QFile::encodeName(file).constData());
    });
    EXPECT_EQ(word.kind, Word::Kind::AskedChanged);
    EXPECT_TRUE(word.text.contains(QStringLiteral("another program replaced the file while it was being saved")))
        << word.text.toStdString();
    EXPECT_TRUE(word.changesKept);
    word = driver.close();
    EXPECT_EQ(word.kind, Word::Kind::AskedChanged) << word.text.toStdString();
    EXPECT_TRUE(word.changesKept);
}
