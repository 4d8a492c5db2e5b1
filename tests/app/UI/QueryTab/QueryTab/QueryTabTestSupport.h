#pragma once
// A real document window on a real database file, its Query tab shown, and runs made
// the way a user makes them: text in the editor, Execute, wait for the end of the run.

#include "QueryTabResultsViewController.h"
#include "SQLiteConnection.h"
#include "SQLiteDocument.h"
#include "SQLiteDocumentWindow.h"
#include "SQLiteQueryViewController.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTestFiles.h"
#include "TestSupport.h"
#include "VTDatabaseResultSetHelper.h"
#include "VTPreferencesDelegateHelper.h"
#include "VTQueryStatusLine.h"
#include "VTTextView.h"
#include "VTTextViewLayoutManager.h"
#include "VTUserDefaults.h"

#include <QApplication>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTextBlock>

#include <gtest/gtest.h>

#include <memory>

namespace QueryTabTestSupport {

// A database at `path` with a table t(x) holding the numbers 1 to `rows`.
inline bool makeDatabase(const QString& path, int rows)
{
    return SQLiteTestFiles::runScript(path, QStringLiteral("CREATE TABLE t(x); "
                                                           "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                                                           "FROM c WHERE x < %1) INSERT INTO t SELECT x FROM c;")
                                                .arg(rows));
}

inline QVariant scalar(SQLiteConnection& db, const QString& sql)
{
    auto cursor = db.executeQuery(sql);
    return cursor && cursor->next() ? cursor->value(0) : QVariant();
}

} // namespace QueryTabTestSupport

class QueryTabFixture : public ::testing::Test
{
protected:
    // Rows of the table t(x) the database starts with.
    static constexpr int InitialRows = 3;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // No default-application question over the window.
        VTUserDefaults::standardUserDefaults().setBool(true, QStringLiteral("DoNotAskForFileAssociation"));
        path = dir.filePath(QStringLiteral("query.db"));
        ASSERT_TRUE(QueryTabTestSupport::makeDatabase(path, InitialRows));
        openDocument();
    }

    void TearDown() override
    {
        VTPreferencesDelegateHelper::sharedInstance().setQueryExecutionStyle(VTPreferencesDelegateHelper::ExecuteAll);
        if (doc && !doc->isClosed())
            doc->close();
        doc.reset();
    }

    // The document a test opens; tests that put their own Query tab in make their own.
    virtual std::unique_ptr<SQLiteDocument> makeDocument() { return std::make_unique<SQLiteDocument>(); }

    void openDocument()
    {
        doc = makeDocument();
        doc->setFilePath(path);
        int loads = 0;
        QObject::connect(doc.get(), &SQLiteDocument::schemaLoaded, [&loads] { ++loads; });
        doc->makeWindowControllers();
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return loads > 0; }));
        QObject::disconnect(doc.get(), &SQLiteDocument::schemaLoaded, nullptr, nullptr);
        doc->documentWindow()->resize(1100, 800);
        doc->documentWindow()->show();
        doc->onQuery();
        tab = doc->queryViewController();
        ASSERT_NE(tab, nullptr);
        QObject::connect(tab, &SQLiteQueryViewController::executionFinished, [this](bool failed) {
            ++finishedRuns;
            lastRunFailed = failed;
        });
    }

    [[nodiscard]] VTTextView* editor() const { return tab->queryTextView(); }
    [[nodiscard]] QueryTabResultsViewController* area() const { return tab->queryTabResultsViewController(); }

    void setText(const QString& text, VTRange selection = VTRange(0, 0))
    {
        editor()->setPlainText(text);
        editor()->setSelectedRange(selection);
    }

    // Presses Execute and waits until the run has ended and its last records are shown.
    void execute()
    {
        const int before = finishedRuns;
        tab->onExecute();
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return finishedRuns > before; }));
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return messages() != QueryTabResultsViewController::ExecutingQueryText; }));
        TestSupport::pumpEvents(50);
    }

    // Waits until the Execute button can be pressed again.
    void waitUntilExecutable()
    {
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return tab->executeButton()->isEnabled(); }));
    }

    [[nodiscard]] QString messages() const { return area()->resultsMessageTextView()->toPlainText(); }
    [[nodiscard]] QString status() const { return tab->recordCountTextField()->text(); }

    [[nodiscard]] QList<std::shared_ptr<VTDatabaseResultSet>> records() const
    {
        const auto helper = tab->resultSetHelper();
        const auto sets = helper ? helper->resultSets() : nullptr;
        return sets ? *sets : QList<std::shared_ptr<VTDatabaseResultSet>>();
    }

    // The line links of the Messages text, in order: their text and their target.
    struct Link
    {
        QString text;
        QString href;
    };
    [[nodiscard]] QList<Link> messageLinks() const
    {
        QList<Link> links;
        QTextDocument* document = area()->resultsMessageTextView()->document();
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                if (fragment.charFormat().isAnchor())
                    links.append({fragment.text(), fragment.charFormat().anchorHref()});
            }
        return links;
    }

    [[nodiscard]] QList<VTTextViewLayoutManager::TemporaryUnderline> underlines() const
    {
        return editor()->layoutManager()->temporaryUnderlines();
    }

    [[nodiscard]] QVariant scalar(const QString& sql) const { return QueryTabTestSupport::scalar(*doc->database(), sql); }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<SQLiteDocument> doc;
    SQLiteQueryViewController* tab = nullptr;
    int finishedRuns = 0;
    bool lastRunFailed = false;
};

// A statement that runs until it is interrupted.
inline const QString EndlessQuery =
    QStringLiteral("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c");
