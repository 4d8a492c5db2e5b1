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
