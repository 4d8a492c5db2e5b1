/*
 * Runs editor text and single updates on a document's SQLite connection and turns the outcome into
 * result records, messages and errors. A run goes from the list of queries through
 * splitIntoStatements() to runStatement(), which fills one record at a time and passes a failure
 * on through failStatement() and processError(). The connection is looked up anew in the client's
 * own details by the methods that need it, so it may go away between calls. The cancel flag is the
 * state shared between a run and cancelCurrentQuery().
 */
#include "SQLiteClient.h"
#include "AppLog.h"

#include "SQLMetadataTokenizer.h"
#include "SQLStatementSplitter.h"
#include "SQLiteClientClass.h"
#include "SQLiteConnection.h"
#include "SQLiteDatabaseConnectionDetails.h"
#include "SQLiteResultCursor.h"
#include "SQLiteStatementReader.h"
#include "VTAssert.h"
#include "VTAttributedString.h"
#include "VTDatabaseResultSet.h"
#include "VTDatabaseResultSetHelper.h"
#include "VTFormat.h"
#include "VTResultRowsFeed.h"

#include <algorithm>
#include <spdlog/spdlog.h>

using AppLog::logInfo;

namespace {

// SQLite does not take this character for white space but reads it as part of a name, so the code
// below has to treat it separately from isSQLiteSpace().
constexpr char16_t NoBreakSpace = 0x00A0;

// Nothing for SQLite to run: white space, comments and empty statements only.
bool holdsNoStatement(QStringView text)
{
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (SQLiteStatementReader::isSQLiteSpace(c) || c == u';' || c == NoBreakSpace) {
            ++i;
            continue;
        }
        // skipQuotedOrComment() would pass over quoted text as well, so the first character is
        // tested too: only a comment may be ignored here. An index that comes back unchanged means
        // a lone minus or slash, which is code.
        const bool comment = (c == u'-' || c == u'/') && SQLiteStatementReader::skipQuotedOrComment(text, i) != i;
        if (!comment)
            return false;
        i = SQLiteStatementReader::skipQuotedOrComment(text, i);
    }
    return true;
}

// Claims the connection's statement-in-progress flag for its lifetime when asked to
// (waiting its turn as a statement does).
class BusyWhileWriting
{
public:
    // The claim is made only when busy is asked for, and m_busy remembers whether it was won. The
    // destructor can then tell a flag set here from one that belongs to another statement.
    BusyWhileWriting(SQLiteConnection& connection, bool busy)
        : m_connection(connection)
        , m_busy(busy && connection.claimExecution())
    {
    }
    ~BusyWhileWriting()
    {
        if (m_busy)
            m_connection.setIsExecutingStatement(false);
    }
    // A copy would clear the flag a second time, perhaps while another statement holds it.
    BusyWhileWriting(const BusyWhileWriting&) = delete;
    BusyWhileWriting& operator=(const BusyWhileWriting&) = delete;

private:
    SQLiteConnection& m_connection;
    bool m_busy;
};

// The SQLite dialect, as the connection details describe it.
SQLMetadataTokenizerOptions tokenizerOptions()
{
    return *SQLiteDatabaseConnectionDetails(QUrl(), nullptr).createPreParserOptions();
}

// Picks the wording by what the record holds: rows give "1 result." or "3 results.", a data change
// gives "1 row affected." or "0 rows affected.", and the rest get the fixed message. The rows come
// first, so an INSERT with RETURNING reports its results and not its affected rows.
QString summary(const VTDatabaseResultSet& record, const QString& text)
{
    if (const auto rows = record.rows()) {
        const qint64 count = rows->size();
        return vtFormat("%ld result%@.", count, count == 1 ? "" : "s");
    }
    // SQLite counts the rows of INSERT, UPDATE and DELETE only: for a CREATE, a DROP or a
    // setting any count would be made up.
    if (!SQLStatementSplitter::isDataChangeStatement(text, tokenizerOptions()))
        return SQLiteClient::StatementExecutedMessage;
    const qint64 affected = record.numberOfRowsAffected().value_or(0);
    return vtFormat("%ld row%@ affected.", affected, affected == 1 ? "" : "s");
}

} // namespace

