// The user's work in a real document window while the document's background work uses the
// same connection: the counts of a thousand tables, and the schema reloads that start them.
// A statement of the Query tab, an edit in the Data tab and a tree action each give their
// right result, and none is refused.
#include "AlertTestSupport.h"
#include "ApplicationPreferences.h"
#include "DatabaseTreeActions.h"
#include "DocumentWindowFixture.h"
#include "SQLiteConnection.h"
#include "SQLiteDataViewController.h"
#include "SQLiteDatabaseTreeViewController.h"
#include "SQLiteDocument.h"
#include "SQLiteQueryViewController.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTable.h"
#include "SQLiteTestFiles.h"
#include "TestSupport.h"
#include "VTDatabaseResultSet.h"
#include "VTDatabaseResultSetHelper.h"
#include "VTPreferencesDelegateHelper.h"
#include "VTResultSetTableModel.h"
#include "VTResultSetViewController.h"
#include "VTTextView.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <mutex>

namespace {

constexpr int CountedTables = 1000;
// Statements of the Query tab's run: enough that they meet the background work many times.
constexpr int RunInserts = 100;

// Table i of the thousand holds i % 5 rows.
QString schemaScript()
{
    QString script = QStringLiteral("BEGIN; CREATE TABLE people(id INTEGER PRIMARY KEY, name TEXT, age INTEGER);"
                                    "INSERT INTO people VALUES (1, 'ann', 30), (2, 'bob', 40);"
                                    "CREATE TABLE log(n INTEGER);"
                                    "CREATE TABLE scratch_a(x); CREATE TABLE scratch_b(x);");
    for (int i = 0; i < CountedTables; ++i) {
        const QString name = QStringLiteral("t%1").arg(i, 4, 10, QLatin1Char('0'));
        script += QStringLiteral("CREATE TABLE %1(x);").arg(name);
        for (int row = 0; row < i % 5; ++row)
            script += QStringLiteral("INSERT INTO %1 VALUES (%2);").arg(name).arg(row);
    }
    return script + QStringLiteral("COMMIT;");
}

// The warnings of statements the connection refused, collected from any thread.
class RefusalRecorder
{
public:
    RefusalRecorder()
    {
        std::lock_guard lock(mutex());
        refusals().clear();
        m_previous = qInstallMessageHandler(&RefusalRecorder::handler);
    }
    ~RefusalRecorder() { qInstallMessageHandler(m_previous); }
    [[nodiscard]] static QStringList taken()
    {
        std::lock_guard lock(mutex());
        return refusals();
    }

private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString& text)
    {
        if (text.contains(QStringLiteral("was refused"))) {
            std::lock_guard lock(mutex());
            refusals() << text;
        }
    }
    static std::mutex& mutex()
    {
        static std::mutex shared;
        return shared;
    }
    static QStringList& refusals()
    {
        static QStringList list;
        return list;
    }
    QtMessageHandler m_previous = nullptr;
};

