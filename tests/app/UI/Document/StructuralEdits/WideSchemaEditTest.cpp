// Edits of one table of a wide schema, as the window lives them: the look-up of the views
// and triggers the edit changes and the edit itself run off the window's thread, behind a
// progress sheet whose Cancel leaves the file as it was. Column edits as the Schema tab
// makes them, and the table's rename from the database tree.

#include "DatabaseTreeActions.h"
#include "DocumentWindowFixture.h"
#include "ProgressWindowController.h"
#include "SQLiteChange.h"
#include "SQLiteDatabaseTreeViewController.h"
#include "SQLiteEditDependents.h"
#include "SQLiteConnection.h"
#include "SQLiteResultCursor.h"
#include "SQLiteTable.h"
#include "SQLiteTableColumn.h"
#include "SQLiteTestFiles.h"
#include "TestSupport.h"
#include "VTDispatch.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>
#include <QThreadPool>

#include <algorithm>
#include <functional>
#include <iostream>

namespace {

// Long enough for any wait of these tests on another thread; only a hang reaches it.
constexpr int HangMs = 120000;
// The longest the window's thread may wait during an edit, held under
// TestSupport::timingBudgetsHold().
constexpr qint64 WindowWaitAimMs = 100;

// A schema of `tables` tables, a view and a trigger on every fifth of them, and the table
// t0 read by `readers` views and written by `readers` triggers of other tables; `rows`
// rows in t0.
QString wideSchema(int tables, int readers, int rows)
{
    QStringList script{QStringLiteral("BEGIN;")};
    for (int i = 0; i < tables; ++i)
        script << QStringLiteral("CREATE TABLE t%1 (id INTEGER PRIMARY KEY, a TEXT, b INTEGER, c REAL);").arg(i);
    for (int i = 0; i < tables / 5; ++i) {
        script << QStringLiteral("CREATE VIEW v%1 AS SELECT a, b FROM t%2 WHERE b > 0;").arg(i).arg(i * 5 + 1)
               << QStringLiteral("CREATE TRIGGER tr%1 AFTER INSERT ON t%2 BEGIN UPDATE t%3 SET b = NEW.b "
                                 "WHERE id = NEW.id; END;")
                      .arg(i)
                      .arg(i * 5 + 1)
                      .arg(i * 5 + 2);
    }
    for (int i = 0; i < readers; ++i)
        script << QStringLiteral("CREATE VIEW hv%1 AS SELECT id, a, b FROM t0 WHERE id > %1;").arg(i)
               << QStringLiteral("CREATE TRIGGER ht%1 AFTER INSERT ON t%2 BEGIN UPDATE t0 SET b = NEW.b "
                                 "WHERE id = NEW.id; END;")
                      .arg(i)
                      .arg(i % (tables - 1) + 1);
    script << QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                             "INSERT INTO t0 SELECT i, 'row ' || i, i, i / 3.0 FROM n;")
                  .arg(rows)
           << QStringLiteral("COMMIT;");
    return script.join(QLatin1Char('\n'));
}

// Notes the longest time the window's thread goes without handling its events: a timer
// that should fire every 5 ms measures the gaps between its ticks.
class WaitMeter
{
public:
    WaitMeter()
    {
        m_clock.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_longest = std::max(m_longest, m_clock.restart()); });
        m_timer.start(5);
    }
    [[nodiscard]] qint64 longest() const { return std::max(m_longest, m_clock.elapsed()); }
    // The longest of the waits that have ended.
    [[nodiscard]] qint64 longestEnded() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_longest = 0;
};

ProgressWindowController* visibleProgress()
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* sheet = qobject_cast<ProgressWindowController*>(widget); sheet && sheet->isVisible())
            return sheet;
    return nullptr;
}

template <typename Widget>
Widget* visible()
{
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* found = qobject_cast<Widget*>(widget); found && found->isVisible())
            return found;
    return nullptr;
}

class WideSchemaEditTest : public DocumentWindowFixture<>
{
protected:
    // Closes the document and removes its file, so that the next case opens a fresh one.
    void closeForTheNextCase()
    {
        doc->close();
        delete doc;
        doc = nullptr;
        VTDispatch::pool().waitForDone();
        QFile::remove(dir.filePath(QStringLiteral("wide.sqlite")));
        loads = 0;
    }

