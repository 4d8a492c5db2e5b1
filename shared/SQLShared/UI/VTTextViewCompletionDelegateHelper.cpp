/*
 * Turns the text around the caret into a list of completion entries. Direct and queued requests
 * both end in completionsForText, which reads the word before the partial word and the periods
 * inside it, then hands over to completionsForSchemaOrTable for a dotted name or to
 * keywordsForPartial for a plain one. Both can draw on names derived from the current table list,
 * which schemaNamesFor rebuilds once that list or the connection details have changed. One
 * recursive mutex is held for a whole completion, so new details wait until a running one has
 * finished.
 */
#include "VTTextViewCompletionDelegateHelper.h"

#include "AutocompleteHelper.h"
#include "DatabaseConnectionDetails.h"
#include "NSStringTrimmingAdditions.h"
#include "VTAssert.h"
#include "VTCharacterSet.h"
#include "VTDatabaseClientClass.h"
#include "VTDispatchQueue.h"
#include "VTFavoriteQuery.h"
#include "VTResourceLoader.h"
#include "VTTextView.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// icons() fills these fields by position, so their order must match the order of the names listed
// there.
struct CompletionIcons
{
    QIcon keyword;
    QIcon function;
    QIcon favorite;
    QIcon schema;
    QIcon table;
    QIcon column;
};

QIcon requiredIcon(const QString& name)
{
    QIcon icon = VTResourceLoader::icon(name);
    VT_ASSERT(!icon.isNull(), name + QStringLiteral(" cannot be nil."));
    return icon;
}

// The first call loads all six images. C++ initialises a local static once even if two threads
// arrive together, which matters because entries are built on the GUI thread and on the helper's
// queue.
const CompletionIcons& icons()
{
    static const CompletionIcons loaded{
        requiredIcon(QStringLiteral("AutoComplete-Keyword")),
        requiredIcon(QStringLiteral("AutoComplete-SystemFunction")),
        requiredIcon(QStringLiteral("AutoComplete-Favorite")),
        requiredIcon(QStringLiteral("AutoComplete-DatabaseSchema")),
        requiredIcon(QStringLiteral("AutoComplete-Table")),
        requiredIcon(QStringLiteral("AutoComplete-TableColumn")),
    };
    return loaded;
}

QString trimmed(const QString& text)
{
    const VTCharacterSet& set = VTCharacterSet::whitespaceAndNewline();
    return TrimmingAdditions::stringByTrimmingTrailingCharactersInSet(
        TrimmingAdditions::stringByTrimmingLeadingCharactersInSet(text, set), set);
}

bool caseInsensitiveLess(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) < 0;
}

// Exact duplicates dropped (first kept), then ordered ignoring case.
QStringList uniqueSortedCaseInsensitive(const QStringList& names)
{
    // A schema's name set usually comes in that order already: it is then taken as it is.
    bool ordered = true;
    // The comparison is strict, so neighbours equal ignoring case end the shortcut. The list a, B,
    // c is returned as it is; for a, A, b the pair compares as 0 and the slower path runs, which
    // keeps both spellings.
    for (qsizetype i = 1; i < names.size() && ordered; ++i)
        ordered = QString::compare(names.at(i - 1), names.at(i), Qt::CaseInsensitive) < 0;
    if (ordered)
        return names;
    QStringList result;
    QSet<QString> seen;
    for (const QString& name : names) {
        if (!seen.contains(name)) {
            seen.insert(name);
            result.append(name);
        }
    }
    std::stable_sort(result.begin(), result.end(), caseInsensitiveLess);
    return result;
}

// An empty partial word fits every name, so right after the period in "s." the whole list is
// offered.
bool beginsWith(const QString& name, const QString& partial)
{
    return partial.isEmpty() || name.startsWith(partial, Qt::CaseInsensitive);
}

QStringList namesBeginningWith(const QStringList& names, const QString& partial)
{
    QStringList result;
    for (const QString& name : names) {
        if (beginsWith(name, partial))
            result.append(name);
    }
    return result;
}

