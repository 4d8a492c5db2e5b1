/*
 * Splits a SELECT statement into its fields and tables, each with a name and an alias. The
 * tokenizer feeds parse(), which drops comments, keeps strings whole and cuts the rest into single
 * words and symbols for processToken(). That method moves from SELECT to the fields, then the
 * tables, then the end, marking where an item starts and storing it when a separator comes.
 * Bracket depths hold back separators inside an item. Each stored range is tokenized a second time
 * to divide it at AS.
 */
#include "VTSelectParser.h"

#include "SQLWordSplitter.h"
#include "SQLMetadataTokenizer.h"

namespace {

bool is(const QString& element, QLatin1StringView keyword)
{
    return element.compare(keyword, Qt::CaseInsensitive) == 0;
}

bool endsTableList(const QString& element)
{
    // Elements arrive one word at a time, so GROUP and ORDER are recognised without their BY.
    return is(element, QLatin1StringView("WHERE")) || is(element, QLatin1StringView("GROUP"))
        || is(element, QLatin1StringView("HAVING")) || is(element, QLatin1StringView("ORDER"))
        || is(element, QLatin1StringView("LIMIT")) || is(element, QLatin1StringView("SAMPLE_SIZE"));
}

bool isJoinQualifier(const QString& word)
{
    return is(word, QLatin1StringView("LEFT")) || is(word, QLatin1StringView("RIGHT"))
        || is(word, QLatin1StringView("INNER")) || is(word, QLatin1StringView("OUTER"))
        || is(word, QLatin1StringView("NATURAL"));
}

// A closing bracket without its opening one must not wrap the depth around, which
// would hold every later comma and keyword as if it were inside brackets.
void decrease(quint64& depth)
{
    if (depth > 0)
        --depth;
}

} // namespace

// Only the address of the options is kept, so they must outlive the parser.
VTSelectParser::VTSelectParser(const QString& selectString, const SQLMetadataTokenizerOptions& preParserOptions)
    : m_selectString(selectString)
    , m_sqlParserOptions(&preParserOptions)
{
}

bool VTSelectParser::parse()
{
    // End of the last token that is not a comment. It closes the final item, so a comment after
    // that item stays out of its range.
    qsizetype lastEnd = 0;
    SQLMetadataTokenizer tokenizer(m_selectString, *m_sqlParserOptions);
    tokenizer.enumerateTokensWithBlock([&](SQLParserStringType& token, bool& stop) {
        if (isCancelled()) {
            stop = true;
            return;
        }
        if (token.isComment())
            return;
        const VTRange range = token.range();
        lastEnd = range.end();
        const QString text = m_selectString.sliced(range.location, range.length);
        if (token.isString()) {
            // A quoted name or text is one element whatever it holds.
            processToken(text, range.location);
            return;
        }
        if (!parseElements(text, range.location))
            stop = true;
    });

    // No separator follows the last item when the text simply ends, so it is stored here. In
    // "SELECT a" the field starts at 7, `lastEnd` is 8 and the range is (7,1).
    if (!isCancelled()) {
        if (m_state == StateFields && m_fieldStart != VTNotFound)
            addFieldToken(VTRange(m_fieldStart, lastEnd - m_fieldStart));
        else if (m_state == StateTables && m_tableStart != VTNotFound)
            addTableToken(VTRange(m_tableStart, lastEnd - m_tableStart));
    }

    // The typed lists are rebuilt from `m_tokens`, which keeps fields and tables together in the
    // order they were found. After a cancel they hold the items completed until then.
    m_columns.clear();
    m_tables.clear();
    for (const std::shared_ptr<VTSelectToken>& token : std::as_const(m_tokens)) {
        if (token->tokenType() == VTSelectToken::TypeField) {
            if (const auto* field = dynamic_cast<const VTSelectTokenField*>(token.get()))
                m_columns.append(*field);
        } else if (token->tokenType() == VTSelectToken::TypeTable) {
            if (const auto* table = dynamic_cast<const VTSelectTokenTable*>(token.get()))
                m_tables.append(*table);
        }
    }
    return true;
}

bool VTSelectParser::parseElements(const QString& tokenText, qsizetype queryOffset)
{
    bool answer = true;
    // The loop goes on after a false answer, so the last element decides. Once the state is
    // StateDone, each later element answers false too, and parse() stops.
    for (const VTRange& range : SQLWordSplitter::splitStringByWhiteSpaceAndSymbols(tokenText)) {
        if (isCancelled())
            break;
        const QString element = tokenText.sliced(range.location, range.length);
        // The depth must change before the element is processed: the ")" that brings it back to 0
        // is then no longer held back, and neither is a comma after it.
        updateDepths(element);
        // `range` counts from the start of the token, while the stored starts count from the start
        // of the statement: a word at 3 in a token at 10 lies at 13.
        answer = processToken(element, queryOffset + range.location);
    }
    return answer;
}

void VTSelectParser::updateDepths(const QString& element)
{
    if (element.size() != 1)
        return;
    switch (element.at(0).unicode()) {
    case u'(': ++m_roundDepth; break;
    case u')': decrease(m_roundDepth); break;
    case u'[': ++m_squareDepth; break;
    case u']': decrease(m_squareDepth); break;
    case u'{': ++m_curlyDepth; break;
    case u'}': decrease(m_curlyDepth); break;
    default: break;
    }
}

