// The look-up of what names a table searches texts for a name without folded copies of
// them: SQLiteLexer::containsFolded must answer as a plain search of the texts folded by
// foldedName does, which compares letters as SQLite compares names (ASCII letters only).
// Seeded random texts over the characters that matter: both cases of the name's letters,
// letters that fold otherwise in Unicode (ß, İ, ı, the Kelvin sign, Greek sigmas), quotes,
// and surrogate pairs.

#include "SQLiteLexer.h"

#include <QRandomGenerator>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

const QStringList Pieces{
    QStringLiteral("a"),  QStringLiteral("A"),  QStringLiteral("b"),      QStringLiteral("B"),
    QStringLiteral("k"),  QStringLiteral("K"),  QStringLiteral("\u212A"), QStringLiteral("s"),
    QStringLiteral("S"),  QStringLiteral("\u00DF"), QStringLiteral("i"),  QStringLiteral("I"),
    QStringLiteral("\u0130"), QStringLiteral("\u0131"), QStringLiteral("\u03A3"), QStringLiteral("\u03C2"),
    QStringLiteral("\""), QStringLiteral("'"),  QStringLiteral("["),      QStringLiteral("]"),
    QStringLiteral(" "),  QStringLiteral("_"),  QStringLiteral("\U0001F600"), QStringLiteral("@"),
    QStringLiteral("`"),  QStringLiteral("Z"),  QStringLiteral("z"),      QStringLiteral("{"),
};

QString randomText(QRandomGenerator& random, int most)
{
    QString text;
    const int length = int(random.bounded(most + 1));
    for (int i = 0; i < length; ++i)
        text += Pieces.at(int(random.bounded(qsizetype(Pieces.size()))));
    return text;
}

} // namespace

TEST(SQLiteLexerFolding, ContainsFoldedAnswersAsASearchOfTheFoldedText)
{
    QRandomGenerator random(20261218);
    int found = 0;
    for (int round = 0; round < 50000; ++round) {
        const QString text = randomText(random, 24);
        // Half the needles are taken from the text, so that matches are common.
        QString needle = randomText(random, 4);
        if (round % 2 == 0 && !text.isEmpty()) {
            const qsizetype start = random.bounded(text.size());
            needle = text.mid(start, random.bounded(qsizetype(1), qsizetype(5)));
        }
        const QString folded = SQLiteLexer::foldedName(needle);
        const bool expected = SQLiteLexer::foldedName(text).contains(folded);
        found += expected ? 1 : 0;
        ASSERT_EQ(SQLiteLexer::containsFolded(text, folded), expected)
            << "round " << round << ": \"" << text.toStdString() << "\" holding \"" << needle.toStdString() << "\"";
    }
    // Both answers were asked often.
    EXPECT_GT(found, 10000);
    EXPECT_LT(found, 45000);
}