SQLiteClient::SQLiteClient() = default;
SQLiteClient::~SQLiteClient() = default;

const VTDatabaseClientClass& SQLiteClient::clientClass()
{
    // One shared object, built on first use and kept until the program ends, so the returned
    // reference stays valid for callers.
    static const SQLiteClientClass rules;
    return rules;
}

bool SQLiteClient::connect(VTError* error, VTSTunnelDelegate*)
{
    return connect(error);
}

bool SQLiteClient::connect(VTError*)
{
    return true;
}

bool SQLiteClient::isConnected()
{
    // The local shared pointer keeps the connection alive for the rest of the method, even if the
    // details let go of it meanwhile. The other methods here do the same.
    const std::shared_ptr<SQLiteConnection> connection = m_details ? m_details->database() : nullptr;
    if (!connection) {
        logInfo(QStringLiteral("SQLiteClient isConnected NO - Null database."));
        return false;
    }
    if (!connection->goodConnection()) {
        logInfo(QStringLiteral("SQLiteClient isConnected NO - !goodConnection."));
        return false;
    }
    return true;
}

void SQLiteClient::disconnect()
{
    // The details themselves stay. Later calls then find no connection in them and fail with the
    // not-open error.
    if (m_details)
        m_details->setDatabase(nullptr);
}

bool SQLiteClient::cancelCurrentQuery(VTError*)
{
    // The flag goes up before the interrupt. An interrupt reaches only a statement that is already
    // running; one that is still being prepared, or waits its turn in the run, is stopped by the
    // flag when runStatement() looks at it.
    m_cancelRequested.store(true);
    const std::shared_ptr<SQLiteConnection> connection = m_details ? m_details->database() : nullptr;
    if (connection)
        connection->interrupt();
    return true;
}

QString SQLiteClient::escapeColumnValue(const QVariant& value)
{
    return clientClass().escapeColumnValue(value);
}

bool SQLiteClient::executeNonQuery(const QString& sql, VTError* error)
{
    const std::shared_ptr<SQLiteConnection> connection = m_details ? m_details->database() : nullptr;
    if (!connection) {
        VTError::assign(error, SQLiteConnection::notOpenError());
        return false;
    }
    const bool ok = connection->executeUpdate(sql);
    if (!ok)
        VTError::assign(error, connection->lastError());
    return ok;
}

bool SQLiteClient::executeNonQueryCountingRows(const QString& sql, qint64* rowsAffected, VTError* error)
{
    // Until the statement has succeeded the count is -1, so a caller can tell "not known" from a
    // true zero.
    if (rowsAffected)
        *rowsAffected = -1;
    m_lastOtherChanges = 0;
    const std::shared_ptr<SQLiteConnection> connection = m_details ? m_details->database() : nullptr;
    if (!connection) {
        VTError::assign(error, SQLiteConnection::notOpenError());
        return false;
    }
    // The total runs on for the life of the connection, so only the difference across the
    // statement says anything about it.
    const int before = connection->totalChanges();
    const bool ok = connection->executeUpdate(sql);
    if (!ok) {
        VTError::assign(error, connection->lastError());
        return false;
    }
    // The statement's own count; total changes tell a statement that changed nothing
    // from one whose count is left over from an earlier statement. Total changes count
    // what triggers and foreign key actions changed too.
    const int total = connection->totalChanges() - before;
    const int own = total == 0 ? 0 : connection->changes();
    // A DELETE that removes 1 row while its trigger removes 3 more raises the total by 4: own is 1
    // and the other changes are 3. The lower bound keeps the figure from going negative.
    m_lastOtherChanges = std::max(0, total - own);
    if (rowsAffected)
        *rowsAffected = own;
    return true;
}

