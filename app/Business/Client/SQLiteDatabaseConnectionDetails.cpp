/*
 * Hands out the SQLite helpers, clients and tokenizer options for one database file, plus the word
 * lists for completion. Helpers and clients that need the details receive their own copy, which
 * shares the open connection and the delegate. The word lists are built on first use and kept for
 * the whole process; the combined list is made from the other two, so asking for it loads both.
 */
#include "SQLiteDatabaseConnectionDetails.h"

#include "SQLMetadataTokenizerOptions.h"
#include "SQLiteAutocompleteHelper.h"
#include "SQLiteClient.h"
#include "SQLiteConnection.h"
#include "SQLiteDatabaseConnectionDetailsProtocol.h"
#include "SQLiteEditRowHelper.h"
#include "SQLiteResultSetViewControllerHelper.h"
#include "VTAssert.h"
#include "VTFormat.h"
#include "VTQuerySplitter.h"
#include "VTResourceLoader.h"

#include <QCollator>
#include <QSet>

#include <algorithm>

namespace {

void sortLocalizedCaseInsensitive(QStringList& words)
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Stable, so words the collator holds equal keep the order they came in.
    std::stable_sort(words.begin(), words.end(),
                     [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
}

// Keeps the first spelling of every word, comparing without regard to case.
QStringList uniqueCaseInsensitive(const QStringList& words)
{
    QStringList unique;
    QSet<QString> seen;
    for (const QString& word : words) {
        // The lower-case form serves only as the lookup key: of "Select" and "SELECT", in that
        // order, "Select" stays as written.
        const QString key = word.toLower();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        unique.append(word);
    }
    return unique;
}

} // namespace

SQLiteDatabaseConnectionDetails::SQLiteDatabaseConnectionDetails(const QUrl& url,
                                                                 std::shared_ptr<SQLiteConnection> database)
    : m_databaseURL(url)
    , m_database(std::move(database))
{
}

std::shared_ptr<DatabaseConnectionDetails> SQLiteDatabaseConnectionDetails::copy() const
{
    // The copy constructor is private, out of reach of make_shared, so the copy is built from URL
    // and connection. The delegate goes through setDelegate, which sets up the watch on it anew;
    // one already destroyed arrives as null.
    auto copied = std::make_shared<SQLiteDatabaseConnectionDetails>(m_databaseURL, m_database);
    copied->setDelegate(delegate());
    return copied;
}

QString SQLiteDatabaseConnectionDetails::description() const
{
    return vtFormat("SQLiteDatabaseConnectionsDetails URL: %@", m_databaseURL.toString());
}

AutocompleteHelper* SQLiteDatabaseConnectionDetails::sharedAutocompleteHelper() const
{
    // Built on the first call and shared by all details objects; callers must not delete it.
    static SQLiteAutocompleteHelper helper;
    return &helper;
}

std::shared_ptr<ResultSetViewControllerHelper> SQLiteDatabaseConnectionDetails::createResultSetViewControllerHelper() const
{
    // The helper gets a copy, so a later setDatabase or setDelegate on this object does not reach
    // it.
    return std::make_shared<SQLiteResultSetViewControllerHelper>(copy());
}

std::shared_ptr<VTEditRowHelper> SQLiteDatabaseConnectionDetails::createEditRowHelper() const
{
    return std::make_shared<SQLiteEditRowHelper>();
}

QIcon SQLiteDatabaseConnectionDetails::iconLarge() const
{
    const QIcon icon = VTResourceLoader::icon(QStringLiteral("AppIcon"));
    return QIcon(icon.pixmap(QSize(256, 256)));
}

const VTDatabaseClientClass& SQLiteDatabaseConnectionDetails::databaseClientClass() const
{
    return SQLiteClient::clientClass();
}

std::shared_ptr<VTDatabaseClient> SQLiteDatabaseConnectionDetails::createNewClient() const
{
    auto client = std::make_shared<SQLiteClient>();
    client->setDatabaseConnectionDetails(copy());
    return client;
}

std::shared_ptr<SQLMetadataTokenizerOptions> SQLiteDatabaseConnectionDetails::createPreParserOptions() const
{
    auto options = std::make_shared<SQLMetadataTokenizerOptions>();
    options->setHashMarksAreComments(false);
    options->setAllowNestedMultilineComments(true);
    options->setIncludeMSSQLVariables(false);
    // SQLite reads [name] and `name` as quoted names, so a ";" or a quote inside one
    // neither ends a statement nor opens a string.
    options->setSquareBracketsQuoteIdentifiers(true);
    options->setBackquotesQuoteIdentifiers(true);
    return options;
}

std::shared_ptr<VTQuerySplitter> SQLiteDatabaseConnectionDetails::createQuerySplitter() const
{
    return std::make_shared<VTQuerySplitter>(createPreParserOptions());
}

QStringList SQLiteDatabaseConnectionDetails::sqlKeywords() const
{
    return keywordSet();
}

QStringList SQLiteDatabaseConnectionDetails::sqlFunctions() const
{
    return functionSet();
}

QStringList SQLiteDatabaseConnectionDetails::functionsAndKeywords() const
{
    return combinedSet();
}

QStringList SQLiteDatabaseConnectionDetails::makeOrderedSet(const QVariant& words, const QString& emptyMessage)
{
    QStringList list = words.toStringList();
    // A null QString equals an empty one, so this drops blank entries too. It runs before the
    // assertion, so a list of nothing but blanks counts as empty.
    list.removeAll(QString());
    VT_ASSERT(!list.isEmpty(), emptyMessage);
    // Must come before the sort: the spelling kept is the first in resource order.
    list = uniqueCaseInsensitive(list);
    sortLocalizedCaseInsensitive(list);
    return list;
}

const QStringList& SQLiteDatabaseConnectionDetails::keywordSet()
{
    static const QStringList set = makeOrderedSet(VTResourceLoader::propertyList(QStringLiteral("SQLiteSQLKeywords")),
                                                  QStringLiteral("SQLite keywords cannot be empty."));
    return set;
}

const QStringList& SQLiteDatabaseConnectionDetails::functionSet()
{
    static const QStringList set = makeOrderedSet(VTResourceLoader::propertyList(QStringLiteral("SQLiteSQLFunctions")),
                                                  QStringLiteral("SQLite functions cannot be empty."));
    return set;
}

const QStringList& SQLiteDatabaseConnectionDetails::combinedSet()
{
    static const QStringList set = [] {
        // Keywords go first because the first spelling wins: "REPLACE" among the keywords beats
        // "replace" among the functions. Joining two sorted lists does not give a sorted one,
        // hence the second sort.
        QStringList words = uniqueCaseInsensitive(keywordSet() + functionSet());
        sortLocalizedCaseInsensitive(words);
        return words;
    }();
    return set;
}

void SQLiteDatabaseConnectionDetails::setDelegate(SQLiteDatabaseConnectionDetailsProtocol* delegate)
{
    m_delegate = delegate;
    // The interface is no QObject itself, so the cast looks at the object's real type and gives
    // null for a plain delegate or none. The delegate must still be alive here.
    m_delegateObject = dynamic_cast<QObject*>(delegate);
    // Kept apart because the QPointer is null both for a delegate that never was a QObject and for
    // one since destroyed. Only in the second case must delegate() return null instead of the raw
    // pointer.
    m_delegateIsObject = !m_delegateObject.isNull();
}