// The combined keyword and function list is sorted ignoring case, so a binary search
// with the same order finds a word in any spelling.
bool sortedListContains(const QStringList& sorted, const QString& word)
{
    // lower_bound gives the first entry not less than the word, which may just be the next one in
    // order, so equality is tested afterwards.
    const auto found = std::lower_bound(sorted.begin(), sorted.end(), word, caseInsensitiveLess);
    return found != sorted.end() && QString::compare(*found, word, Qt::CaseInsensitive) == 0;
}

// The part of the text that both alias searches look at: from 1,000 characters before
// `location`, 2,000 characters long, cut at the end of the text.
VTRange aliasSearchWindow(const QString& text, qsizetype location)
{
    // Location 3000 in a text of 5000 gives the window 2000 to 4000. For location 300 the start is
    // held at 0 and the window still takes 2000 characters, reaching 1700 past the location.
    const qsizetype start = std::clamp<qsizetype>(location - 1000, 0, text.size());
    return VTRange(start, std::min<qsizetype>(2000, text.size() - start));
}

// The table names as the first group of an alias pattern. Names go in escaped: a table
// called "a(b" or "(x+x+)+y" must neither make the pattern invalid nor let it run away.
// A name counts only as a whole word, so that a table "t" does not turn the end of
// SELECT into a table reference ("SELECT o.x FROM orders o").
QString tableNameGroup(const QStringList& names)
{
    QStringList escaped;
    escaped.reserve(names.size());
    for (const QString& name : names)
        escaped.append(QRegularExpression::escape(name));
    // The names a and b give (a|b). With no names the group is (), which matches empty text, so
    // the alias pattern then accepts any word after white space.
    const QString group = QLatin1Char('(') + escaped.join(QLatin1Char('|')) + QLatin1Char(')');
    return names.isEmpty() ? group : QStringLiteral("(?<!\\w)") + group;
}

// Unicode properties let \w in the lookbehind cover letters beyond ASCII, so the t in "ét" is not
// taken for a table t.
constexpr QRegularExpression::PatternOptions aliasPatternOptions =
    QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption;

} // namespace

// The icons are read when a list of completions first asks for them, not when the helper
// is made: every document's window makes one for its Query tab before it shows.
VTTextViewCompletionDelegateHelper::VTTextViewCompletionDelegateHelper() = default;

// Queued work captures this and uses the mutex and the cached names, so it has to end before any
// member is destroyed.
VTTextViewCompletionDelegateHelper::~VTTextViewCompletionDelegateHelper()
{
    finishBackgroundWork();
}

// A later request finds m_queue empty and makes a new queue. Do not call this while holding
// m_mutex: the queued work needs the lock to finish, so both sides would wait for ever.
void VTTextViewCompletionDelegateHelper::finishBackgroundWork()
{
    // The queue runs what it holds before its thread ends.
    m_queue.reset();
}

bool VTTextViewCompletionDelegateHelper::requestCompletionsInBackground(const QString& text, qsizetype caret,
                                                                        VTRange charRange,
                                                                        std::function<void(Completions)> done)
{
    // False means that nothing was queued and done will not be called, so the caller has to ask
    // directly. With 499 tables that is the answer; with 500 the queue takes over.
    if (tableNames().size() < BackgroundFromTableCount)
        return false;
    if (!m_queue)
        m_queue = std::make_unique<VTDispatchQueue>(QStringLiteral("com.veltrano.tabulo.completions"));
    // Text, caret and range are captured by value because the view can change meanwhile; the
    // answer belongs to the text as it was at the request.
    m_queue->async([this, text, caret, charRange, done = std::move(done)] {
        Completions answer;
        // completionsForText writes the range only for a dotted name, so the whole partial word is
        // set beforehand.
        answer.partialRange = charRange;
        answer.entries = completionsForText(text, caret, charRange, &answer.index, &answer.partialRange);
        done(std::move(answer));
    });
    return true;
}

const QIcon& VTTextViewCompletionDelegateHelper::keywordIcon() { return icons().keyword; }
const QIcon& VTTextViewCompletionDelegateHelper::functionIcon() { return icons().function; }
const QIcon& VTTextViewCompletionDelegateHelper::favoriteIcon() { return icons().favorite; }
const QIcon& VTTextViewCompletionDelegateHelper::schemaIcon() { return icons().schema; }
const QIcon& VTTextViewCompletionDelegateHelper::tableIcon() { return icons().table; }
const QIcon& VTTextViewCompletionDelegateHelper::columnIcon() { return icons().column; }