bool SQLiteClient::beginTransaction(VTError* error)
{
    const std::shared_ptr<SQLiteConnection> connection = m_details ? m_details->database() : nullptr;
    if (!connection) {
        VTError::assign(error, SQLiteConnection::notOpenError());
        return false;
    }
    // The three transaction methods must use the same name, since SQLite finds a savepoint by its
    // name.
    return connection->startSavePoint(TransactionSavePoint, error);
}

bool SQLiteClient::commitTransaction(VTError* error)
{
    const std::shared_ptr<SQLiteConnection> connection = m_details ? m_details->database() : nullptr;
    if (!connection) {
        VTError::assign(error, SQLiteConnection::notOpenError());
        return false;
    }
    return connection->releaseSavePoint(TransactionSavePoint, error);
}

bool SQLiteClient::rollbackTransaction(VTError* error)
{
    const std::shared_ptr<SQLiteConnection> connection = m_details ? m_details->database() : nullptr;
    if (!connection) {
        VTError::assign(error, SQLiteConnection::notOpenError());
        return false;
    }
    // Rolling back to a savepoint keeps it open: release it too.
    return connection->rollbackToSavePoint(TransactionSavePoint, error)
           && connection->releaseSavePoint(TransactionSavePoint, error);
}

// The base class and m_details end up with the same copy, so a change made through one is seen
// through the other. Since the copy belongs to this client, disconnect() can clear its connection
// without touching the caller's details.
void SQLiteClient::setDatabaseConnectionDetails(std::shared_ptr<DatabaseConnectionDetails> details)
{
    std::shared_ptr<DatabaseConnectionDetails> own = details ? details->copy() : nullptr;
    auto sqliteDetails = std::dynamic_pointer_cast<SQLiteDatabaseConnectionDetails>(own);
    VT_ASSERT(!own || sqliteDetails, "SQLiteClient needs SQLite connection details.");
    m_details = std::move(sqliteDetails);
    VTDatabaseClient::setDatabaseConnectionDetails(std::move(own));
}

bool SQLiteClient::executeQueryDetails(const QList<VTQueryDetails>& queries,
                                       const std::shared_ptr<VTDatabaseResultSetHelper>& resultSet,
                                       const std::function<void()>& block, VTError* error)
{
    VT_ASSERT(error != nullptr, "Error must be specified.");
    // A cancel meant for an earlier run must not stop this one.
    m_cancelRequested.store(false);
    // The return value is true even when a statement failed: the caller has to look at the error.
    // It must come in unset, because a successful statement does not clear it and an old error
    // would end the run after the first query.
    for (const VTQueryDetails& query : queries) {
        // Before the statement runs, so that a caller's progress names the one running.
        if (block)
            block();
        executeQueryDetails(query, resultSet, error);
        if (error->isSet())
            break;
    }
    return true;
}

bool SQLiteClient::executeQueryDetails(const VTQueryDetails& query,
                                       const std::shared_ptr<VTDatabaseResultSetHelper>& resultSet, VTError* error)
{
    VT_ASSERT(error != nullptr, "Error cannot be nil.");
    logInfo(vtFormat("exeucteQueryDetails with %@", m_details ? m_details->description() : QString()));
    // Text with nothing to run gives an empty list here, so it adds no record and sets no error.
    // The cancel flag is left as it is, because clearing it at this point would lose a cancel that
    // came between two queries of a run.
    for (const VTQueryDetails& statement : splitIntoStatements(query)) {
        runStatement(statement, resultSet, error);
        if (error->isSet())
            break;
    }
    return true;
}