class ConnectionTurnsTest : public DocumentWindowFixture<>
{
protected:
    void SetUp() override
    {
        DocumentWindowFixture::SetUp();
        countsWereOn = ApplicationPreferences::sharedInstance().enableTableRowCounts();
        ApplicationPreferences::sharedInstance().setEnableTableRowCounts(true);
        VTPreferencesDelegateHelper::sharedInstance().setQueryExecutionStyle(VTPreferencesDelegateHelper::ExecuteAll);
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("thousand.sqlite"));
        ASSERT_TRUE(SQLiteTestFiles::runScript(path, schemaScript()));
        openInWindow(path, 60000);
        if (HasFatalFailure())
            return;
        // The second connection sees what the document's connection wrote.
        other = SQLiteConnection::databaseWithPath(doc->tempDatabasePath());
        ASSERT_TRUE(other->open());
    }

    void TearDown() override
    {
        if (other)
            other->close();
        DocumentWindowFixture::TearDown();
        ApplicationPreferences::sharedInstance().setEnableTableRowCounts(countsWereOn);
    }

    // Whether the counts of a schema load are still being made.
    [[nodiscard]] bool counting() const
    {
        for (const auto& table : doc->tables())
            if (doc->isCountingRows(table.get()))
                return true;
        return false;
    }

    // A schema reload, as a statement that changed the schema makes one: it restarts the
    // counts of every table.
    void reloadSchema()
    {
        doc->reloadSchema(false);
        ASSERT_TRUE(counting()) << "the reload starts the counts";
    }

    QVariant scalar(const QString& sql)
    {
        auto cursor = other->executeQuery(sql);
        return cursor && cursor->next() ? cursor->value(0) : QVariant(QStringLiteral("<no row>"));
    }

    // Starts a run of `text` in the Query tab; `finished` counts the runs that ended.
    void startRun(const QString& text)
    {
        SQLiteQueryViewController* tab = doc->queryViewController();
        tab->queryTextView()->setPlainText(text);
        tab->onExecute();
    }

    // The text of a run of RunInserts inserts into log followed by a read of what they wrote.
    [[nodiscard]] static QString runText(int first)
    {
        QString text;
        for (int i = first; i < first + RunInserts; ++i)
            text += QStringLiteral("INSERT INTO log VALUES (%1);\n").arg(i);
        return text + QStringLiteral("SELECT count(*), sum(n) FROM log WHERE n >= %1;").arg(first);
    }

    // Every statement of the last run succeeded and its read gave what the inserts wrote.
    void expectRunOfInserts(int first)
    {
        SQLiteQueryViewController* tab = doc->queryViewController();
        const auto helper = tab->resultSetHelper();
        ASSERT_NE(helper, nullptr);
        const auto sets = helper->resultSets();
        ASSERT_NE(sets, nullptr);
        ASSERT_EQ(sets->size(), RunInserts + 1);
        for (qsizetype i = 0; i < RunInserts; ++i) {
            const QList<VTAttributedString> lines = sets->at(i)->messages();
            ASSERT_EQ(lines.size(), 1) << i;
            EXPECT_EQ(lines.first().string, QStringLiteral("1 row affected.")) << i;
        }
        const auto rows = sets->last()->rows();
        ASSERT_NE(rows, nullptr) << sets->last()->messages().value(0).string.toStdString();
        ASSERT_EQ(rows->size(), 1);
        qint64 sum = 0;
        for (int i = first; i < first + RunInserts; ++i)
            sum += i;
        EXPECT_EQ(rows->at(0).toList(), (QVariantList{qint64(RunInserts), sum}));
    }

    // Shows the table in the Data tab and waits for its rows.
    void showInDataTab(const QString& name)
    {
        SQLiteDataViewController* tab = doc->dataViewController();
        QSignalSpy shown(tab, &SQLiteDataViewController::rowsShown);
        tab->setTable(doc->tableFromTableName(name));
        tab->reloadData(true);
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return !shown.isEmpty(); }));
        EXPECT_TRUE(shown.first().first().toBool()) << tab->recordCountTextField()->text().toStdString();
    }

    // Deletes the table through the tree's menu and its question, as the user does.
    void deleteThroughTheTree(const QString& name)
    {
        SQLiteDatabaseTreeViewController* tree = doc->databaseTreeViewController();
        tree->selectByTitle(name, 0);
        ASSERT_NE(tree->currentlySelectedItem(), nullptr);
        tree->onDeleteTable();
        QMessageBox* question = tree->actions()->currentAlert();
        ASSERT_NE(question, nullptr);
        TestSupport::pressAlertButton(question, QStringLiteral("Delete"));
    }

    void waitForTheTree()
    {
        DatabaseTreeActions* actions = doc->databaseTreeViewController()->actions();
        ASSERT_TRUE(TestSupport::pumpUntil([actions] { return !actions->isBusy(); }));
        TestSupport::pumpEvents(50);
        EXPECT_EQ(visibleAlertText(), QString()) << "no error is shown";
    }

    [[nodiscard]] QString visibleAlertText() const
    {
        for (QMessageBox* box : doc->windowForSheet()->findChildren<QMessageBox*>())
            if (box->isVisible())
                return box->text();
        return {};
    }

    // Every table of the thousand shows its own count once the counts have ended.
    void expectTheCounts()
    {
        ASSERT_TRUE(TestSupport::pumpUntil([this] { return !counting(); }));
        for (int i = 0; i < CountedTables; i += 37) {
            const auto table = doc->tableFromTableName(QStringLiteral("t%1").arg(i, 4, 10, QLatin1Char('0')));
            ASSERT_NE(table, nullptr) << i;
            EXPECT_EQ(table->rowCount(), std::optional<qint64>(i % 5)) << i;
        }
    }

    RefusalRecorder refusals;
    QTemporaryDir dir;
    std::shared_ptr<SQLiteConnection> other;
    bool countsWereOn = false;
};

} // namespace

