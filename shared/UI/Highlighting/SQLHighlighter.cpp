#include "SQLHighlighter.h"

#include "SQLHighligherDelegate.h"
#include "SQLMetadataTokenizer.h"
#include "SQLWordSplitter.h"
#include "VTDispatch.h"
#include "VTHighlightable.h"

#include <QCollator>
#include <QPointer>
#include <QSet>
#include <QStringView>
#include <QTextFormat>

#include <optional>

QList<VTRange> SQLHighlighter::splitString(const QString& text, bool byWhiteSpace, bool andSymbols)
{
    return SQLWordSplitter::splitString(text, byWhiteSpace, andSymbols);
}

QList<VTRange> SQLHighlighter::splitStringByWhiteSpace(const QString& text)
{
    return SQLWordSplitter::splitStringByWhiteSpace(text);
}

QList<VTRange> SQLHighlighter::splitStringByWhiteSpaceAndSymbols(const QString& text)
{
    return SQLWordSplitter::splitStringByWhiteSpaceAndSymbols(text);
}

// ---------------------------------------------------------------------------------
// The highlighter of an SQL editor

SQLHighlighter::SQLHighlighter(QObject* parent)
    : VTSyntaxHighlighter(parent)
{
}

SQLHighlighter::SQLHighlighter(QPlainTextEdit* textView, QObject* parent)
    : VTSyntaxHighlighter(textView, parent)
{
}

SQLHighlighter::SQLHighlighter(QTextDocument* document, QObject* parent)
    : VTSyntaxHighlighter(document, parent)
{
}

QList<VTTokenizerToken> SQLHighlighter::parseString(const QString& text)
{
    QList<VTTokenizerToken> tokens;
    SQLMetadataTokenizer tokenizer(text, m_sqlPreParsingOptions);
    tokenizer.enumerateTokensWithBlock([&tokens](SQLParserStringType& token, bool&) { tokens.append(token); });
    return tokens;
}

void SQLHighlighter::enumerateTokensFromIndex(const QString& window, qsizetype windowLocation, qsizetype from,
                                              const VTTokenizerToken* previous, bool insidePrevious,
                                              const TokenBlock& block)
{
    quint64 openType = SQLParsingStateUnknown;
    qsizetype openStart = from;
    bool hexNumber = false;
    if (previous) {
        const quint64 type = previous->type();
        // Code, numbers and variables end only where something else begins: the token
        // before the restart is still open at its end and may grow over the edit.
        if (insidePrevious || type == SQLParsingStateUnknown || type == SQLParsingStateNumeric
            || type == SQLParsingStateVariable) {
            openType = type;
            openStart = previous->range().location;
            hexNumber = type == SQLParsingStateNumeric && previous->range().length >= 2
                && textInRange(VTRange(openStart + 1, 1)) == QLatin1String("x");
        }
    }
    SQLMetadataTokenizer tokenizer(window, m_sqlPreParsingOptions);
    tokenizer.enumerateTokensFromIndex(
        from - windowLocation, openType, openStart - windowLocation, hexNumber,
        [&block, windowLocation](SQLParserStringType& token, bool& stop) {
            block(VTTokenizerToken(token.type(),
                                   VTRange(token.range().location + windowLocation, token.range().length)),
                  stop);
        });
}

bool SQLHighlighter::canResumeInside(const VTTokenizerToken& token, qsizetype position) const
{
    // Strictly after the character whose reading put the tokenizer into the token's
    // state, and before the token's end.
    const VTRange range = token.range();
    if (position <= range.location || position >= range.end())
        return false;
    switch (token.type()) {
    case SQLParsingStateUnknown:
    case SQLParsingStateSingleLineComment:
        return true;
    case SQLParsingStateSingleQuoteString:
    case SQLParsingStateDoubleQuoteString: {
        // With escapes the state depends on the backslashes before the position.
        if (m_sqlPreParsingOptions.backslashEscapesInStrings())
            return false;
        // N'...': the string state begins with the quote after the letter.
        const QString first = textInRange(VTRange(range.location, 1));
        const bool prefixed = first == QLatin1String("N") || first == QLatin1String("n");
        return position > range.location + (prefixed ? 1 : 0);
    }
    default:
        return false;
    }
}