void VTTextViewCompletionDelegateHelper::setDatabaseConnectionDetails(const DatabaseConnectionDetails* details)
{
    const std::lock_guard lock(m_mutex);
    m_databaseConnectionDetails = details ? details->copy() : nullptr;
    // Cached columns and quoted names came from the previous details, and schemaNamesFor compares
    // only the table list, so they are dropped here. The flag is cleared too, because an empty
    // SchemaNames could pass for the result of an empty table list.
    m_schemaNames = SchemaNames();
    m_hasSchemaNames = false;
}

void VTTextViewCompletionDelegateHelper::setDatabaseConnectionDetails(const std::shared_ptr<DatabaseConnectionDetails>& details)
{
    setDatabaseConnectionDetails(details.get());
}

std::optional<QList<VTAutocompleteEntry>>
VTTextViewCompletionDelegateHelper::completionsForPartialWordRange(VTTextView* textView, VTRange charRange,
                                                                   qsizetype* index, VTRange* partialRange)
{
    // Without a view the answer is an empty list, not the absence of one, and partialRange stays
    // as it came.
    if (!textView) {
        if (index)
            *index = 0;
        return QList<VTAutocompleteEntry>();
    }
    return completionsForText(textView->string(), textView->selectedRange().location, charRange, index, partialRange);
}

std::optional<QList<VTAutocompleteEntry>>
VTTextViewCompletionDelegateHelper::completionsForText(const QString& text, qsizetype caret, VTRange charRange,
                                                       qsizetype* index, VTRange* partialRange)
{
    const std::lock_guard lock(m_mutex);
    if (index)
        *index = 0;
    // The range is cut to the text: with 10 characters, (8, 5) becomes (8, 2) and (12, 3) becomes
    // (10, 0).
    const qsizetype wordStart = std::clamp<qsizetype>(charRange.location, 0, text.size());
    const VTRange wordRange(wordStart, std::clamp<qsizetype>(charRange.length, 0, text.size() - wordStart));
    QString partial = text.mid(wordRange.location, wordRange.length);
    const qsizetype location = wordRange.location;

    // The word before the partial word: from the last white space before the character
    // that precedes the partial word up to the partial word.
    QString previousWord;
    if (location > 0 && !text.isEmpty()) {
        // The character just before the partial word is left out of the search, or its space would
        // be found at once. In "SELECT a FROM or" the partial word starts at 14, the last white
        // space among the first 13 characters is at 8, and the piece from 8 to 14 trims to FROM.
        const VTRange found =
            VTCharacterSet::whitespaceAndNewline().rangeOfLastMember(QStringView(text).left(location - 1));
        const qsizetype start = found.isNotFound() ? 0 : found.location;
        previousWord = trimmed(text.mid(start, location - start));
    }
    // This comes before the period test, so a dotted word after AS gets no list either.
    if (previousWord.compare(QLatin1String("as"), Qt::CaseInsensitive) == 0)
        return std::nullopt;

    qint32 types = CompletionAll;
    const qsizetype period = partial.indexOf(QLatin1Char('.'));
    if (period >= 0) {
        // A caret right before the period still belongs to the qualifier. With "s.t" at 10 the
        // period is at 11: caret 11 takes the else branch, caret 12 or 13 completes what follows
        // the period.
        if (caret > location + period) {
            const QStringList parts = partial.split(QLatin1Char('.'));
            if (parts.size() <= 3 && !parts.first().isEmpty())
                return completionsForSchemaOrTable(parts, text, wordRange, VTRange(location + period, 1), partialRange);
        } else {
            // Before the period only the qualifier is being written; it is replaced whole.
            if (partialRange)
                *partialRange = VTRange(location, period);
            partial = partial.left(period);
            types = CompletionSchemas | CompletionTablesAndAliases;
        }
    }
    // Kept for WHERE and ON below. With the caret before a period the value is 0x06, and 0x06 &
    // 0x0E stays 0x06, so columns are not added to schemas and tables.
    const qint32 typesAfterPeriod = types;

    // 0x0E is 0x02, 0x04 and 0x08 together: schemas, tables with aliases, and columns. Keywords,
    // functions and favourites drop out.
    if (location > 0 && text.at(location - 1) == QLatin1Char('('))
        types &= 0x0E;

    const auto previousIs = [&previousWord](const char* word) {
        return previousWord.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    };
    if (previousIs("from") || previousIs("join") || previousIs("update"))
        types = CompletionSchemas | CompletionTablesAndAliases;
    else if (previousIs("where") || previousIs("on"))
        types = typesAfterPeriod & 0x0E;

    QStringList aliases;
    if (types & CompletionTablesAndAliases)
        aliases = tableAliases(text, location, caret);
    return keywordsForPartial(partial, types, aliases);
}