TEST_F(ConnectionTurnsTest, TheUsersWorkWhileTheCountsOfAThousandTablesRunIsNeverRefused)
{
    SQLiteQueryViewController* query = (doc->onQuery(), doc->queryViewController());
    ASSERT_NE(query, nullptr);
    QSignalSpy runs(query, &SQLiteQueryViewController::executionFinished);

    // A run in the Query tab.
    reloadSchema();
    startRun(runText(0));
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return !runs.isEmpty(); }));
    EXPECT_FALSE(runs.first().first().toBool()) << "the run failed";
    expectRunOfInserts(0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM log")).toLongLong(), RunInserts);

    // Edits in the Data tab, each right after a reload started the counts again.
    doc->onData();
    QApplication::processEvents();
    showInDataTab(QStringLiteral("people"));
    SQLiteDataViewController* data = doc->dataViewController();
    const int age = int(data->grid()->model()->columnNames().indexOf(QStringLiteral("age")));
    ASSERT_GE(age, 0);
    for (int edit = 1; edit <= 10; ++edit) {
        SCOPED_TRACE(edit);
        reloadSchema();
        data->setObjectValue(QString::number(30 + edit), 0, age);
        EXPECT_EQ(visibleAlertText(), QString()) << "no error is shown";
        EXPECT_EQ(scalar(QStringLiteral("SELECT age FROM people WHERE id = 1")).toLongLong(), 30 + edit);
    }

    // A table deleted from the tree's menu.
    reloadSchema();
    deleteThroughTheTree(QStringLiteral("scratch_a"));
    waitForTheTree();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'scratch_a'")).toLongLong(), 0);
    EXPECT_EQ(doc->tableFromTableName(QStringLiteral("scratch_a")), nullptr);

    expectTheCounts();
    EXPECT_TRUE(RefusalRecorder::taken().isEmpty()) << RefusalRecorder::taken().join(QLatin1Char('\n')).toStdString();
}

TEST_F(ConnectionTurnsTest, TheUsersWorkWhileTheSchemaReloadsIsNeverRefused)
{
    SQLiteQueryViewController* query = (doc->onQuery(), doc->queryViewController());
    ASSERT_NE(query, nullptr);
    QSignalSpy runs(query, &SQLiteQueryViewController::executionFinished);

    // The run's statements go on the tab's queue while the window's thread reads the schema.
    startRun(runText(1000));
    reloadSchema();
    EXPECT_NE(doc->tableFromTableName(QStringLiteral("t0999")), nullptr) << "the reload read the whole schema";
    ASSERT_TRUE(TestSupport::pumpUntil([&] { return !runs.isEmpty(); }));
    EXPECT_FALSE(runs.first().first().toBool()) << "the run failed";
    expectRunOfInserts(1000);

    // The Data tab reads on a queue of its own while the schema is read again.
    doc->onData();
    QApplication::processEvents();
    SQLiteDataViewController* data = doc->dataViewController();
    {
        QSignalSpy shown(data, &SQLiteDataViewController::rowsShown);
        data->setTable(doc->tableFromTableName(QStringLiteral("people")));
        data->reloadData(true);
        reloadSchema();
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return !shown.isEmpty(); }));
        EXPECT_TRUE(shown.first().first().toBool()) << data->recordCountTextField()->text().toStdString();
        EXPECT_EQ(data->grid()->model()->rowCount(), 2);
    }
    // An edit and a tree action come right after the reloads, beside the counts they started.
    const int name = int(data->grid()->model()->columnNames().indexOf(QStringLiteral("name")));
    ASSERT_GE(name, 0);
    reloadSchema();
    data->setObjectValue(QStringLiteral("anne"), 0, name);
    EXPECT_EQ(visibleAlertText(), QString()) << "no error is shown";
    EXPECT_EQ(scalar(QStringLiteral("SELECT name FROM people WHERE id = 1")).toString(), QStringLiteral("anne"));

    deleteThroughTheTree(QStringLiteral("scratch_b"));
    reloadSchema();
    waitForTheTree();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'scratch_b'")).toLongLong(), 0);

    expectTheCounts();
    EXPECT_TRUE(RefusalRecorder::taken().isEmpty()) << RefusalRecorder::taken().join(QLatin1Char('\n')).toStdString();
}