// Goes through one statement in stages: add the record, prepare, ask the prepared statement what
// it is, then either read its rows or run it as an update. Failures of every stage go through
// failStatement(), and all paths meet at the end, where the record is marked finished.
void SQLiteClient::runStatement(const VTQueryDetails& query, const std::shared_ptr<VTDatabaseResultSetHelper>& resultSet,
                                VTError* error)
{
    // The record joins the result set before anything can fail, so a statement that is refused or
    // cancelled still shows up with its message. Later steps fill it in place.
    auto record = std::make_shared<VTDatabaseResultSet>();
    record->setCalculatedLineNumber(query.lineNumberOffset());
    record->setQueryTextRange(query.queryRange());
    record->setExecutedQuery(query.targetQuery());
    resultSet->addResultSet(record);

    // Only SQLite gets this cleaned text. The record and the error search keep the original,
    // because trimming would shift the positions of names.
    const QString text = executableText(query.targetQuery());
    const std::shared_ptr<SQLiteConnection> connection = m_details ? m_details->database() : nullptr;

    if (!connection) {
        failStatement(*record, SQLiteConnection::notOpenError(), query, error);
    } else if (m_cancelRequested.load()) {
        failStatement(*record, SQLiteConnection::interruptedError(), query, error);
    } else if (std::unique_ptr<SQLiteResultCursor> cursor = connection->executeQuery(text); !cursor) {
        failStatement(*record, connection->lastError(), query, error);
    } else {
        // The grid names a row it edits by these values: each keeps its storage class.
        cursor->setKeepsStorageClass(true);
        // A prepared statement has no columns exactly when it can return no rows, so a SELECT that
        // finds nothing still counts as returning rows.
        const int columnCount = cursor->columnCount();
        const bool returnsRows = columnCount > 0;
        const bool writes = !cursor->isReadOnly();
        // Statements without result columns (transaction control, ATTACH, settings)
        // act on the database even when they write nothing to the file.
        if (!returnsRows || writes)
            resultSet->setPossibleStructureChange(true);
        logInfo(vtFormat("Running query (%@): %@", returnsRows ? "true" : "false", text));

        // Looked at again because a cancel may have come while the statement was being prepared,
        // when there was nothing running to interrupt.
        if (m_cancelRequested.load()) {
            cursor.reset();
            failStatement(*record, SQLiteConnection::interruptedError(), query, error);
        } else if (returnsRows) {
            QStringList names;
            names.reserve(columnCount);
            for (int column = 0; column < columnCount; ++column)
                names.append(cursor->columnName(column));
            record->setColumnNames(names);

            const int changesBefore = connection->totalChanges();
            // The grid shows the first screen as soon as it is read and the rest as it
            // comes; the record holds a snapshot of what has been read so far.
            VTResultRowsFeed feed([&record, &resultSet](std::shared_ptr<const VTDatabaseResultSet::Rows> rows,
                                                        bool first) {
                // The rows must be in the record before the signal, so that whoever answers it
                // finds them there.
                record->setRows(std::move(rows));
                if (first)
                    resultSet->rowsAvailable();
            });
            {
                // A statement that writes (INSERT ... RETURNING) does so while its rows
                // are read: the connection counts as busy for that time, as for an update.
                BusyWhileWriting busy(*connection, writes);
                // Each row goes from SQLite's buffers straight into the compact rows.
                while (cursor->next()) {
                    cursor->appendRow(feed.rows());
                    resultSet->incrementTotalResultCount();
                    feed.rowAppended();
                }
            }
            // Set before the error is looked at, so the rows read up to a failing step stay in the
            // record beside the message.
            record->setRows(feed.finish());
            // The error is copied out first because it is asked of the cursor, which the next line
            // destroys.
            const VTError stepError = cursor->stepError();
            cursor.reset();
            if (connection->totalChanges() != changesBefore)
                resultSet->setPossibleStructureChange(true);
            if (stepError.isSet())
                failStatement(*record, stepError, query, error);
        } else {
            // Run as an update so that the connection is marked busy for the whole run.
            cursor.reset();
            // The cursor served only to learn what the statement is and was never stepped; the
            // text is prepared again for the update.
            const int changesBefore = connection->totalChanges();
            const bool ok = connection->executeUpdate(text);
            // Taken right after the update, before the connection is used for anything else.
            const VTError failure = ok ? VTError() : connection->lastError();
            const int changesAfter = connection->totalChanges();
            if (!ok)
                failStatement(*record, failure, query, error);
            // This is the difference in total changes, so rows changed by triggers and foreign key
            // actions are in it: one deleted row with two more removed by a cascade gives 3.
            record->setNumberOfRowsAffected(changesAfter - changesBefore);
        }
    }

    // failStatement() leaves a message behind, so an empty list means success and the summary
    // cannot overwrite an error.
    if (record->messages().isEmpty())
        record->setMessages({VTAttributedString::plain(summary(*record, text))});
    record->setFinished(true);
}