std::optional<QList<VTAutocompleteEntry>>
VTTextViewCompletionDelegateHelper::completionsForSchemaOrTable(const QStringList& parts, const QString& text,
                                                                VTRange charRange, VTRange periodRange,
                                                                VTRange* partialRange)
{
    const std::lock_guard lock(m_mutex);
    if (parts.size() < 2)
        return std::nullopt;
    // For "db.s.ta" the qualifier is s; db plays no part in the lookup.
    QString qualifier = parts.at(parts.size() - 2);
    const QString tail = parts.last();
    if (qualifier.isEmpty())
        return std::nullopt;

    const QString& beginQuotes = DatabaseConnectionDetails::beginQuoteCharacterSet();
    const QString& endQuotes = DatabaseConnectionDetails::endQuoteCharacterSet();
    const bool beginsQuoted = beginQuotes.contains(qualifier.front());
    const bool endsQuoted = endQuotes.contains(qualifier.back());
    // A lone quote is both first and last character; the size test keeps it from being stripped
    // twice.
    if (qualifier.size() >= 2 && beginsQuoted && endsQuoted) {
        qualifier = qualifier.mid(1, qualifier.size() - 2);
    } else if (endsQuoted && !beginsQuoted) {
        // A quoted name with a space in it, of which the partial word holds only the end:
        // the name runs from the opening quote before the partial word up to the closing
        // quote in front of the last period (whatever has been typed after that period).
        qsizetype quote = -1;
        for (qsizetype i = charRange.location - 1; i >= 0; --i) {
            if (beginQuotes.contains(text.at(i))) {
                quote = i;
                break;
            }
        }
        if (quote >= 0) {
            // With [ and ] as quotes, "[order items].id" has the partial word "items].id" from 7
            // to 16 and the tail "id". The closing quote is at 16 - 2 - 2 = 12 and the opening one
            // at 0, so the 11 characters from 1 give "order items".
            const qsizetype closingQuote = charRange.end() - tail.size() - 2;
            qualifier = text.mid(quote + 1, std::max<qsizetype>(0, closingQuote - quote - 1));
        }
    }

    // Only the last part is replaced. For "db.s.ta" at 20 the first period is at 22, so the range
    // starts at 23; the third part moves it on by the length of s plus a period, to 25, with
    // length 2.
    VTRange replaced(periodRange.location + 1, tail.size());
    if (parts.size() == 3)
        replaced.location += parts.at(1).size() + 1;

    // Gives the source's spelling, not the typed one, because the result serves as the lookup key
    // and as the label of the entries.
    const auto firstEqual = [&qualifier](const QStringList& names) -> std::optional<QString> {
        for (const QString& name : names) {
            if (name.compare(qualifier, Qt::CaseInsensitive) == 0)
                return name;
        }
        return std::nullopt;
    };

    // Schemas are tried first, then tables, then aliases, and the first hit wins: a word naming
    // both a schema and a table completes as the schema. The range is narrowed only on a hit.
    if (const auto schemas = schemaNames()) {
        if (const auto schema = firstEqual(*schemas)) {
            if (partialRange)
                *partialRange = replaced;
            return keywordsForSchema(*schema, tail);
        }
    }
    if (const auto table = firstEqual(tableNames())) {
        if (partialRange)
            *partialRange = replaced;
        return keywordsForTable(*table, tail);
    }
    if (const auto table = tableForAlias(qualifier, text, charRange.location)) {
        if (partialRange)
            *partialRange = replaced;
        return keywordsForTable(*table, tail);
    }
    return std::nullopt;
}