    // `more` runs after the schema is made.
    void open(int tables, int readers, int rows, const QString& more = QString())
    {
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("wide.sqlite"));
        ASSERT_TRUE(SQLiteTestFiles::runScript(path, wideSchema(tables, readers, rows)));
        if (!more.isEmpty()) {
            ASSERT_TRUE(SQLiteTestFiles::runScript(path, more));
        }
        openInWindow(path, HangMs);
        ASSERT_TRUE(doc->database());
    }

    void TearDown() override
    {
        EXPECT_TRUE(TestSupport::pumpUntil([] { return !visibleProgress(); }, HangMs));
        DocumentWindowFixture::TearDown();
    }

    // The bytes of the document's working copy (the main file alone: the edits leave no
    // journal behind).
    QByteArray fileHash() const
    {
        QFile file(doc->database()->databasePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    }

    // Renames `table` to `newName` from the database tree, every confirm sheet accepted
    // (their number of changes lands in `listed`); true once the rename has ended, edited
    // or not.
    void renameFromTheTree(const QString& table, const QString& newName, qsizetype* listed)
    {
        SQLiteDatabaseTreeViewController* tree = doc->databaseTreeViewController();
        ASSERT_TRUE(tree);
        tree->sheets().confirmChanges = [listed](QWidget*, SQLiteDocument*,
                                                 const QList<std::shared_ptr<SQLiteChange>>& changes,
                                                 DatabaseTreeSheets::Done done) {
            *listed = changes.size();
            done(1);
        };
        const std::shared_ptr<SQLiteTable> live = doc->tableFromTableName(table);
        ASSERT_TRUE(live);
        tree->actions()->processTableRename(live, newName);
    }

    [[nodiscard]] bool treeIsBusy() const { return doc->databaseTreeViewController()->actions()->isBusy(); }

    QStringList values(const QString& sql) const
    {
        QStringList found;
        auto cursor = doc->database()->executeQuery(sql);
        while (cursor && cursor->next())
            found << cursor->value(0).toString();
        return found;
    }

    QStringList columnsOf(const QString& table) const
    {
        QStringList names;
        auto cursor = doc->database()->executeQuery(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table});
        while (cursor && cursor->next())
            names << cursor->value(0).toString();
        return names;
    }

    QTemporaryDir dir;
};

} // namespace

// A column renamed where 150 views and 150 triggers name the table among 1,000 tables, as
// the Schema tab makes it: the look-up of what the rename rewrites, then the edit. The
// window's events keep flowing from the request to the edit's success (the schema read
// again afterwards is the document's own step, not measured here).
TEST_F(WideSchemaEditTest, TheWindowKeepsAnsweringThroughTheLookUpAndTheEdit)
{
    open(1000, 150, 2000);
    const std::shared_ptr<SQLiteTable> live = doc->tableFromTableName(QStringLiteral("t0"));
    ASSERT_TRUE(live);
    const SQLiteTableStatements::ColumnMapping mapping{{QStringLiteral("a"), QStringLiteral("a2")}};
    const auto edited = [live] {
        std::shared_ptr<SQLiteTable> copy = live->copyTable();
        copy->setName(QUuid::createUuid().toString(QUuid::WithoutBraces));
        copy->renameColumn(QStringLiteral("a"), QStringLiteral("a2"));
        return copy;
    };

    qint64 longest = -1;
    bool failed = false;
    qsizetype listed = -1;
    {
        WaitMeter meter;
        SQLiteEditDependents::lookUp(
            doc->database(), live, edited(), mapping, doc->windowForSheet(), doc,
            [&](const std::shared_ptr<SQLiteEditDependents>& dependents) {
                ASSERT_TRUE(dependents);
                listed = dependents->changes().size();
                doc->updateTable(
                    live,
                    [&](std::optional<SQLiteTableStatements::ColumnMapping>* made) {
                        *made = mapping;
                        return edited();
                    },
                    [&] { longest = meter.longest(); }, [&] { failed = true; });
            });
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return longest >= 0 || failed; }, HangMs));
    }
    ASSERT_FALSE(failed);
    // Every view that reads the column is rewritten, and listed.
    EXPECT_EQ(listed, 150);
    EXPECT_TRUE(TestSupport::pumpUntil([] { return !visibleProgress(); }, HangMs));
    EXPECT_EQ(columnsOf(QStringLiteral("t0")), (QStringList{"id", "a2", "b", "c"}));
    std::cout << "longest wait of the window: " << longest << " ms" << std::endl;
    // The aim (bench/SchemaEditWideSchemaBenchmark measures it in a Release build) is held
    // where it is asked for: other work on the processors keeps the window's thread
    // waiting as long as it likes.
    if (TestSupport::timingBudgetsHold())
        EXPECT_LT(longest, WindowWaitAimMs);
}

