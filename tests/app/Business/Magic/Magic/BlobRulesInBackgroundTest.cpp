// The rules that spare blobs libmagic's full pass take a few hundred milliseconds to
// read: the first description of a session does not wait for them (a grid's first
// screen would), and gives what it gives once they are made. Run in a program of its
// own, where nothing has read them yet.

#include "MagicLibrary.h"
#include "MimeHelper.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

namespace {

const QString ChildVariable = QStringLiteral("TABULO_BLOB_RULES_CHILD");

QList<QByteArray> sampleBlobs()
{
    return {QByteArray::fromHex("89504E470D0A1A0A0000000D49484452000000100000001008060000001FF3FF61"),
            QByteArray::fromHex("FFD8FFE000104A46494600010101004800480000FFDB004300"), QByteArray("plain text, short"),
            QByteArray::fromHex("00FF10EE20DD30CC40BB50AA60997088"), QByteArray(100, '\0')};
}

} // namespace

// The session itself: prints whether the rules were made when the first description
// came back, then each description before and after they are made.
TEST(BlobRulesInBackgroundChild, Session)
{
    if (!qEnvironmentVariableIsSet(ChildVariable.toUtf8().constData()))
        GTEST_SKIP() << "runs as a program of its own, started by the next test";
    const QList<QByteArray> blobs = sampleBlobs();
    QStringList before;
    before << MimeHelper::mimeDescriptionForData(blobs.first());
    const bool madeAtFirst = MimeHelper::descriptionRulesAreMade(false);
    for (qsizetype i = 1; i < blobs.size(); ++i)
        before << MimeHelper::mimeDescriptionForData(blobs.at(i));
    ASSERT_TRUE(MimeHelper::descriptionRulesAreMade(true));
    // Described again on another thread, whose kept answers are none of the first's.
    QStringList after;
    std::thread([&] {
        for (const QByteArray& blob : blobs)
            after << MimeHelper::mimeDescriptionForData(blob);
    }).join();
    std::printf("made at first: %s\nbefore: %s\nafter: %s\n", madeAtFirst ? "yes" : "no",
                before.join(QLatin1Char('|')).toUtf8().constData(), after.join(QLatin1Char('|')).toUtf8().constData());
}

TEST(BlobRulesInBackgroundTest, TheFirstDescriptionDoesNotWaitForTheRulesAndGivesTheSameAnswer)
{
    ASSERT_TRUE(MagicLibrary::shared().loaded()) << MagicLibrary::shared().errorText().toStdString();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(ChildVariable, QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=BlobRulesInBackgroundChild.*")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    ASSERT_EQ(child.exitCode(), 0) << output.toStdString();
    const auto line = [&](const QString& start) {
        for (const QString& l : output.split(QLatin1Char('\n'))) {
            if (l.startsWith(start))
                return l.mid(start.size());
        }
        return QString();
    };
    EXPECT_EQ(line(QStringLiteral("made at first: ")), QStringLiteral("no")) << output.toStdString();
    EXPECT_FALSE(line(QStringLiteral("before: ")).isEmpty()) << output.toStdString();
    EXPECT_EQ(line(QStringLiteral("before: ")), line(QStringLiteral("after: "))) << output.toStdString();
    EXPECT_TRUE(line(QStringLiteral("before: ")).startsWith(QStringLiteral("image/png; charset=binary|image/jpeg")))
        << output.toStdString();
}
