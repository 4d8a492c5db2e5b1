#pragma once

#include "SQLHighligherDelegate.h"
#include "VTAutocompleteEntry.h"
#include "VTRange.h"
#include "VTTextViewCompletionDelegate.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class AutocompleteHelper;
class DatabaseConnectionDetails;

// The SQL editor's source of completions. From the words around the partial word it
// decides which kinds of names fit there (nothing after AS; schemas and tables after
// FROM, JOIN and UPDATE; no keywords after WHERE, ON or an opening parenthesis; the
// tables of a schema or the columns of a table or alias after a period) and offers the
// names of those kinds that begin with the partial word. Every name comes from the
// connection details: keywords, functions and favourites from the details themselves,
// schemas, tables and columns from the engine's shared autocomplete source, quoting
// from the engine's client class. It keeps nothing between calls but the details, and
// is also the highlighter's source of table and column names. Main thread only.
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

    std::shared_ptr<DatabaseConnectionDetails> m_databaseConnectionDetails;
};
