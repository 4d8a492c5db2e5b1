#pragma once

#include "SQLHighligherDelegate.h"
#include "VTAutocompleteEntry.h"
#include "VTRange.h"
#include "VTTextViewCompletionDelegate.h"

#include <QHash>
#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <memory>
#include <mutex>
#include <optional>

class AutocompleteHelper;
class DatabaseConnectionDetails;
class VTDispatchQueue;

// The SQL editor's source of completions. From the words around the partial word it
// decides which kinds of names fit there (nothing after AS; schemas and tables after
// FROM, JOIN and UPDATE; no keywords after WHERE, ON or an opening parenthesis; the
// tables of a schema or the columns of a table or alias after a period) and offers the
// names of those kinds that begin with the partial word. Every name comes from the
// connection details: keywords, functions and favourites from the details themselves,
// schemas, tables and columns from the engine's shared autocomplete source, quoting
// from the engine's client class. Between calls it keeps the details and what it derived
// from the source's last list of table names (see SchemaNames), and it is also the
// highlighter's source of table and column names. Called on the main thread; for a
// schema of many tables it gathers the entries on a queue of its own (see
// requestCompletionsInBackground), and its derived names are guarded for that.
class VTTextViewCompletionDelegateHelper : public VTTextViewCompletionDelegate, public SQLHighligherDelegate
{
public:
    // Which kinds of names are gathered.
    enum CompletionType : qint32 {
        CompletionKeywordsAndFunctions = 0x01,
        CompletionSchemas = 0x02,
        CompletionTablesAndAliases = 0x04,
        CompletionColumns = 0x08,
        CompletionFavorites = 0x10,
        CompletionAll = 0xFFFF,
    };

    VTTextViewCompletionDelegateHelper();
    ~VTTextViewCompletionDelegateHelper() override;

    // The entries for the partial word `charRange` of the view's text; the view's caret
    // decides how a dotted name is read. `index` is set to the entry to preselect (0).
    // `partialRange` arrives holding the range a completion replaces (the partial word)
    // and is narrowed to the part after the period for a dotted name, or to the part
    // before it when the caret stands before the period. No list at all when the word
    // before is AS, or when a qualifier before a period names nothing known.
    [[nodiscard]] std::optional<QList<VTAutocompleteEntry>>
    completionsForPartialWordRange(VTTextView* textView, VTRange charRange, qsizetype* index,
                                   VTRange* partialRange) override;
    // From this many tables on, gathering the entries takes more than a few milliseconds
    // and happens on the helper's queue; below it the view asks on the GUI thread.
    static constexpr qsizetype BackgroundFromTableCount = 500;
    // Gathers on the helper's queue, from the view's text and caret, when the source names
    // at least BackgroundFromTableCount tables; `done` runs on that queue.
    bool requestCompletionsInBackground(const QString& text, qsizetype caret, VTRange charRange,
                                        std::function<void(Completions)> done) override;
    // Waits for a gathering under way. The owner calls it before the source of the names
    // (the document) goes away; destroying the helper waits too.
    void finishBackgroundWork();

    // The same on a text and a caret position.
    [[nodiscard]] std::optional<QList<VTAutocompleteEntry>> completionsForText(const QString& text, qsizetype caret,
                                                                               VTRange charRange, qsizetype* index,
                                                                               VTRange* partialRange);

    // Completion of P1.P2 or P1.P2.P3 (`parts`): the tables of a schema or the columns of
    // a table or alias named by the second-to-last part, continuing the last part.
    // `periodRange` is the first period inside the partial word.
    [[nodiscard]] std::optional<QList<VTAutocompleteEntry>>
    completionsForSchemaOrTable(const QStringList& parts, const QString& text, VTRange charRange, VTRange periodRange,
                                VTRange* partialRange);

    // The tables of `schema` that begin with `partial`, labelled with the schema's name.
    [[nodiscard]] QList<VTAutocompleteEntry> keywordsForSchema(const QString& schema, const QString& partial);
    // The columns of `table` that begin with `partial`, labelled with the table's name.
    [[nodiscard]] QList<VTAutocompleteEntry> keywordsForTable(const QString& table, const QString& partial);
    // The entries of the kinds in `completionTypes` that begin with `partial`, kind by
    // kind: keywords, functions, favourites, schemas, tables with `tableAliases`, columns
    // (a column once for every table that has it).
    [[nodiscard]] QList<VTAutocompleteEntry> keywordsForPartial(const QString& partial, qint32 completionTypes,
                                                                const QStringList& tableAliases);

