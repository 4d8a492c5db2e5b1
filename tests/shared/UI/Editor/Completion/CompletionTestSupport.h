/*
 * Stands in for a database engine so that completion can run without a connection. A test fills a
 * TestSchema and installs it for one CompletionDetails; the names go into a static cache under the
 * details' description, and sharedAutocompleteHelper() hands out that same cache. CaretText turns
 * a marked string into the text, caret and word range that completion starts from, and two free
 * functions flatten the resulting entries into string lists that are easy to compare.
 */
#pragma once
// A pretend engine for completion: connection details with small keyword and function
// lists, favourites, a quoting rule, and names kept in the base autocomplete cache.

#include "AutocompleteHelper.h"
#include "DatabaseConnectionDetails.h"
#include "VTAutocompleteEntry.h"
#include "VTDatabaseClientClass.h"
#include "VTFavoriteQuery.h"
#include "VTRange.h"

#include <QRegularExpression>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>

// Bare for plain words, else double quotes with inner ones doubled.
class CompletionClientClass : public VTDatabaseClientClass
{
public:
    QString escapeTableNameIfRequired(const QString& identifier) const override
    {
        // An empty name fails this pattern, as does one that starts with a digit, so both come
        // back in quotes.
        static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
        if (plain.match(identifier).hasMatch())
            return identifier;
        // The copy is needed because replace() edits the string in place.
        QString inner = identifier;
        return QLatin1Char('"') + inner.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    }
};

class CompletionDetails : public DatabaseConnectionDetails
{
public:
    std::shared_ptr<DatabaseConnectionDetails> copy() const override { return std::make_shared<CompletionDetails>(*this); }
    QString description() const override { return QStringLiteral("Completion test: ") + database(); }

    AutocompleteHelper* sharedAutocompleteHelper() const override { return &source(); }
    const VTDatabaseClientClass& databaseClientClass() const override
    {
        static const CompletionClientClass clientClass;
        return clientClass;
    }
    QStringList sqlKeywords() const override
    {
        return {QStringLiteral("SELECT"), QStringLiteral("FROM"), QStringLiteral("WHERE"), QStringLiteral("JOIN"),
                QStringLiteral("ON"),     QStringLiteral("AS"),   QStringLiteral("UPDATE"), QStringLiteral("ORDER"),
                QStringLiteral("NATURAL"), QStringLiteral("NOT"), QStringLiteral("NULL"), QStringLiteral("REPLACE"),
                QStringLiteral("SET")};
    }
    QStringList sqlFunctions() const override
    {
        return {QStringLiteral("count"), QStringLiteral("coalesce"), QStringLiteral("nullif"), QStringLiteral("replace"),
                QStringLiteral("max")};
    }
    QStringList functionsAndKeywords() const override
    {
        QStringList all = sqlKeywords() + sqlFunctions();
        // Keywords stand in front of functions before the sort, and a stable sort leaves entries
        // that differ only in case in that order, so REPLACE stays ahead of replace.
        std::stable_sort(all.begin(), all.end(),
                         [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
        return all;
    }
    QList<VTFavoriteQuery> favoriteQueries() const override { return favorites; }

    // One cache serves every CompletionDetails, copies included, and lives until the program ends.
    // Entries are told apart by the description alone, so details with the same database name
    // share one.
    static AutocompleteHelper& source()
    {
        static AutocompleteHelper cache;
        return cache;
    }

    QList<VTFavoriteQuery> favorites;
};

// The names of a connection, as an engine would keep them in the cache.
struct TestSchema
{
    QStringList schemas;
    QVariantMap tablesForSchema;
    QStringList tables;
    QVariantMap columnsForTable;

    void install(const DatabaseConnectionDetails& details) const
    {
        QStringList allColumns;
        for (const QVariant& columns : columnsForTable)
            allColumns += columns.toStringList();
        // A column found in several tables stays once, at its first place: id, total from one
        // table and id, name from the next give id, total, name.
        allColumns.removeDuplicates();
        CompletionDetails::source().setEntry(details.description(),
                                             {{AutocompleteHelper::AllSchemasKey, schemas},
                                              {AutocompleteHelper::AllTablesForSchemaKey, tablesForSchema},
                                              {AutocompleteHelper::AllTablesKey, tables},
                                              {AutocompleteHelper::AllColumnsKey, allColumns},
                                              {AutocompleteHelper::AllColumnsForTableKey, columnsForTable}});
    }
};

// A text with "|" for the caret, and the word around the caret as the editor takes it:
// after the last white space, "(" or "," before the caret, up to the next white space,
// ")", "," or ";".
struct CaretText
{
    QString text;
    qsizetype caret = 0;
    VTRange word;

    // The string must contain a "|"; only the first one is taken out.
    explicit CaretText(const QString& marked)
    {
        caret = marked.indexOf(QLatin1Char('|'));
        text = marked;
        text.remove(caret, 1);
        qsizetype start = caret;
        while (start > 0 && !text.at(start - 1).isSpace() && text.at(start - 1) != QLatin1Char('(')
               && text.at(start - 1) != QLatin1Char(','))
            --start;
        // The end is searched from the start of the word, not from the caret, so letters behind
        // the caret belong to it: "SELECT cu|s FROM t" gives caret 9 and a word at 7 of length 3.
        // A ")" stops only this forward search, so for "(a)|" the word is the a alone and ends
        // before the caret.
        qsizetype end = start;
        while (end < text.size() && !text.at(end).isSpace() && !QStringLiteral("),;").contains(text.at(end)))
            ++end;
        word = VTRange(start, end - start);
    }
};

inline QStringList texts(const QList<VTAutocompleteEntry>& entries)
{
    QStringList result;
    for (const VTAutocompleteEntry& entry : entries)
        result << entry.text();
    return result;
}

// An entry without a parent ends in "/-" and one with an empty parent in "/", which keeps the two
// cases apart.
inline QStringList textsWithParent(const QList<VTAutocompleteEntry>& entries)
{
    QStringList result;
    for (const VTAutocompleteEntry& entry : entries)
        result << entry.text() + QLatin1Char('/') + entry.parent().value_or(QStringLiteral("-"));
    return result;
}