QString SQLHighlighter::descriptionOfToken(const VTTokenizerToken& token) const
{
    return SQLParserStringType(token.type(), token.range()).description();
}

void SQLHighlighter::highlightParserStringType(const VTTokenizerToken& token, VTHighlightable& target,
                                               const CoderTheme& theme, VTRange visibleRange)
{
    VTRange range = token.range();
    if (!narrowToColouredPart(range, visibleRange))
        return;
    const int foreground = QTextFormat::ForegroundBrush;
    switch (token.type()) {
    case SQLParsingStateUnknown:
    // A bracketed or backquoted name shows as the same words did in code: a table's
    // name between brackets still takes the table colour.
    case SQLParsingStateQuotedIdentifier:
        highlightTextInString(target, range, theme);
        break;
    case SQLParsingStateSingleLineComment:
    case SQLParsingStateMultiLineComment:
        target.addAttribute(foreground, theme.commentColor(), range);
        break;
    case SQLParsingStateSingleQuoteString:
    case SQLParsingStateDoubleQuoteString:
        target.addAttribute(foreground, theme.stringColor(), range);
        break;
    case SQLParsingStateVariable:
        target.addAttribute(foreground, theme.variableColor(), range);
        break;
    case SQLParsingStateNumeric:
        target.addAttribute(foreground, theme.numberColor(), range);
        break;
    default:
        break;
    }
}

void SQLHighlighter::highlightTextInString(VTHighlightable& target, VTRange range, const CoderTheme& theme)
{
    if (range.location == VTNotFound)
        return;
    const qsizetype length = target.length();
    if (range.location > length)
        return;
    if (range.end() > length)
        range.length = length - range.location;
    processByRegex(target.substringWithRange(range), target, range, theme);
}

void SQLHighlighter::processByRegex(const QString& text, VTHighlightable& target, VTRange range,
                                    const CoderTheme& theme)
{
    const int foreground = QTextFormat::ForegroundBrush;
    for (const VTRange& word : splitStringByWhiteSpaceAndSymbols(text)) {
        const QColor color = colorForInput(QStringView(text).sliced(word.location, word.length), theme);
        target.addAttribute(foreground, color, VTRange(range.location + word.location, word.length));
    }
}

QColor SQLHighlighter::colorForInput(QStringView word, const CoderTheme& theme) const
{
    // Plain words take the colour of the highlighter's own theme, whatever theme colours.
    const QColor plain = this->theme() ? this->theme()->plainTextColor() : theme.plainTextColor();
    if (!keywordCache())
        return plain;
    const QList<HighlightKeywordEntry>& entries = *keywordCache();
    // Places into a list the groups were not made for would name other words.
    if (entries.size() != m_keywordCacheIndexed)
        return plain;
    const auto group = m_keywordCacheByLength.constFind(word.size());
    if (group == m_keywordCacheByLength.cend() || group->isEmpty())
        return plain;
    const auto it = std::lower_bound(group->cbegin(), group->cend(), word, [&entries](qint32 place, QStringView w) {
        return QStringView(entries.at(place).identifier()).compare(w, Qt::CaseInsensitive) < 0;
    });
    if (it != group->cend() && QStringView(entries.at(*it).identifier()).compare(word, Qt::CaseInsensitive) == 0)
        return entries.at(*it).color();
    return plain;
}

QList<HighlightKeywordEntry> SQLHighlighter::keywordEntriesForSet(const QStringList& words, const QColor& color)
{
    QList<HighlightKeywordEntry> entries;
    QSet<QString> seen;
    for (const QString& word : words) {
        if (seen.contains(word))
            continue;
        seen.insert(word);
        entries.append(HighlightKeywordEntry(word, color));
    }
    return entries;
}