void SQLiteClient::failStatement(VTDatabaseResultSet& record, const VTError& failure, const VTQueryDetails& query,
                                 VTError* error) const
{
    // The caller and the record get the same processed error, so the text shown and the marked
    // range belong together.
    const VTError processed = processError(failure, query);
    *error = processed;
    record.setMessages({VTAttributedString::error(processed.localizedDescription())});
}

VTError SQLiteClient::processError(const VTError& error, const VTQueryDetails& query) const
{
    const QString text = error.localizedDescription().trimmed();
    static const QString NoSuchColumn = QStringLiteral("no such column: ");
    static const QString NoSuchTable = QStringLiteral("no such table: ");

    QString name;
    std::optional<VTRange> range;
    if (text.contains(NoSuchColumn))
        name = text.mid(NoSuchColumn.size());
    if (text.contains(NoSuchTable)) {
        name = text.mid(NoSuchTable.size());
    } else if (text.endsWith(QStringLiteral(": syntax error"))) {
        // SQLite writes: near "<token>": syntax error
        QString token = text.startsWith(QStringLiteral("near")) ? text.mid(5) : text;
        // For near "FORM": syntax error, the cut at the colon leaves "FORM" with its quotes, and
        // the loops below strip them to FORM. A token of punctuation alone shrinks to nothing, and
        // then no position is looked for.
        token = token.left(token.indexOf(QLatin1Char(':')));
        qsizetype start = 0;
        qsizetype end = token.size();
        while (start < end && token.at(start).isPunct())
            ++start;
        while (end > start && token.at(end - 1).isPunct())
            --end;
        name = token.mid(start, end - start);
    } else if (text.contains(QStringLiteral("no tables specified"))) {
        range = query.queryRange();
    }

    if (!name.isEmpty()) {
        const QString& statement = query.targetQuery();
        // Two hits are enough to know that the place is ambiguous, so counting stops there.
        int count = 0;
        qsizetype found = VTNotFound;
        SQLMetadataTokenizer tokenizer(statement, tokenizerOptions());
        tokenizer.enumerateTokensWithBlock([&](SQLParserStringType& token, bool& stop) {
            if (token.isComment() || token.isString())
                return;
            const QStringView tokenText = QStringView(statement).mid(token.range().location, token.range().length);
            qsizetype from = 0;
            // One token can hold the name more than once, and a part of a longer word counts as
            // well: for id, the text "id, order_id" has two hits and nothing is marked.
            while (count < 2) {
                const qsizetype at = tokenText.indexOf(name, from, Qt::CaseSensitive);
                if (at < 0)
                    break;
                if (++count == 1)
                    found = token.range().location + at;
                from = at + name.size();
            }
            if (count >= 2)
                stop = true;
        });
        // Moves the place from the statement to the whole editor text: foo in "SELECT * FROM foo"
        // is at 14, so for a statement that starts at 100 the range is 114 with length 3.
        if (count == 1)
            range = VTRange(found + query.queryRange().location, name.size());
    }

    if (!range)
        return error;
    // The mark goes on a new error with the same domain, code, text and user information; the one
    // passed in is not changed.
    VTError marked(error.domain(), error.code(), error.localizedDescription(), error.userInfo());
    marked.setUserInfoValue(QueryErrorRangesKey, QVariantList{QVariant::fromValue(*range)});
    return marked;
}