    // The words that stand for a table near `location`: the word after a table name (and
    // an optional AS) within 1,000 characters either side, unless it is a keyword or a
    // function or ends at `caret`.
    [[nodiscard]] QStringList tableAliases(const QString& text, qsizetype location, qsizetype caret);

    // The names of the connection, as the engine's autocomplete source holds them; empty
    // (or none) without details or when the source knows nothing of the connection.
    [[nodiscard]] QStringList tableNames() override;
    [[nodiscard]] QStringList columnNames() override;
    [[nodiscard]] std::optional<QStringList> schemaNames() override;
    [[nodiscard]] std::optional<QStringList> userFunctions() override;

    // A copy of the details is kept.
    [[nodiscard]] const std::shared_ptr<DatabaseConnectionDetails>& databaseConnectionDetails() const
    {
        return m_databaseConnectionDetails;
    }
    void setDatabaseConnectionDetails(const DatabaseConnectionDetails* details);
    void setDatabaseConnectionDetails(const std::shared_ptr<DatabaseConnectionDetails>& details);

    // The image of each kind, looked up once among the resources.
    [[nodiscard]] static const QIcon& keywordIcon();
    [[nodiscard]] static const QIcon& functionIcon();
    [[nodiscard]] static const QIcon& favoriteIcon();
    [[nodiscard]] static const QIcon& schemaIcon();
    [[nodiscard]] static const QIcon& tableIcon();
    [[nodiscard]] static const QIcon& columnIcon();

private:
    // The engine's autocomplete source; none without details.
    [[nodiscard]] AutocompleteHelper* source() const;
    [[nodiscard]] QString escaped(const QString& name) const;
    // Entries for the names that begin with `partial`, without duplicates, sorted,
    // labelled with `owner`.
    [[nodiscard]] QList<VTAutocompleteEntry> ownedEntries(const QStringList& names, const QString& partial,
                                                          const QIcon& icon, const QString& owner) const;
    // The table whose name precedes `alias` (and an optional AS) near `location`.
    [[nodiscard]] std::optional<QString> tableForAlias(const QString& alias, const QString& text, qsizetype location);

    // What completion derives from the names of one schema, kept while the source answers
    // with the same list of table names (one schema load gives one list, shared by every
    // answer): a key costs a pass over the names instead of asking for the columns of
    // every table again and sorting tens of thousands of names.
    struct SchemaNames
    {
        // The table names the rest was derived from; the cache holds while the source
        // answers with this very list (its data, not an equal copy).
        QStringList tables;
        // The same names without exact duplicates, ordered ignoring case.
        QStringList sortedTables;
        // The columns of each table of `tables`, as the source answers them.
        QList<QStringList> columns;
        // Names quoted for the engine, as they were first asked for.
        QHash<QString, QString> escaped;
        // The table names as a group of a pattern, and the pattern that finds aliases,
        // made when first needed.
        std::optional<QString> tableNameGroup;
        std::optional<QRegularExpression> aliasPattern;
    };
    // The derived names for `tables`, made again when the source answered with another list.
    [[nodiscard]] SchemaNames& schemaNamesFor(const QStringList& tables);
    [[nodiscard]] static const QString& tableNameGroupOf(SchemaNames& names);
    // `name` quoted for the engine, kept with the schema's names.
    [[nodiscard]] QString escapedName(SchemaNames& names, const QString& name) const;

    // Guards the details and the derived names between the GUI thread and the queue;
    // recursive because the public entry points call one another.
    mutable std::recursive_mutex m_mutex;
    std::shared_ptr<DatabaseConnectionDetails> m_databaseConnectionDetails;
    SchemaNames m_schemaNames;
    bool m_hasSchemaNames = false;
    // Made at the first gathering in the background.
    std::unique_ptr<VTDispatchQueue> m_queue;
};
