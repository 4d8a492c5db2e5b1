#pragma once

#include "DatabaseConnectionDetails.h"

#include <QPointer>
#include <QUrl>

#include <memory>

class SQLiteConnection;
class SQLiteDatabaseConnectionDetailsProtocol;

// The connection details of an SQLite document. They do not say how to reach a server:
// they carry the document's already open connection and the location of its file, and
// make the SQLite parts of the shared library's engine (client, tokenizer options,
// statement splitter, keyword and function lists).
//
// The document makes a new one whenever a view asks, with itself as delegate; views hand
// copies on. Copies share the connection object. Every details object made for one file
// has the same description, so all of them share that file's pooled clients, history
// and completion entries.
class SQLiteDatabaseConnectionDetails : public DatabaseConnectionDetails
{
public:
    SQLiteDatabaseConnectionDetails(const QUrl& url, std::shared_ptr<SQLiteConnection> database);

    [[nodiscard]] std::shared_ptr<DatabaseConnectionDetails> copy() const override;
    // "SQLiteDatabaseConnectionsDetails URL: <url>".
    [[nodiscard]] QString description() const override;

    // The one SQLite completion source of the process (an SQLiteAutocompleteHelper).
    [[nodiscard]] AutocompleteHelper* sharedAutocompleteHelper() const override;
    [[nodiscard]] QIcon iconLarge() const override;
    [[nodiscard]] const VTDatabaseClientClass& databaseClientClass() const override;
    // A new SQLiteClient holding its own copy of these details.
    [[nodiscard]] std::shared_ptr<VTDatabaseClient> createNewClient() const override;
    // SQLite: "#" starts no comment, block comments nest, "@" starts no variable, [name]
    // and `name` are quoted names.
    [[nodiscard]] std::shared_ptr<SQLMetadataTokenizerOptions> createPreParserOptions() const override;
    [[nodiscard]] std::shared_ptr<VTQuerySplitter> createQuerySplitter() const override;
    // An SQLiteResultSetViewControllerHelper with a copy of these details.
    [[nodiscard]] std::shared_ptr<ResultSetViewControllerHelper> createResultSetViewControllerHelper() const override;
    // An SQLiteEditRowHelper; the caller sets its details, table and initial values.
    [[nodiscard]] std::shared_ptr<VTEditRowHelper> createEditRowHelper() const override;
    [[nodiscard]] QStringList sqlKeywords() const override;
    [[nodiscard]] QStringList sqlFunctions() const override;
    [[nodiscard]] QStringList functionsAndKeywords() const override;

    // The document's open connection (it takes the place of the base's database name).
    [[nodiscard]] const std::shared_ptr<SQLiteConnection>& database() const { return m_database; }
    void setDatabase(std::shared_ptr<SQLiteConnection> database) { m_database = std::move(database); }

    // The file the user opened, not the document's working copy.
    [[nodiscard]] const QUrl& databaseURL() const { return m_databaseURL; }
    void setDatabaseURL(const QUrl& url) { m_databaseURL = url; }

    // Not owned: the document, which outlives the details it hands out.
    // Copies can outlive the document (a sheet being deleted, a completion under way): a
    // delegate that is a QObject is watched, and once it is gone there is no delegate.
    [[nodiscard]] SQLiteDatabaseConnectionDetailsProtocol* delegate() const
    {
        return m_delegateIsObject && !m_delegateObject ? nullptr : m_delegate;
    }
    void setDelegate(SQLiteDatabaseConnectionDetailsProtocol* delegate);

    // The lists behind sqlKeywords, sqlFunctions and functionsAndKeywords, read once from
    // the "SQLiteSQLKeywords" and "SQLiteSQLFunctions" resources and sorted
    // case-insensitively. The combined list holds a word found in both lists once, in
    // the keyword list's spelling.
    [[nodiscard]] static const QStringList& keywordSet();
    [[nodiscard]] static const QStringList& functionSet();
    [[nodiscard]] static const QStringList& combinedSet();

    // Builds an ordered set from resource words; asserts with `emptyMessage` when there
    // are none. Exposed so that the empty-resource rule can be tested.
    [[nodiscard]] static QStringList makeOrderedSet(const QVariant& words, const QString& emptyMessage);

private:
    SQLiteDatabaseConnectionDetails(const SQLiteDatabaseConnectionDetails& other) = default;

    QUrl m_databaseURL;
    std::shared_ptr<SQLiteConnection> m_database;
    SQLiteDatabaseConnectionDetailsProtocol* m_delegate = nullptr;
    QPointer<QObject> m_delegateObject;
    bool m_delegateIsObject = false;
};
