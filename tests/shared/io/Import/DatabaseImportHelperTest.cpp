/*
 * Checks how DatabaseImportHelper cleans parsed rows and hands them, with a column mapping, to a
 * database client as a bulk insert. The tests pass in RecordingDetails; doImport gets a client
 * from it through the connection pool, and that RecordingClient writes its arguments into a static
 * record which the test reads afterwards. The record and the count of clients made outlive a
 * single test, so the record is read after the test's own import and the count is compared with an
 * earlier reading. Tests that import empty the pool first, so that no client of an earlier test is
 * waiting there.
 */
#include "DatabaseConnectionDetails.h"
#include "DatabaseConnectionPool.h"
#include "CreateTableWindowController.h"
#include "DatabaseImportHelper.h"
#include "VTDataTypeDetectorResult.h"
#include "VTDatabaseClient.h"
#include "VTException.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Holds its own copies of the arguments, so a test can read them after the client is gone.
struct BulkInsertCall
{
    QList<QVariantList> rows;
    QString table;
    QStringList names;
    QStringList types;
};

// A client that keeps what it was asked to insert, or fails when told to.
class RecordingClient : public VTDatabaseClient
{
public:
    // The call record is not owned and has to outlive the client; the static one in
    // RecordingDetails does.
    RecordingClient(std::shared_ptr<DatabaseConnectionDetails> details, BulkInsertCall* call, bool fail)
        : VTDatabaseClient(std::move(details))
        , m_call(call)
        , m_fail(fail)
    {
    }
    bool connect(VTError*) override
    {
        m_connected = true;
        return true;
    }
    bool isConnected() override { return m_connected; }
    void disconnect() override { m_connected = false; }
    bool bulkInsert(const QList<QVariantList>& rows, const QString& table, const QStringList& names,
                    const QStringList& types, const BulkInsertProgress& progress, VTError* error) override
    {
        *m_call = {rows, table, names, types};
        // The arguments are already recorded here, so a failing insert leaves its trace too.
        if (m_fail) {
            *error = VTError(QStringLiteral("Recording"), 19, QStringLiteral("constraint failed"));
            return false;
        }
        // An empty callback is skipped, as calling an empty std::function throws.
        if (progress)
            progress(100.0);
        return true;
    }

private:
    BulkInsertCall* m_call;
    bool m_fail;
    bool m_connected = false;
};

// Details whose clients record; counts how often the pool asked for one.
class RecordingDetails : public DatabaseConnectionDetails
{
public:
    explicit RecordingDetails(QString name, bool fail = false)
        : m_name(std::move(name))
        , m_fail(fail)
    {
    }
    std::shared_ptr<DatabaseConnectionDetails> copy() const override
    {
        // Copies the name and the fail flag; the static members are shared, so clients made from a
        // copy count and record in the same place.
        return std::make_shared<RecordingDetails>(*this);
    }
    QString description() const override { return m_name; }
    std::shared_ptr<VTDatabaseClient> createNewClient() const override
    {
        ++clientsMade;
        return std::make_shared<RecordingClient>(copy(), &call, m_fail);
    }

    static inline std::atomic<int> clientsMade{0};
    // One record for all instances: the next insert overwrites the last.
    static inline BulkInsertCall call;

    RecordingDetails(const RecordingDetails&) = default;

private:
    QString m_name;
    bool m_fail;
};

// Wraps a text as the QVariant a parsed cell holds, since a plain char pointer would not become a
// QString variant.
QVariant t(const char* text)
{
    return QString::fromUtf8(text);
}

using Mapping = DatabaseImportHelper::ColumnMapping;

} // namespace

TEST(DatabaseImportHelperTest, ProcessNullsKeepsRowsOfTheExpectedLengthAndMarksNullTexts)
{
    // With an expected length of 3, the first row (2 cells) and the third (4 cells) are dropped,
    // which leaves two.
    const QList<QVariantList> rows{
        {t("a"), t("b")},
        {t("null"), t("Null"), t("<null>")},
        {t("1"), t("2"), t("3"), t("4")},
        {t("NULLS"), t(" NULL"), QVariant(qint64(5))},
    };
    const QList<QVariantList> kept = DatabaseImportHelper::processNullsInCSV(rows, 3);
    ASSERT_EQ(kept.size(), 2);
    // The three spellings of null, whatever their case, become invalid variants.
    EXPECT_EQ(kept.at(0), (QVariantList{QVariant(), QVariant(), QVariant()}));
    // The whole cell has to match: a longer word or a leading space keeps the text, and a number
    // passes through untouched.
    EXPECT_EQ(kept.at(1), (QVariantList{t("NULLS"), t(" NULL"), QVariant(qint64(5))}));
    EXPECT_TRUE(DatabaseImportHelper::processNullsInCSV({}, 3).isEmpty());
}