// The word colours of one updateKeywordCache call.
struct SQLHighlighter::WordColours
{
    QList<HighlightKeywordEntry> sorted;
    // Places in `sorted`: a schema of ten thousand tables colours as many words, and a
    // second copy of each entry would cost ten times the room of its place.
    QHash<qsizetype, QList<qint32>> byLength;

    // Builds them from lists of words, each with its colour. Any thread.
    static WordColours build(const QList<QPair<QStringList, QColor>>& lists)
    {
        WordColours colours;
        for (const auto& [words, color] : lists)
            colours.sorted += keywordEntriesForSet(words, color);

        QCollator collator;
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::stable_sort(colours.sorted.begin(), colours.sorted.end(),
                         [&](const HighlightKeywordEntry& a, const HighlightKeywordEntry& b) {
                             return collator.compare(a.identifier(), b.identifier()) < 0;
                         });

        // The lookup halves each group with a case-insensitive comparison, so each group
        // is put in that order (the locale's order can differ from it, for "_" and digits
        // for instance); words equal under it keep the locale's order, and the first of
        // them gives the colour.
        // Kept as long as the editor: no room left over from growing.
        colours.sorted.squeeze();
        const QList<HighlightKeywordEntry>& sorted = colours.sorted;
        for (qsizetype place = 0; place < sorted.size(); ++place)
            colours.byLength[sorted.at(place).identifier().size()].append(qint32(place));
        for (QList<qint32>& group : colours.byLength) {
            std::stable_sort(group.begin(), group.end(), [&sorted](qint32 a, qint32 b) {
                return sorted.at(a).identifier().compare(sorted.at(b).identifier(), Qt::CaseInsensitive) < 0;
            });
            group.squeeze();
        }
        return colours;
    }
};

void SQLHighlighter::updateKeywordCache(const QStringList& keywords, const QStringList& functions)
{
    const CoderTheme fallback;
    const CoderTheme& colors = theme() ? *theme() : fallback;
    QList<QPair<QStringList, QColor>> lists{{keywords, colors.keywordColor()}, {functions, colors.functionColor()}};
    if (m_sqlDelegate) {
        if (const std::optional<QStringList> schemas = m_sqlDelegate->schemaNames())
            lists.append({*schemas, colors.schemaColor()});
        lists.append({m_sqlDelegate->tableNames(), colors.tableNameColor()});
        lists.append({m_sqlDelegate->columnNames(), colors.columnNameColor()});
    }
    const quint64 generation = ++m_wordColoursGeneration;
    qsizetype words = 0;
    for (const auto& list : std::as_const(lists))
        words += list.first.size();
    if (words <= WordsColouredAtOnce) {
        setWordColours(WordColours::build(lists));
        return;
    }
    QPointer<SQLHighlighter> self(this);
    VTDispatch::global([self, generation, lists] {
        auto colours = std::make_shared<WordColours>(WordColours::build(lists));
        VTDispatch::main([self, generation, colours] {
            if (!self || self->m_wordColoursGeneration != generation)
                return;
            self->setWordColours(std::move(*colours));
            emit self->wordColoursChanged();
        });
    });
}

void SQLHighlighter::setWordColours(WordColours colours)
{
    m_keywordCacheIndexed = colours.sorted.size();
    setKeywordCache(std::move(colours.sorted));
    m_keywordCacheByLength = std::move(colours.byLength);
}