// Cancel on the edit's progress sheet, at moments from before the first statement to the
// middle of the rows' copy: a cancelled edit leaves the file byte for byte as it was and
// shows no error; one that the cancel came too late for is whole.
TEST_F(WideSchemaEditTest, ACancelledEditLeavesTheFileAsItWas)
{
    open(400, 50, 300000);
    int cancelled = 0;
    for (const int delayMs : {0, 1, 20, 100, 400}) {
        SCOPED_TRACE(delayMs);
        const QByteArray before = fileHash();
        ASSERT_FALSE(before.isEmpty());
        const std::shared_ptr<SQLiteTable> live = doc->tableFromTableName(QStringLiteral("t0"));
        ASSERT_TRUE(live);
        bool succeeded = false;
        bool failed = false;
        // A new type for b: the table is rebuilt and every row copied.
        doc->updateTable(
            live,
            [live](std::optional<SQLiteTableStatements::ColumnMapping>*) {
                std::shared_ptr<SQLiteTable> copy = live->copyTable();
                copy->setName(QUuid::createUuid().toString(QUuid::WithoutBraces));
                copy->getColumnByName(QStringLiteral("b"))->setDataType(QStringLiteral("TEXT"));
                return copy;
            },
            [&] { succeeded = true; }, [&] { failed = true; });
        ProgressWindowController* sheet = nullptr;
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return (sheet = visibleProgress()); }, HangMs));
        ASSERT_TRUE(sheet->cancelButton() && sheet->cancelButton()->isVisible());
        TestSupport::pumpEvents(delayMs);
        if (!succeeded && !failed && visibleProgress() == sheet)
            sheet->cancelButton()->click();
        ASSERT_TRUE(TestSupport::pumpUntil([&] { return (succeeded || failed) && !visibleProgress(); }, HangMs));
        EXPECT_FALSE(visible<QMessageBox>()) << "a cancel is no error";
        EXPECT_FALSE(doc->database()->inTransaction());
        const QString type = [&] {
            auto cursor = doc->database()->executeQuery(
                QStringLiteral("SELECT type FROM pragma_table_info('t0') WHERE name = 'b'"));
            return cursor && cursor->next() ? cursor->value(0).toString() : QString();
        }();
        if (failed) {
            ++cancelled;
            EXPECT_EQ(fileHash(), before);
            EXPECT_EQ(type, QStringLiteral("INTEGER"));
        } else {
            EXPECT_EQ(type, QStringLiteral("TEXT"));
            break;
        }
    }
    // A cancel before the edit has run its first statement at least stops it.
    EXPECT_GE(cancelled, 1);
}

