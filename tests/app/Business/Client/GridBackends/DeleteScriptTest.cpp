#include "GridBackendsTestSupport.h"
#include "SQLiteResultSetViewControllerHelper.h"
#include "SQLiteScriptDeleteDataFromTableQueryLoader.h"
#include "VTQueryLoader.h"

#include <QDateTime>
#include <QSemaphore>

#include <mutex>

namespace {

class GridCompanion : public BackendFixture
{
protected:
    void SetUp() override
    {
        openWithSchema(QStringLiteral(R"(
            CREATE TABLE t(id INTEGER, name TEXT, v, PRIMARY KEY(id, name));
            INSERT INTO t VALUES (1, 'x', 'one'), (2, NULL, 'two'), (2, 'y', 'kept'), (3, 'it''s', 'three');
        )"));
        helper = details->createResultSetViewControllerHelper();
    }

    // Runs the loader the way the preview sheet's callers do.
    std::pair<bool, QString> load(const std::shared_ptr<VTQueryLoader>& loader)
    {
        // The result is handed over under a lock of its own: the semaphore only says when,
        // and a thread sanitizer cannot see inside an uninstrumented Qt.
        QSemaphore done;
        std::mutex resultMutex;
        std::pair<bool, QString> result;
        loader->loadQueryWithCompletionBlock(
            [&](bool ok, const QString& text) {
                {
                    std::lock_guard lock(resultMutex);
                    result = {ok, text};
                }
                done.release();
            },
            details);
        EXPECT_TRUE(done.tryAcquire(1, 30000));
        std::lock_guard lock(resultMutex);
        return result;
    }

    std::shared_ptr<ResultSetViewControllerHelper> helper;
};

} // namespace

TEST_F(GridCompanion, DeleteScriptForTwoRowsOneWithANullKey)
{
    const auto script = load(helper->createQueryLoaderForDeleteFromTable(
        QStringLiteral("t"), {QStringLiteral("id"), QStringLiteral("name")},
        {{1, QStringLiteral("x")}, {2, QVariant()}}));
    ASSERT_TRUE(script.first);
    EXPECT_EQ(script.second, QStringLiteral("DELETE FROM t WHERE id = 1 AND name = 'x';\r\n"
                                            "DELETE FROM t WHERE id = 2 AND name IS NULL;"));
    VTError error;
    ASSERT_TRUE(db->executeBatch(script.second, &error)) << error.toString().toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT v FROM t ORDER BY v")),
              (QList<QVariantList>{{QStringLiteral("kept")}, {QStringLiteral("three")}}));
}

TEST_F(GridCompanion, DeleteScriptQuotesNamesAndValues)
{
    EXPECT_EQ(load(helper->createQueryLoaderForDeleteFromTable(QStringLiteral("my table"), {QStringLiteral("order")},
                                                               {{QStringLiteral("it's")}, {QByteArray("\x0a\xff", 2)}})),
              std::make_pair(true, QStringLiteral("DELETE FROM \"my table\" WHERE \"order\" = 'it''s';\r\n"
                                                  "DELETE FROM \"my table\" WHERE \"order\" = X'0aff';")));
}

TEST_F(GridCompanion, DeleteScriptEdgeCases)
{
    EXPECT_EQ(load(helper->createQueryLoaderForDeleteFromTable(QStringLiteral("t"), {QStringLiteral("id")}, {})),
              std::make_pair(true, QString()));
    // Without key columns, or with a row short of values, a statement would reach
    // other rows: the loader fails instead.
    EXPECT_EQ(load(helper->createQueryLoaderForDeleteFromTable(QStringLiteral("t"), {}, {{1}})),
              std::make_pair(false, QString()));
    EXPECT_EQ(load(helper->createQueryLoaderForDeleteFromTable(
                  QStringLiteral("t"), {QStringLiteral("id"), QStringLiteral("name")}, {{1}})),
              std::make_pair(false, QString()));
}

TEST_F(GridCompanion, CellKindsAndUpdateFrame)
{
    EXPECT_EQ(helper->dataTypeForTableColumn(QStringLiteral("c"), QStringLiteral("text")), 1);
    EXPECT_EQ(helper->dataTypeForTableColumn(QStringLiteral("c"), QDateTime::currentDateTimeUtc()), 2);
    EXPECT_EQ(helper->dataTypeForTableColumn(QStringLiteral("c"), 42), 0);
    EXPECT_EQ(helper->dataTypeForTableColumn(QStringLiteral("c"), QByteArray("ab")), 0);
    EXPECT_EQ(helper->dataTypeForTableColumn(QStringLiteral("c"), QVariant()), 0);
    EXPECT_EQ(helper->updateQueryForTable(QStringLiteral("my table"), QStringLiteral("ignored"), QStringLiteral("v = 1"),
                                          QStringLiteral("k = 'a'")),
              QStringLiteral("UPDATE\r\n\t\"my table\"\r\nSET\r\n\tv = 1\r\nWHERE\r\n\tk = 'a'\r\n"));
    EXPECT_FALSE(helper->primaryKeyColumnNames().has_value());
}

// The columns after the keys are values the row must still hold: a row changed since it
// was read is left, whatever kind of value changed (a text, by letter case too, a NULL, a blob).
TEST_F(GridCompanion, DeleteScriptLeavesARowThatNoLongerHoldsWhatWasShown)
{
    VTError error;
    ASSERT_TRUE(db->executeBatch(QStringLiteral("CREATE TABLE s(id INTEGER PRIMARY KEY, t TEXT COLLATE NOCASE, n, b);"
                                                "INSERT INTO s VALUES (1, 'a', NULL, x'00'), (2, 'b', 5, NULL), "
                                                "(3, 'c', 1.5, x'01'), (4, 'd', 'x', NULL);"),
                                 &error))
        << error.toString().toStdString();
    const QStringList columns{QStringLiteral("id"), QStringLiteral("t"), QStringLiteral("n"), QStringLiteral("b")};
    // As read: 1 and 3 still hold it; 2 holds another letter case, 4 a NULL where 'x' was read.
    const QList<QVariantList> shown{
        {1, QStringLiteral("a"), QVariant(), QByteArray("\x00", 1)},
        {2, QStringLiteral("B"), 5, QVariant()},
        {3, QStringLiteral("c"), 1.5, QByteArray("\x01", 1)},
        {4, QStringLiteral("d"), QVariant(), QVariant()},
    };
    const QString script = SQLiteScriptDeleteDataFromTableQueryLoader::deleteScript(QStringLiteral("s"), columns, shown,
                                                                                    &error, {}, 1);
    ASSERT_FALSE(error.isSet());
    EXPECT_TRUE(script.startsWith(
        QStringLiteral("DELETE FROM s WHERE id = 1 AND +t IS 'a' COLLATE BINARY AND +n IS NULL AND +b IS X'00';")))
        << script.toStdString();
    ASSERT_TRUE(db->executeBatch(script, &error)) << error.toString().toStdString();
    EXPECT_EQ(rows(QStringLiteral("SELECT id FROM s ORDER BY id")), (QList<QVariantList>{{2}, {4}}));
}