std::optional<QString> VTTextViewCompletionDelegateHelper::tableForAlias(const QString& alias, const QString& text,
                                                                         qsizetype location)
{
    const std::lock_guard lock(m_mutex);
    SchemaNames& names = schemaNamesFor(tableNames());
    const QStringList& tables = names.tables;
    // Both strings go in through one arg call, which replaces in a single pass, so a %2 inside a
    // table name is not taken for the alias's place. In "FROM orders o" the alias o matches with
    // orders as group 1. The pattern depends on the alias and is made anew on each call; only the
    // group of names is kept.
    const QRegularExpression pattern(QStringLiteral("%1[`\"'\\]]?\\s+(AS\\s+)?%2")
                                         .arg(tableNameGroupOf(names), QRegularExpression::escape(alias)),
                                     aliasPatternOptions);
    if (!pattern.isValid())
        return std::nullopt;
    const VTRange window = aliasSearchWindow(text, location);
    const QRegularExpressionMatch match =
        pattern.match(QStringView(text).mid(window.location, window.length));
    if (!match.hasMatch())
        return std::nullopt;
    const QString name = match.captured(1);
    // The captured name is spelled as in the text; the loop finds the source's spelling for the
    // column lookup.
    for (const QString& table : tables) {
        if (table.compare(name, Qt::CaseInsensitive) == 0)
            return table;
    }
    return std::nullopt;
}

QStringList VTTextViewCompletionDelegateHelper::tableAliases(const QString& text, qsizetype location, qsizetype caret)
{
    const std::lock_guard lock(m_mutex);
    QStringList aliases;
    SchemaNames& names = schemaNamesFor(tableNames());
    // Made once per table list, since it can hold thousands of names. Group 1 is the table, group
    // 2 the optional AS, group 3 the alias.
    if (!names.aliasPattern) {
        names.aliasPattern = QRegularExpression(
            QStringLiteral("%1[`\"'\\]]?\\s+(AS\\s+)?([a-z0-9]+)").arg(tableNameGroupOf(names)), aliasPatternOptions);
    }
    const QRegularExpression& pattern = *names.aliasPattern;
    if (!pattern.isValid())
        return aliases;
    const QStringList keywords = m_databaseConnectionDetails ? m_databaseConnectionDetails->functionsAndKeywords()
                                                             : QStringList();
    const VTRange window = aliasSearchWindow(text, location);
    // The match runs on a slice, so its positions count from the window's start and
    // window.location is added before the caret test. In "FROM orders o" with the caret at 13,
    // group 3 ends at 13 and o is skipped.
    auto matches = pattern.globalMatch(QStringView(text).mid(window.location, window.length));
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        // The word being typed is no alias yet.
        if (window.location + match.capturedEnd(3) == caret)
            continue;
        const QString alias = trimmed(match.captured(3));
        // In "FROM orders WHERE" the word WHERE stands where an alias would and is dropped here.
        // An alias found twice is added twice; keywordsForPartial removes the repeat.
        if (!keywords.isEmpty() && sortedListContains(keywords, alias))
            continue;
        aliases.append(alias);
    }
    return aliases;
}

QList<VTAutocompleteEntry> VTTextViewCompletionDelegateHelper::keywordsForSchema(const QString& schema,
                                                                                 const QString& partial)
{
    const std::lock_guard lock(m_mutex);
    AutocompleteHelper* names = source();
    const QStringList tables =
        names ? names->tablesForDatabaseConnectionDetails(*m_databaseConnectionDetails, schema).value_or(QStringList())
              : QStringList();
    return ownedEntries(tables, partial, tableIcon(), schema);
}

QList<VTAutocompleteEntry> VTTextViewCompletionDelegateHelper::keywordsForTable(const QString& table,
                                                                                const QString& partial)
{
    const std::lock_guard lock(m_mutex);
    AutocompleteHelper* names = source();
    const QStringList columns =
        names ? names->columnsForDatabaseConnectionDetails(*m_databaseConnectionDetails, table).value_or(QStringList())
              : QStringList();
    return ownedEntries(columns, partial, columnIcon(), table);
}