// A table renamed from the database tree where 450 views read it and 450 triggers write it,
// and where its name is a column that every view and trigger names: the look-up of what
// the rename rewrites, the rename and the schema's read afterwards keep the window's
// events flowing up to the moment the document takes the schema read (the tree's take-over
// of the models, on the window's thread, is printed with the rest, not held to the bound).
TEST_F(WideSchemaEditTest, ATableRenamedFromTheTreeKeepsTheWindowAnswering)
{
    const struct
    {
        const char* label;
        int readers;
        QString more;
        QString table;
        qsizetype rewritten;
        QString rows;
    } cases[]{
        {"read by 450 views and written by 450 triggers", 450, QString(), QStringLiteral("t0"), 900,
         QStringLiteral("2000")},
        {"named like a column every text names", 0,
         QStringLiteral("CREATE TABLE b (id INTEGER PRIMARY KEY, a TEXT, x INTEGER, c REAL); INSERT INTO b VALUES (1, 'x', 2, 3.5);"),
         QStringLiteral("b"), 0, QStringLiteral("1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        open(1000, c.readers, 2000, c.more);
        const QString newName = c.table + QStringLiteral("_renamed");
        qsizetype listed = 0;
        qint64 longest = -1;
        qint64 untilTheSchemaIsTaken = -1;
        {
            WaitMeter meter;
            const QMetaObject::Connection loaded = QObject::connect(doc, &SQLiteDocument::schemaLoaded, [&] {
                if (untilTheSchemaIsTaken < 0)
                    untilTheSchemaIsTaken = meter.longestEnded();
            });
            renameFromTheTree(c.table, newName, &listed);
            ASSERT_TRUE(TestSupport::pumpUntil([&] { return doc->isDocumentEdited() && !treeIsBusy(); }, HangMs));
            longest = meter.longest();
            QObject::disconnect(loaded);
        }
        EXPECT_EQ(listed, c.rewritten);
        EXPECT_EQ(values(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(newName)), QStringList{c.rows});
        EXPECT_TRUE(values(QStringLiteral("SELECT name FROM sqlite_master WHERE name = '%1'").arg(c.table)).isEmpty());
        EXPECT_EQ(values(QStringLiteral("PRAGMA integrity_check")), QStringList{"ok"});
        EXPECT_FALSE(doc->database()->inTransaction());
        std::cout << "measured: " << c.label << ": longest wait of the window " << untilTheSchemaIsTaken
                  << " ms until the schema is taken over, " << longest << " ms with it" << std::endl;
        // As for the column edits.
        EXPECT_GE(untilTheSchemaIsTaken, 0);
        if (TestSupport::timingBudgetsHold())
            EXPECT_LT(untilTheSchemaIsTaken, WindowWaitAimMs);
        closeForTheNextCase();
    }
}

// Cancel on the progress sheet of a change made from the database tree (the rename, the
// removal of a table, the removal of a column), at moments from its start to its end: a
// cancelled change leaves the file byte for byte as it was (a rename's look-up before it
// included) and shows no error; one that the cancel came too late for is whole.
TEST_F(WideSchemaEditTest, ACancelledChangeFromTheTreeLeavesTheFileAsItWas)
{
    struct Case
    {
        const char* label;
        // Starts the change as the user does, every question answered yes; true once the
        // change's own sheet may be on screen.
        std::function<std::function<bool()>()> start;
        // What the file holds once the change is made.
        QString made;
        QStringList madeAnswer;
    };
    const auto pressDelete = [this] {
        QMessageBox* question = doc->databaseTreeViewController()->actions()->currentAlert();
        ASSERT_TRUE(question);
        for (QAbstractButton* button : question->buttons())
            if (button->text() == QStringLiteral("Delete"))
                button->click();
    };
    const Case cases[]{
        {"rename of a table 900 objects name",
         [this]() -> std::function<bool()> {
             auto listed = std::make_shared<qsizetype>(0);
             renameFromTheTree(QStringLiteral("t0"), QStringLiteral("renamed"), listed.get());
             // The look-up's sheet comes first; the rename's once the changes are confirmed.
             return [listed] { return *listed > 0; };
         },
         QStringLiteral("SELECT count(*) FROM sqlite_master WHERE sql LIKE '%renamed%'"), QStringList{"901"}},
        {"removal of a table",
         [this, pressDelete]() -> std::function<bool()> {
             doc->databaseTreeViewController()->actions()->requestDeleteTable(
                 doc->tableFromTableName(QStringLiteral("t3")));
             pressDelete();
             return [] { return true; };
         },
         QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 't3'"), QStringList{"0"}},
        {"removal of a column of a table 900 objects name",
         [this, pressDelete]() -> std::function<bool()> {
             doc->databaseTreeViewController()->actions()->requestDeleteColumn(
                 doc->tableFromTableName(QStringLiteral("t0"))->getColumnByName(QStringLiteral("c")));
             pressDelete();
             return [] { return true; };
         },
         QStringLiteral("SELECT group_concat(name) FROM pragma_table_info('t0')"), QStringList{"id,a,b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        open(1000, 450, 2000);
        int cancelled = 0;
        for (const int delayMs : {0, 1, 20, 100, 400}) {
            SCOPED_TRACE(delayMs);
            const QByteArray before = fileHash();
            ASSERT_FALSE(before.isEmpty());
            const std::function<bool()> started = c.start();
            ASSERT_FALSE(HasFatalFailure());
            ProgressWindowController* sheet = nullptr;
            ASSERT_TRUE(TestSupport::pumpUntil(
                [&] { return started() && (sheet = visibleProgress()) && sheet->cancelButton()->isVisible(); },
                HangMs));
            TestSupport::pumpEvents(delayMs);
            if (treeIsBusy() && visibleProgress() == sheet)
                sheet->cancelButton()->click();
            ASSERT_TRUE(TestSupport::pumpUntil([&] { return !treeIsBusy() && !visibleProgress(); }, HangMs));
            EXPECT_FALSE(visible<QMessageBox>()) << "a cancel is no error";
            EXPECT_FALSE(doc->database()->inTransaction());
            if (!doc->isDocumentEdited()) {
                ++cancelled;
                EXPECT_EQ(fileHash(), before);
                EXPECT_EQ(values(QStringLiteral("SELECT count(*) FROM t0")), QStringList{"2000"});
            } else {
                EXPECT_EQ(values(c.made), c.madeAnswer);
                EXPECT_EQ(values(QStringLiteral("PRAGMA integrity_check")), QStringList{"ok"});
                break;
            }
        }
        EXPECT_GE(cancelled, 1);
        closeForTheNextCase();
    }
}