bool SQLHighlighter::needsToExpandParserStringType(const VTTokenizerToken& token, const QString& targetString) const
{
    switch (token.type()) {
    case SQLParsingStateSingleQuoteString:
    case SQLParsingStateDoubleQuoteString: {
        const QChar quote = token.type() == SQLParsingStateSingleQuoteString ? QLatin1Char('\'') : QLatin1Char('"');
        if (!targetString.endsWith(quote))
            return true;
        // A lone quote opens a string and closes nothing.
        return token.range().length == 1 && targetString.startsWith(quote);
    }
    case SQLParsingStateMultiLineComment:
        return targetString.size() < 4 || !targetString.endsWith(QLatin1String("*/"));
    case SQLParsingStateQuotedIdentifier: {
        // "[" is closed by "]", "`" by "`"; a lone opener closes nothing. A piece cut
        // inside the name no longer shows its opener: either closer ends it.
        if (targetString.isEmpty())
            return true;
        const QChar first = targetString.front();
        const bool opener = first == QLatin1Char('[') || first == QLatin1Char('`');
        if (opener && targetString.size() == 1)
            return true;
        if (opener)
            return !targetString.endsWith(first == QLatin1Char('[') ? QLatin1Char(']') : QLatin1Char('`'));
        return !targetString.endsWith(QLatin1Char(']')) && !targetString.endsWith(QLatin1Char('`'));
    }
    case SQLParsingStateSingleLineComment:
        return !(targetString.endsWith(QLatin1Char('\n')) || targetString.endsWith(QLatin1Char('\r')));
    default:
        return false;
    }
}

qsizetype SQLHighlighter::findMatchingBracket(QChar bracket, const QString& text, qsizetype, bool searchDirectionIsRight)
{
    const QChar partner = bracketPartner(bracket);
    if (partner.isNull())
        return VTNotFound;
    return findMatchingBracketInString(text, searchDirectionIsRight, bracket, partner);
}

qsizetype SQLHighlighter::findMatchingBracketInString(const QString& text, bool searchRight, QChar bracketType,
                                                      QChar alternateBracket) const
{
    // Fixed options: a bracket in a comment or a string never counts, whatever the dialect.
    SQLMetadataTokenizer tokenizer(text, SQLMetadataTokenizerOptions());
    return findBracketPartnerInTokens(text, tokenizer.allTokens(), searchRight, bracketType, alternateBracket,
                                      [](const SQLParserStringType& token) {
                                          return token.isComment() || token.isString();
                                      });
}

bool SQLHighlighter::arePositionsInCommentOrString(const QList<qsizetype>& positions, int* resultType,
                                                   qsizetype* firstLocation)
{
    const VTSyntaxTokenList& tokens = syntaxHighlightEntries();
    const qsizetype length = textLength();
    const auto at = [&](qsizetype index) {
        const quint64 type = tokens.type(index);
        if (type < SQLParsingStateSingleLineComment || type > SQLParsingStateDoubleQuoteString)
            return CommentOrStringAt();
        const bool comment = type == SQLParsingStateSingleLineComment || type == SQLParsingStateMultiLineComment;
        return CommentOrStringAt{index, comment ? 1 : 2};
    };
    const auto find = [&](qsizetype position, bool) {
        if (position <= 0 || position > length)
            return CommentOrStringAt();
        const qsizetype index = tokens.firstEndingAtOrAfter(position);
        if (index >= tokens.size() || tokens.location(index) > position)
            return CommentOrStringAt();
        // Just past a closed string or comment the caret is outside it: a ")" typed after
        // "('x'" must type over the closing bracket, not land inside the string. A string
        // or comment still open at that point (no closing quote yet, a line comment
        // without its line end) goes on to hold the caret.
        if (tokens.end(index) == position) {
            const VTTokenizerToken token = tokens.token(index);
            if (!needsToExpandParserStringType(token, textInRange(token.range())))
                return CommentOrStringAt();
        }
        return at(index);
    };
    return everyPositionInCommentOrString(positions, resultType, firstLocation, find);
}

bool SQLHighlighter::shouldAutoCompleteTriggerForPositions(const QList<qsizetype>& positions)
{
    return !arePositionsInCommentOrString(positions, nullptr, nullptr);
}