QList<VTAutocompleteEntry> VTTextViewCompletionDelegateHelper::ownedEntries(const QStringList& names,
                                                                            const QString& partial, const QIcon& icon,
                                                                            const QString& owner) const
{
    QList<VTAutocompleteEntry> entries;
    // Filtering comes first, so only the names that fit are sorted and quoted.
    for (const QString& name : uniqueSortedCaseInsensitive(namesBeginningWith(names, partial)))
        entries.append(VTAutocompleteEntry(name, escaped(name), icon, owner));
    return entries;
}

QList<VTAutocompleteEntry> VTTextViewCompletionDelegateHelper::keywordsForPartial(const QString& partial,
                                                                                  qint32 completionTypes,
                                                                                  const QStringList& tableAliases)
{
    const std::lock_guard lock(m_mutex);
    QList<VTAutocompleteEntry> entries;
    const DatabaseConnectionDetails* details = m_databaseConnectionDetails.get();

    // Keywords and functions are sorted separately, so the functions follow as a block. They carry
    // no second text, while schemas, tables and columns carry their quoted form and favourites
    // their SQL.
    if ((completionTypes & CompletionKeywordsAndFunctions) && details) {
        for (const QString& keyword : uniqueSortedCaseInsensitive(namesBeginningWith(details->sqlKeywords(), partial)))
            entries.append(VTAutocompleteEntry(keyword, std::nullopt, keywordIcon(), QStringLiteral("keyword")));
        for (const QString& function : uniqueSortedCaseInsensitive(namesBeginningWith(details->sqlFunctions(), partial)))
            entries.append(VTAutocompleteEntry(function, std::nullopt, functionIcon(), QStringLiteral("function")));
    }
    if ((completionTypes & CompletionFavorites) && details) {
        for (const VTFavoriteQuery& favorite : details->favoriteQueries()) {
            if (beginsWith(favorite.favoriteName(), partial))
                entries.append(VTAutocompleteEntry(favorite.favoriteName(), favorite.favoriteQuerySQL(), favoriteIcon(),
                                                   QStringLiteral("favorite")));
        }
    }
    if (completionTypes & CompletionSchemas) {
        const QStringList schemas = schemaNames().value_or(QStringList());
        for (const QString& schema : uniqueSortedCaseInsensitive(namesBeginningWith(schemas, partial)))
            entries.append(VTAutocompleteEntry(schema, escaped(schema), schemaIcon(), QStringLiteral("schema")));
    }
    if (completionTypes & (CompletionTablesAndAliases | CompletionColumns)) {
        SchemaNames& names = schemaNamesFor(tableNames());
        if (completionTypes & CompletionTablesAndAliases) {
            // The tables, then the aliases that are not a table's name or an earlier alias,
            // each after the names equal to it ignoring case: the order a stable sort of
            // all of them would give.
            QStringList tables = namesBeginningWith(names.sortedTables, partial);
            QSet<QString> seen;
            for (const QString& alias : namesBeginningWith(tableAliases, partial)) {
                // The set is built when the first matching alias turns up, so a key without one
                // does not pay for it. It compares exactly: beside a table Orders the alias orders
                // is kept, and upper_bound puts it right after Orders.
                if (seen.isEmpty())
                    seen = QSet<QString>(tables.cbegin(), tables.cend());
                if (seen.contains(alias))
                    continue;
                seen.insert(alias);
                tables.insert(std::upper_bound(tables.cbegin(), tables.cend(), alias, caseInsensitiveLess), alias);
            }
            for (const QString& table : std::as_const(tables))
                entries.append(VTAutocompleteEntry(table, escapedName(names, table), tableIcon(), QStringLiteral("table")));
        }
        if ((completionTypes & CompletionColumns) && source()) {
            // A column of the same name in thousands of tables is quoted once.
            const QIcon& icon = columnIcon();
            QString lastColumn;
            QString lastEscaped;
            // tables and columns run in parallel by index; the second bound stops the loop if the
            // source answered for fewer tables.
            for (qsizetype i = 0; i < names.tables.size() && i < names.columns.size(); ++i) {
                for (const QString& column : names.columns.at(i)) {
                    if (!beginsWith(column, partial))
                        continue;
                    // The null test serves the first pass, when lastColumn is still empty and an
                    // empty column name would look already quoted.
                    if (column != lastColumn || lastEscaped.isNull()) {
                        lastColumn = column;
                        lastEscaped = escapedName(names, column);
                    }
                    entries.append(VTAutocompleteEntry(column, lastEscaped, icon, names.tables.at(i)));
                }
            }
        }
    }
    return entries;
}