QString SQLiteClient::executableText(const QString& statement)
{
    if (!statement.contains(NoBreakSpace))
        return statement.trimmed();
    // A no-break space pasted between words separates them like a space; inside quoted
    // text it is data and stays.
    QString text = statement;
    qsizetype i = 0;
    while (i < text.size()) {
        // Only these characters can open a comment or quoted text, so the others skip the call. A
        // minus or slash that opens no comment comes back with the same index and is then handled
        // as an ordinary character.
        const qsizetype skipped = text.at(i) == u'-' || text.at(i) == u'/' || text.at(i) == u'\'' || text.at(i) == u'"'
                || text.at(i) == u'`' || text.at(i) == u'['
            ? SQLiteStatementReader::skipQuotedOrComment(text, i)
            : i;
        if (skipped != i) {
            i = skipped;
            continue;
        }
        if (text.at(i) == NoBreakSpace)
            text[i] = u' ';
        ++i;
    }
    return text.trimmed();
}

QList<VTQueryDetails> SQLiteClient::splitIntoStatements(const VTQueryDetails& piece)
{
    const QString& text = piece.targetQuery();
    const qsizetype n = text.size();

    // Each candidate end is a semicolon in code; SQLite tells whether it ends
    // a statement (it does not inside a trigger body).
    QList<std::pair<qsizetype, qsizetype>> parts;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < n) {
        // Semicolons within quotes and comments are passed over here and never become candidates.
        const qsizetype skipped = SQLiteStatementReader::skipQuotedOrComment(text, i);
        if (skipped != i) {
            i = skipped;
            continue;
        }
        if (text.at(i) == u';') {
            QString candidate = text.mid(start, i + 1 - start);
            // A no-break space reads as a space here, as it does when the statement runs.
            candidate.replace(NoBreakSpace, u' ');
            // In a trigger with the body BEGIN DELETE FROM a; END; the first semicolon is not an
            // end. As start stays put, the next candidate covers the text from CREATE through END;
            // and is accepted.
            if (SQLiteConnection::isCompleteStatement(candidate)) {
                parts.append({start, i + 1});
                start = i + 1;
            }
        }
        ++i;
    }
    // Whatever follows the last accepted semicolon, possibly nothing. It is how a last statement
    // without a semicolon gets in; an empty rest is dropped by the test below.
    parts.append({start, n});

    QList<std::pair<qsizetype, qsizetype>> statements;
    for (const auto& part : parts) {
        if (!holdsNoStatement(QStringView(text).mid(part.first, part.second - part.first)))
            statements.append(part);
    }
    // A single statement is returned as the piece came, with its range, line offset and any white
    // space or comments around it.
    if (statements.size() <= 1)
        return statements.isEmpty() ? QList<VTQueryDetails>() : QList<VTQueryDetails>{piece};

    QList<VTQueryDetails> result;
    result.reserve(statements.size());
    // For "SELECT 1;", a line feed and "SELECT 2;" in a piece that starts at 50 with line offset
    // 5, the second part begins at 9, moves on to 10 and gets the range 60 with length 9. One line
    // feed follows the first statement, so its offset is 4; the second keeps 5.
    for (auto [from, to] : statements) {
        while (from < to && (SQLiteStatementReader::isSQLiteSpace(text.at(from)) || text.at(from) == NoBreakSpace))
            ++from;
        VTQueryDetails details;
        details.setTargetQuery(text.mid(from, to - from));
        details.setQueryRange(VTRange(piece.queryRange().location + from, to - from));
        // The offset counts line feeds through the end of the statement.
        details.setLineNumberOffset(piece.lineNumberOffset() - QStringView(text).mid(to).count(u'\n'));
        result.append(details);
    }
    return result;
}