TEST(DatabaseImportHelperTest, SkippedColumnsAreLeftOutAndEachNameKeepsItsType)
{
    DatabaseConnectionPool::removeAllConnections();
    const auto details = std::make_shared<RecordingDetails>(QStringLiteral("recording-ok"));
    const QList<QVariantList> rows{{t("0"), t("1"), t("2"), t("3")}, {t("4"), QVariant(), t("6"), t("7")}};
    // One entry per source column: nullopt skips it, a name gives the target column. Here columns
    // 1 and 3 go to a and b.
    const Mapping mapping{std::nullopt, QStringLiteral("a"), std::nullopt, QStringLiteral("b")};
    // Starts at a value the client does not report, so 100 at the end proves that the callback was
    // passed through.
    double lastProgress = -1;
    const DatabaseImportHelper helper;
    const VTError error = helper.doImport(details, rows, {"w", "x", "y", "z"}, {"", "TEXT", "", "INTEGER"}, mapping,
                                          QStringLiteral("target \"t\""), [&](double p) { lastProgress = p; });
    EXPECT_FALSE(error.isSet()) << error.localizedDescription().toStdString();
    const BulkInsertCall& call = RecordingDetails::call;
    EXPECT_EQ(call.table, QStringLiteral("target \"t\""));
    EXPECT_EQ(call.names, (QStringList{"a", "b"}));
    EXPECT_EQ(call.types, (QStringList{"TEXT", "INTEGER"}));
    // The null at index 1 of the second row survives as a null and does not shift the 7 beside it.
    EXPECT_EQ(call.rows, (QList<QVariantList>{{t("1"), t("3")}, {QVariant(), t("7")}}));
    EXPECT_EQ(lastProgress, 100.0);
}

TEST(DatabaseImportHelperTest, NothingToImportFailsWithoutAskingThePool)
{
    DatabaseConnectionPool::removeAllConnections();
    const auto details = std::make_shared<RecordingDetails>(QStringLiteral("recording-never"));
    // Earlier tests may have raised the count, so only the difference matters.
    const int before = RecordingDetails::clientsMade;
    const VTError expected(QString(), 0, QStringLiteral("All columns marked as skipped. No data will be imported."));
    const DatabaseImportHelper helper;
    struct Case
    {
        const char* name;
        QList<QVariantList> rows;
        Mapping mapping;
    };
    // Three ways to end up with nothing to insert; all give the same error.
    const QList<Case> cases{
        {"every column skipped", {{t("1"), t("2")}}, {std::nullopt, std::nullopt}},
        {"no rows", {}, {QStringLiteral("a"), QStringLiteral("b")}},
        {"no mapping at all", {{t("1")}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const VTError error = helper.doImport(details, c.rows, {"x", "y"}, {}, c.mapping, QStringLiteral("t"), {});
        EXPECT_EQ(error, expected);
        EXPECT_TRUE(error.domain().isEmpty());
    }
    EXPECT_EQ(RecordingDetails::clientsMade, before);
    // The pool is asked by description; -1, not 0, is expected after imports that never reached
    // it.
    EXPECT_EQ(DatabaseConnectionPool::idleClientCount(details->description()), -1);
}

TEST(DatabaseImportHelperTest, TheInsertsErrorComesBackUnchanged)
{
    DatabaseConnectionPool::removeAllConnections();
    const auto details = std::make_shared<RecordingDetails>(QStringLiteral("recording-fail"), true);
    const DatabaseImportHelper helper;
    const VTError error =
        helper.doImport(details, {{t("1")}}, {"x"}, {"INTEGER"}, {QStringLiteral("x")}, QStringLiteral("t"), {});
    // These are the values RecordingClient::bulkInsert sets, so both places have to change
    // together.
    EXPECT_EQ(error, VTError(QStringLiteral("Recording"), 19, QStringLiteral("constraint failed")));
}

TEST(DatabaseImportHelperTest, HooksOfTheBaseRaise)
{
    DatabaseImportHelper helper;
    // The first member is the name the exception's message has to contain, colons included.
    const std::vector<std::pair<const char*, std::function<void()>>> hooks{
        {"tablesForImportMapper:", [&] { (void)helper.tablesForImportMapper(nullptr); }},
        {"mapDataTypes:", [&] { (void)helper.mapDataTypes({}); }},
        {"createTableWindowController:dbDetails:", [&] { (void)helper.createTableWindowController({}, {}); }},
    };
    for (const auto& [name, call] : hooks) {
        SCOPED_TRACE(name);
        try {
            call();
            // Reached when the hook returns normally; without it such a hook would pass unnoticed.
            ADD_FAILURE() << "no exception";
        } catch (const VTException& e) {
            EXPECT_EQ(e.reason(), QStringLiteral("You must override %1 in a subclass").arg(QLatin1String(name)));
        }
    }
}