VTTextViewCompletionDelegateHelper::SchemaNames& VTTextViewCompletionDelegateHelper::schemaNamesFor(const QStringList& tables)
{
    // An equal data pointer means the same shared list, so no names are compared. The cached copy
    // keeps that data alive, so its address cannot be reused for another list. The returned
    // reference is to the member itself, whose contents the next rebuild replaces, so callers hold
    // m_mutex while they use it.
    if (m_hasSchemaNames && tables.size() == m_schemaNames.tables.size()
        && tables.constData() == m_schemaNames.tables.constData())
        return m_schemaNames;
    SchemaNames names;
    names.tables = tables;
    names.sortedTables = uniqueSortedCaseInsensitive(tables);
    if (AutocompleteHelper* source = this->source())
        names.columns = source->columnsForTables(*m_databaseConnectionDetails, tables);
    m_schemaNames = std::move(names);
    m_hasSchemaNames = true;
    return m_schemaNames;
}

const QString& VTTextViewCompletionDelegateHelper::tableNameGroupOf(SchemaNames& names)
{
    if (!names.tableNameGroup)
        names.tableNameGroup = tableNameGroup(names.tables);
    return *names.tableNameGroup;
}

// The method can be const because the cache it fills comes in as an argument. Quoted forms live in
// their SchemaNames, so new details, which may bring another client class, discard them.
QString VTTextViewCompletionDelegateHelper::escapedName(SchemaNames& names, const QString& name) const
{
    const auto found = names.escaped.constFind(name);
    if (found != names.escaped.cend())
        return *found;
    return *names.escaped.insert(name, escaped(name));
}

QString VTTextViewCompletionDelegateHelper::escaped(const QString& name) const
{
    return m_databaseConnectionDetails ? m_databaseConnectionDetails->databaseClientClass().escapeTableNameIfRequired(name)
                                       : name;
}

// A result other than null implies that the details are set, which is why methods that test it
// dereference m_databaseConnectionDetails without a check of its own.
AutocompleteHelper* VTTextViewCompletionDelegateHelper::source() const
{
    return m_databaseConnectionDetails ? m_databaseConnectionDetails->sharedAutocompleteHelper() : nullptr;
}

// Copies of a QStringList share their data, and schemaNamesFor relies on that to recognise the
// list. Sorting or filtering here would make a new list on each call and rebuild the cache at
// every key.
QStringList VTTextViewCompletionDelegateHelper::tableNames()
{
    AutocompleteHelper* names = source();
    return names ? names->tablesForDatabaseConnectionDetails(*m_databaseConnectionDetails).value_or(QStringList())
                 : QStringList();
}

QStringList VTTextViewCompletionDelegateHelper::columnNames()
{
    AutocompleteHelper* names = source();
    return names ? names->columnsForDatabaseConnectionDetails(*m_databaseConnectionDetails).value_or(QStringList())
                 : QStringList();
}

// The optional is passed on as it is: without a value completionsForSchemaOrTable goes straight to
// the tables, and keywordsForPartial takes it as an empty list.
std::optional<QStringList> VTTextViewCompletionDelegateHelper::schemaNames()
{
    AutocompleteHelper* names = source();
    return names ? names->schemasForDatabaseConnectionDetails(*m_databaseConnectionDetails) : std::nullopt;
}

std::optional<QStringList> VTTextViewCompletionDelegateHelper::userFunctions()
{
    AutocompleteHelper* names = source();
    return names ? names->userFunctionsForDatabaseConnectionDetails(*m_databaseConnectionDetails) : std::nullopt;
}
