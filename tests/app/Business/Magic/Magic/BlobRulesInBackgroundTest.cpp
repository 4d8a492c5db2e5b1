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

// A session: prints whether the rules were made when the first description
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

// A session whose window's blobs are described ahead on other threads: prints the answers
// this thread then finds, and each blob's description once the rules are made, on a thread
// that found none described ahead.
TEST(BlobRulesInBackgroundChild, DescribedAhead)
{
    if (!qEnvironmentVariableIsSet(ChildVariable.toUtf8().constData()))
        GTEST_SKIP() << "runs as a program of its own, started by the test below";
    QList<QByteArray> blobs = sampleBlobs();
    // A blob twice, and one past the size described ahead.
    blobs << blobs.first() << QByteArray(64 * 1024 + 1, 'x');
    MimeHelper::describeAhead(blobs);
    ASSERT_TRUE(MimeHelper::descriptionsAheadAreDone(true));
    QStringList ahead;
    for (const QByteArray& blob : blobs)
        ahead << MimeHelper::mimeDescriptionForData(blob);
    ASSERT_TRUE(MimeHelper::descriptionRulesAreMade(true));
    QStringList after;
    std::thread([&] {
        for (const QByteArray& blob : blobs)
            after << MimeHelper::mimeDescriptionForData(blob);
    }).join();
    std::printf("ahead: %s\nafter: %s\n", ahead.join(QLatin1Char('|')).toUtf8().constData(),
                after.join(QLatin1Char('|')).toUtf8().constData());
}

namespace {

// The output of the child session `name`; its exit code must be 0.
QString childSession(const QString& name)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(ChildVariable, QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=BlobRulesInBackgroundChild.") + name});
    EXPECT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromUtf8(child.readAllStandardOutput());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    return output;
}

QString outputLine(const QString& output, const QString& start)
{
    for (const QString& l : output.split(QLatin1Char('\n'))) {
        if (l.startsWith(start))
            return l.mid(start.size());
    }
    return QString();
}

} // namespace

TEST(BlobRulesInBackgroundTest, BlobsDescribedAheadOnOtherThreadsGetTheSameAnswers)
{
    ASSERT_TRUE(MagicLibrary::shared().loaded()) << MagicLibrary::shared().errorText().toStdString();
    const QString output = childSession(QStringLiteral("DescribedAhead"));
    const QString ahead = outputLine(output, QStringLiteral("ahead: "));
    EXPECT_EQ(ahead.split(QLatin1Char('|')).size(), sampleBlobs().size() + 2) << output.toStdString();
    EXPECT_EQ(ahead, outputLine(output, QStringLiteral("after: "))) << output.toStdString();
    EXPECT_TRUE(ahead.startsWith(QStringLiteral("image/png; charset=binary|image/jpeg"))) << output.toStdString();
}

TEST(BlobRulesInBackgroundTest, TheFirstDescriptionDoesNotWaitForTheRulesAndGivesTheSameAnswer)
{
    ASSERT_TRUE(MagicLibrary::shared().loaded()) << MagicLibrary::shared().errorText().toStdString();
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(ChildVariable, QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=BlobRulesInBackgroundChild.Session")});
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