bool VTSelectParser::isExemptByBrackets() const
{
    // Only elements inside an open field or table are held back: the bracket that
    // starts a field, such as "(a + b) AS s", must still open it.
    const bool open = (m_state == StateFields && m_fieldStart != VTNotFound)
        || (m_state == StateTables && m_tableStart != VTNotFound);
    return open && (m_roundDepth > 0 || m_squareDepth > 0 || m_curlyDepth > 0);
}

bool VTSelectParser::processToken(const QString& element, qsizetype calculatedOffset)
{
    // In "SELECT f(a, b), c" the comma at 10 has depth 1 and is passed over. The one at 14 has
    // depth 0 and closes the field (7,7), "f(a, b)".
    if (isExemptByBrackets())
        return true;

    const bool isComma = element == QLatin1String(",");
    switch (m_state) {
    case StateBeforeSelect:
        if (!is(element, QLatin1StringView("SELECT")))
            return false;
        m_state = StateFields;
        return true;
    case StateFields: {
        const bool isFrom = is(element, QLatin1StringView("FROM"));
        // The first element after SELECT or a comma opens a field. If it is FROM itself, the start
        // is dropped again below and no field is stored.
        if (m_fieldStart == VTNotFound) {
            m_fieldStart = calculatedOffset;
        } else if (isComma || isFrom) {
            // The range ends where the separator begins and may include white space: in "SELECT a,
            // b FROM t" the second field is (10,2), "b ". Only the stored text is trimmed.
            addFieldToken(VTRange(m_fieldStart, calculatedOffset - m_fieldStart));
            m_fieldStart = VTNotFound;
        }
        if (isFrom) {
            m_state = StateTables;
            m_fieldStart = VTNotFound;
        }
        return true;
    }
    case StateTables:
        if (m_tableStart == VTNotFound)
            m_tableStart = calculatedOffset;
        // JOIN separates tables as a comma does. The range before it may still end in a word such
        // as LEFT or INNER, which parseRawField() leaves out of the name.
        if (isComma || is(element, QLatin1StringView("JOIN"))) {
            addTableToken(VTRange(m_tableStart, calculatedOffset - m_tableStart));
            m_tableStart = VTNotFound;
        } else if (endsTableList(element)) {
            addTableToken(VTRange(m_tableStart, calculatedOffset - m_tableStart));
            m_tableStart = VTNotFound;
            // False ends the enumeration in parse(), and since the state is no longer StateTables,
            // the check after it stores no further table.
            m_state = StateDone;
            return false;
        }
        return true;
    case StateDone:
        return false;
    }
    return true;
}

bool VTSelectParser::isValidRange(VTRange range) const
{
    // The length is compared with what remains after `location`, because adding the two could
    // overflow. The earlier tests ensure that the difference is not negative.
    return range.location >= 0 && range.length >= 0 && range.location <= m_selectString.size()
        && range.length <= m_selectString.size() - range.location;
}

bool VTSelectParser::readNamedToken(VTRange range, QString* text, QString* name, QString* alias)
{
    // On false the three results are left untouched, and the callers store nothing.
    if (!isValidRange(range))
        return false;
    *text = m_selectString.sliced(range.location, range.length);
    QStringList before;
    QStringList after;
    parseRawField(*text, before, after);
    *name = before.join(QLatin1Char(' '));
    *alias = after.join(QLatin1Char(' '));
    return true;
}

void VTSelectParser::addFieldToken(VTRange range)
{
    QString text, name, alias;
    if (!readNamedToken(range, &text, &name, &alias))
        return;
    auto field = std::make_shared<VTSelectTokenField>();
    field->setToken(text.trimmed());
    field->setTokenRange(range);
    field->setColumnName(name);
    field->setColumnAlias(alias);
    m_tokens.append(std::move(field));
}

void VTSelectParser::addTableToken(VTRange range)
{
    QString text, name, alias;
    if (!readNamedToken(range, &text, &name, &alias))
        return;
    auto table = std::make_shared<VTSelectTokenTable>();
    table->setToken(text.trimmed());
    table->setTokenRange(range);
    table->setTableName(name);
    table->setTableAlias(alias);
    m_tokens.append(std::move(table));
}

bool VTSelectParser::parseRawField(const QString& rawField, QStringList& beforeAsEntries,
                                   QStringList& afterAsEntries)
{
    // The words before AS go to the first list and those after it to the second, so "a.b AS c"
    // gives "a.b" and "c". Without AS the second list stays empty.
    const QString text = rawField.trimmed();
    bool afterAs = false;
    SQLMetadataTokenizer tokenizer(text, *m_sqlParserOptions);
    tokenizer.enumerateTokensWithBlock([&](SQLParserStringType& token, bool& stop) {
        if (isCancelled()) {
            stop = true;
            return;
        }
        if (token.isComment())
            return;
        const QString tokenText = text.sliced(token.range().location, token.range().length);
        // A token that the tokenizer has given a type is one entry whatever spaces it holds, and
        // it is the last one read.
        if (token.type() != SQLParsingStateUnknown) {
            (afterAs ? afterAsEntries : beforeAsEntries).append(tokenText);
            stop = true;
            return;
        }
        // Cut at white space only, unlike in parseElements(), so that a qualified name such as
        // "a.b" stays one entry and is not joined again with spaces around the dot.
        for (const VTRange& range : SQLWordSplitter::splitStringByWhiteSpace(tokenText)) {
            const QString word = tokenText.sliced(range.location, range.length);
            if (isJoinQualifier(word))
                continue;
            if (is(word, QLatin1StringView("AS"))) {
                afterAs = true;
                continue;
            }
            (afterAs ? afterAsEntries : beforeAsEntries).append(word);
        }
    });
    return true;
}
