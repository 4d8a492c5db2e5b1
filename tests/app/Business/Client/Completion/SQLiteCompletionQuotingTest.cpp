/*
 * Completes table and column names against a real SQLite file and compares the text that would be
 * inserted with the name shown. The fixture creates tables whose names need quoting for different
 * reasons, joins a document to connection details and hands those to the completion helper. Each
 * test then asks through escapedTexts(), which turns the entries offered into a map from name to
 * escaped text.
 */
#include "SQLiteDatabaseConnectionDetails.h"
#include "SQLiteTestDocument.h"
#include "SQLiteTestFixture.h"
#include "VTTextViewCompletionDelegateHelper.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Completion over a real SQLite file: names that SQLite needs quoted are inserted
// through the SQLite client's rule.
class SQLiteCompletionQuoting : public SQLiteTestFixture
{
protected:
    void SetUp() override
    {
        SQLiteTestFixture::SetUp();
        run(QStringLiteral(R"(
            CREATE TABLE "order"(id INTEGER PRIMARY KEY, "group" TEXT, "my column" TEXT);
            CREATE TABLE "my table"(x);
            CREATE TABLE plain(a);
            CREATE TABLE "say ""hi"""(q);
            CREATE TABLE "1st"(v);
        )"));
        document = std::make_unique<TestDocument>(*db);
        SQLiteDatabaseConnectionDetails details(QUrl::fromLocalFile(db->databasePath()), db);
        details.setDelegate(document.get());
        helper.setDatabaseConnectionDetails(&details);
    }

    // text -> escaped text of every entry offered for `text` with the caret at its end
    // and the partial word after the last space.
    QMap<QString, QString> escapedTexts(const QString& text, qsizetype wordStart)
    {
        QMap<QString, QString> result;
        qsizetype index = 0;
        // Passed in as the word being completed and also handed over as an output, so it is a
        // variable and not a constant.
        VTRange partial(wordStart, text.size() - wordStart);
        const auto entries = helper.completionsForText(text, text.size(), partial, &index, &partial);
        if (entries) {
            for (const VTAutocompleteEntry& entry : *entries)
                result.insert(entry.text(), entry.textEscaped().value_or(QStringLiteral("<none>")));
        }
        return result;
    }

    // Declared before helper and so destroyed after it.
    std::unique_ptr<TestDocument> document;
    VTTextViewCompletionDelegateHelper helper;
};

} // namespace

// A keyword, a space, inner quotes and a leading digit each force quoting, and inner quotes are
// doubled. A plain name must stay as it is.
TEST_F(SQLiteCompletionQuoting, TablesAreEscapedByTheSQLiteRule)
{
    const QString text = QStringLiteral("SELECT * FROM ");
    const QMap<QString, QString> tables = escapedTexts(text, text.size());
    EXPECT_EQ(tables.value(QStringLiteral("order")), QStringLiteral("\"order\""));
    EXPECT_EQ(tables.value(QStringLiteral("my table")), QStringLiteral("\"my table\""));
    EXPECT_EQ(tables.value(QStringLiteral("plain")), QStringLiteral("plain"));
    EXPECT_EQ(tables.value(QStringLiteral("say \"hi\"")), QStringLiteral("\"say \"\"hi\"\"\""));
    EXPECT_EQ(tables.value(QStringLiteral("1st")), QStringLiteral("\"1st\""));
}

TEST_F(SQLiteCompletionQuoting, ColumnsOfAQuotedTableThroughItsAlias)
{
    const QString text = QStringLiteral("SELECT * FROM \"order\" o WHERE o.");
    // The partial word is "o.", the last two characters. The whole map is compared, so columns of
    // the other tables must not be offered.
    const QMap<QString, QString> columns = escapedTexts(text, text.size() - 2);
    EXPECT_EQ(columns, (QMap<QString, QString>{{QStringLiteral("group"), QStringLiteral("\"group\"")},
                                               {QStringLiteral("id"), QStringLiteral("id")},
                                               {QStringLiteral("my column"), QStringLiteral("\"my column\"")}}));
}

TEST_F(SQLiteCompletionQuoting, KeywordsAndFunctionsHaveNoEscapedText)
{
    // 26 is where "coa" starts, right after "WHERE ".
    const QMap<QString, QString> words = escapedTexts(QStringLiteral("SELECT * FROM plain WHERE coa"), 26);
    EXPECT_TRUE(words.isEmpty()); // no keywords or functions after WHERE
    const QMap<QString, QString> start = escapedTexts(QStringLiteral("coa"), 0);
    EXPECT_EQ(start.value(QStringLiteral("coalesce")), QStringLiteral("<none>"));
    EXPECT_EQ(escapedTexts(QStringLiteral("SEL"), 0).value(QStringLiteral("SELECT")), QStringLiteral("<none>"));
}
