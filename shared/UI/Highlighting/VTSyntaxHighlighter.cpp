#include "VTSyntaxHighlighter.h"

#include "HighligherDelegate.h"
#include "MachTimer.h"
#include "VTAssert.h"
#include "VTError.h"
#include "VTException.h"
#include "VTHighlightable.h"
#include "VTHighlightableAttributedString.h"
#include "VTHighlightableLayoutManager.h"
#include "VTLogHelper.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QThread>

#include <algorithm>

namespace {

// Text read past the stretch an edit changed, so that the first try usually finds the
// old tokens again; the stretch doubles while it does not.
constexpr qsizetype DeltaLookahead = 256;

const int Foreground = QTextFormat::ForegroundBrush;
const int Background = QTextFormat::BackgroundBrush;

bool isMainThread()
{
    return !QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Two ranges meet when they overlap or touch, except that nothing meets at position 0.
bool rangesMeet(VTRange a, VTRange b)
{
    const qsizetype smallerEnd = std::min(a.end(), b.end());
    return std::max(a.location, b.location) <= smallerEnd && smallerEnd > 0;
}

QString rangeText(VTRange range)
{
    return QStringLiteral("{%1, %2}").arg(range.location).arg(range.length);
}

// What QTextDocument::toPlainText makes of the characters it keeps for structure.
void plainTextCharacters(QString& text)
{
    for (QChar& c : text) {
        switch (c.unicode()) {
        case 0xfdd0: // beginning of a frame
        case 0xfdd1: // end of a frame
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
            c = QLatin1Char('\n');
            break;
        case QChar::Nbsp:
            c = QLatin1Char(' ');
            break;
        default:
            break;
        }
    }
}

// A coloured copy of a window of the text, addressed in positions of the whole text.
class WindowTarget : public VTHighlightable
{
public:
    WindowTarget(VTMutableAttributedString* string, qsizetype offset) : m_target(string), m_offset(offset) {}

    void beginEditing() override { m_target.beginEditing(); }
    void endEditing() override { m_target.endEditing(); }
    [[nodiscard]] qsizetype length() const override { return m_offset + m_target.length(); }
    void addAttribute(int attribute, const QVariant& value, VTRange range) override
    {
        const VTRange inside = clip(range);
        if (inside.length > 0)
            m_target.addAttribute(attribute, value, inside);
    }
    void removeAttribute(int attribute, VTRange range) override
    {
        const VTRange inside = clip(range);
        if (inside.length > 0)
            m_target.removeAttribute(attribute, inside);
    }
    [[nodiscard]] QString substringWithRange(VTRange range) const override
    {
        return m_target.substringWithRange(clip(range));
    }

private:
    [[nodiscard]] VTRange clip(VTRange range) const
    {
        const qsizetype start = std::clamp(range.location - m_offset, qsizetype(0), m_target.length());
        const qsizetype stop = std::clamp(range.end() - m_offset, start, m_target.length());
        return VTRange(start, stop - start);
    }

    VTHighlightableAttributedString m_target;
    qsizetype m_offset;
};

// The editor on screen, whose characters are read from the highlighter's own copy of
// the text rather than from the document.
class ScreenTarget : public VTHighlightable
{
public:
    ScreenTarget(QAbstractTextDocumentLayout* layout, const VTSyntaxHighlighter& highlighter)
        : m_layout(layout)
        , m_highlighter(highlighter)
    {
    }

    void beginEditing() override { m_layout.beginEditing(); }
    void endEditing() override { m_layout.endEditing(); }
    [[nodiscard]] qsizetype length() const override { return m_highlighter.textLength(); }
    void addAttribute(int attribute, const QVariant& value, VTRange range) override
    {
        m_layout.addAttribute(attribute, value, range);
    }
    void removeAttribute(int attribute, VTRange range) override { m_layout.removeAttribute(attribute, range); }
    [[nodiscard]] QString substringWithRange(VTRange range) const override { return m_highlighter.textInRange(range); }

private:
    VTHighlightableLayoutManager m_layout;
    const VTSyntaxHighlighter& m_highlighter;
};

} // namespace

VTSyntaxHighlighter::VTSyntaxHighlighter(QObject* parent)
    : QObject(parent)
    , m_debugHighlightColor(QColor::fromRgbF(0, 0, 0, 0.1f))
{
}

VTSyntaxHighlighter::VTSyntaxHighlighter(QPlainTextEdit* textView, QObject* parent)
    : VTSyntaxHighlighter(parent)
{
    m_textView = textView;
    bindDocument(textView->document());
}

VTSyntaxHighlighter::VTSyntaxHighlighter(QTextDocument* document, QObject* parent)
    : VTSyntaxHighlighter(parent)
{
    bindDocument(document);
}

VTSyntaxHighlighter::~VTSyntaxHighlighter() = default;

void VTSyntaxHighlighter::bindDocument(QTextDocument* document)
{
    m_document = document;
    // A document reports its changes only once it has a layout.
    document->documentLayout();
    const QString text = document->toPlainText();
    m_text.assign(reinterpret_cast<const char16_t*>(text.utf16()), text.size());
    connect(document, &QTextDocument::contentsChange, this, &VTSyntaxHighlighter::textStorageDidProcessEditing);
    m_enabled = true;
    m_theme = CoderTheme::currentTheme();
    m_entries.clear();
    m_lastStringLength = 0;
}

QString VTSyntaxHighlighter::textInRange(VTRange range) const
{
    QString result(range.length, Qt::Uninitialized);
    m_text.copyTo(range.location, range.length, reinterpret_cast<char16_t*>(result.data()));
    return result;
}

QString VTSyntaxHighlighter::documentText(qsizetype position, qsizetype length) const
{
    if (length <= 0)
        return QString();
    // Read from the fragments: a cursor would lay the line out to place itself.
    QString text = VTHighlightableLayoutManager(m_document->documentLayout())
                       .substringWithRange(VTRange(position, length));
    plainTextCharacters(text);
    return text;
}

// ---------------------------------------------------------------------------------
// Switches and theme

void VTSyntaxHighlighter::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    if (!m_document)
        return;
    if (enabled) {
        // As if the whole text had been typed again; the undo stack stays as it is.
        const qsizetype length = m_text.size();
        editedCharacters(VTRange(0, length), m_lastStringLength);
    } else {
        clearDisplayColors(VTRange(0, m_text.size()));
        m_entries.clearRendered();
    }
}

void VTSyntaxHighlighter::setTheme(const CoderTheme::Pointer& theme)
{
    VT_ASSERT(isMainThread(), "setTheme must be called in the main thread.");
    m_theme = theme;
    if (!m_textView || !theme)
        return;
    if (theme->font())
        m_textView->setFont(*theme->font());
    QPalette palette = m_textView->palette();
    palette.setColor(QPalette::Base, theme->backgroundColor());
    palette.setColor(QPalette::Window, theme->backgroundColor());
    palette.setColor(QPalette::Highlight, theme->selectionColor());
    // Text the highlighter has not coloured (all of it while colouring is off) shows in
    // the plain text colour, selected or not.
    palette.setColor(QPalette::Text, theme->plainTextColor());
    palette.setColor(QPalette::HighlightedText, theme->plainTextColor());
    m_textView->setPalette(palette);
    const QColor background = theme->backgroundColor().toRgb();
    m_insertionPointColor = QColor::fromRgbF(1.0f - background.redF(), 1.0f - background.greenF(),
                                             1.0f - background.blueF(), background.alphaF());
    emit insertionPointColorChanged(m_insertionPointColor);
    m_debugHighlightColor = QColor::fromRgbF(0, 0, 0, 0.1f);
    m_debugDeltaRange = VTRange(VTNotFound, VTNotFound);
    // Scroll bars here have no knob style to follow the background.
}

void VTSyntaxHighlighter::setDebugEnabled(bool enabled)
{
    m_debugEnabled = enabled;
    invalidateAllSyntax();
}

void VTSyntaxHighlighter::invalidateAllSyntax()
{
    m_entries.clear();
    processText(VTRange(0, m_text.size()));
}

void VTSyntaxHighlighter::updateKeywordCache(const QStringList&, const QStringList&) {}

// ---------------------------------------------------------------------------------
// The language's side

QList<VTTokenizerToken> VTSyntaxHighlighter::parseString(const QString&)
{
    VTException::mustOverride(QStringLiteral("parseString:"));
}

void VTSyntaxHighlighter::highlightTextInString(VTHighlightable&, VTRange)
{
    VTException::mustOverride(QStringLiteral("highlightTextInString:inRange:"));
}

qsizetype VTSyntaxHighlighter::findMatchingBracket(QChar, const QString&, qsizetype, bool)
{
    VTException::mustOverride(QStringLiteral("findMatchingBracket:inString:bracketPosition:searchDirectionIsRight:"));
}

bool VTSyntaxHighlighter::shouldAutoCompleteTriggerForPositions(const QList<qsizetype>&)
{
    VTException::mustOverride(QStringLiteral("shouldAutoCompleteTriggerForPositions:"));
}

bool VTSyntaxHighlighter::arePositionsInCommentOrString(const QList<qsizetype>&, int*, qsizetype*)
{
    VTException::mustOverride(QStringLiteral("arePositionsInCommentOrString:resultType:firstLocation:"));
}

void VTSyntaxHighlighter::highlightParserStringType(const VTTokenizerToken&, VTHighlightable&, const CoderTheme&,
                                                    VTRange)
{
    VTException::mustOverride(QStringLiteral("highlightParserStringType:inputString:withTheme:visibleRange:"));
}

bool VTSyntaxHighlighter::needsToExpandParserStringType(const VTTokenizerToken&, const QString&) const
{
    VTException::mustOverride(QStringLiteral("needsToExpandParserStringType:targetString:"));
}

void VTSyntaxHighlighter::enumerateTokensFromIndex(const QString& window, qsizetype windowLocation, qsizetype from,
                                                   const VTTokenizerToken*, bool, const TokenBlock& block)
{
    const QList<VTTokenizerToken> tokens = parseString(window.mid(from - windowLocation));
    bool stop = false;
    for (const VTTokenizerToken& token : tokens) {
        block(VTTokenizerToken(token.type(), VTRange(token.range().location + from, token.range().length)), stop);
        if (stop)
            return;
    }
}

bool VTSyntaxHighlighter::canResumeInside(const VTTokenizerToken&, qsizetype) const
{
    return false;
}

bool VTSyntaxHighlighter::isResumableAfterToken(const VTTokenizerToken&) const
{
    return true;
}

QString VTSyntaxHighlighter::descriptionOfToken(const VTTokenizerToken& token) const
{
    return token.description();
}

bool VTSyntaxHighlighter::narrowToColouredPart(VTRange& range, VTRange visibleRange)
{
    if (range.length <= LongestTokenColouredOnce)
        return true;
    range = range.intersection(visibleRange);
    return range.length != 0;
}

QChar VTSyntaxHighlighter::bracketPartner(QChar bracket)
{
    switch (bracket.unicode()) {
    case u'(': return QLatin1Char(')');
    case u')': return QLatin1Char('(');
    case u'[': return QLatin1Char(']');
    case u']': return QLatin1Char('[');
    case u'{': return QLatin1Char('}');
    case u'}': return QLatin1Char('{');
    default: return QChar();
    }
}

bool VTSyntaxHighlighter::everyPositionInCommentOrString(const QList<qsizetype>& positions, int* resultType,
                                                         qsizetype* firstLocation,
                                                         const CommentOrStringFinder& find) const
{
    if (firstLocation)
        *firstLocation = VTNotFound;
    if (m_entries.isEmpty() || m_text.size() == 0)
        return false;
    QList<qsizetype> sorted = positions;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    for (const qsizetype position : std::as_const(sorted)) {
        const CommentOrStringAt found = find(position, sorted.size() == 1);
        if (found.kind == 0)
            return false;
        if (firstLocation && *firstLocation == VTNotFound)
            *firstLocation = m_entries.location(found.index);
        if (resultType)
            *resultType |= found.kind;
    }
    return true;
}

// ---------------------------------------------------------------------------------
// Edits

void VTSyntaxHighlighter::textStorageDidProcessEditing(int position, int charsRemoved, int charsAdded)
{
    if (!m_document)
        return;
    const qsizetype newLength = m_document->characterCount() - 1;
    const qsizetype oldLength = m_text.size();
    // The document counts its closing paragraph mark in some changes; it is not text.
    const qsizetype added = std::clamp<qsizetype>(charsAdded, 0, std::max<qsizetype>(newLength - position, 0));
    const qsizetype removed = added - (newLength - oldLength);
    const bool consistent = position >= 0 && position <= oldLength && removed >= 0 && position + removed <= oldLength
        && charsRemoved >= 0;
    if (!consistent) {
        const QString text = m_document->toPlainText();
        m_text.assign(reinterpret_cast<const char16_t*>(text.utf16()), text.size());
        editedCharacters(VTRange(0, text.size()), oldLength);
        return;
    }
    const QString inserted = documentText(position, added);
    if (removed == added && inserted == textInRange(VTRange(position, removed)))
        return; // formats changed, characters did not
    m_text.erase(position, removed);
    m_text.insert(position, reinterpret_cast<const char16_t*>(inserted.utf16()), inserted.size());
    editedCharacters(VTRange(position, added), removed);
}

void VTSyntaxHighlighter::editedCharacters(VTRange editedRange, qsizetype charsRemoved)
{
    VT_ASSERT(isMainThread(), "processText must be called from the main thread.");
    if (!m_enabled)
        return;
    const qsizetype length = m_text.size();
    if (length == 0) {
        m_entries.clear();
        return;
    }
    if (editedRange.length == 0 && length == m_lastStringLength)
        return;
    emit textEdited(editedRange);

    if (length > MaximumTokenizedLength) {
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("Disabled syntax highlighting (string length: %ld)"),
                                                 qint64(length));
        if (!m_showingPlainOverLimit) {
            m_showingPlainOverLimit = true;
            clearDisplayColors(VTRange(0, length));
            m_entries.clearRendered();
        }
        if (m_textView && m_theme && m_theme->font())
            m_textView->setFont(*m_theme->font());
        return;
    }

    if (m_showingPlainOverLimit) {
        // The list still describes the text of before the limit was crossed.
        m_showingPlainOverLimit = false;
        m_entries.clear();
    } else if (length - editedRange.length + charsRemoved != m_lastStringLength) {
        // The list does not describe the text before this edit; only a whole run can help.
        m_entries.clear();
    }
    processText(editedRange);
    forgetColoursOfEditedBlocks(editedRange);
}

void VTSyntaxHighlighter::forgetColoursOfEditedBlocks(VTRange editedRange)
{
    // Display formats are kept per line and do not move with the characters: the lines
    // an edit touched are coloured afresh at the next draw.
    if (!m_document || m_entries.isEmpty())
        return;
    const QTextBlock first = m_document->findBlock(int(editedRange.location));
    QTextBlock last = m_document->findBlock(int(editedRange.end()));
    if (!first.isValid())
        return;
    if (!last.isValid())
        last = m_document->lastBlock();
    const qsizetype start = first.position();
    const qsizetype stop = std::min<qsizetype>(last.position() + last.length() - 1, m_text.size());
    const VTRange lines(start, std::max<qsizetype>(stop - start, 0));
    clearDisplayColors(lines);
    for (qsizetype k = m_entries.firstEndingAtOrAfter(lines.location);
         k < m_entries.size() && m_entries.location(k) <= lines.end(); ++k)
        m_entries.setRendered(k, false);
}

void VTSyntaxHighlighter::clearDisplayColors(VTRange range)
{
    if (!m_document)
        return;
    VTHighlightableLayoutManager target(m_document->documentLayout());
    const VTRange inside = range.intersection(VTRange(0, target.length()));
    if (inside.length > 0)
        target.removeAttribute(Foreground, inside);
}

void VTSyntaxHighlighter::tokenizeWholeText()
{
    m_entries.assign(parseString(text()));
    m_debugDeltaRange = VTRange(0, m_text.size());
}

void VTSyntaxHighlighter::processText(VTRange range)
{
    const qsizetype length = m_text.size();
    if (length > MaximumTokenizedLength || length == 0) {
        m_entries.clear();
        return;
    }
    if (!m_entries.isEmpty() && !(range.location == 0 && range.length == length)) {
        VTLogHelper& log = VTLogHelper::sharedInstance();
        const auto timer = MachTimer::startTimer();
        // Lengths only: the text itself never leaves the editor.
        log.setCrashDetails(QVariantMap{{QStringLiteral("targetRange"), rangeText(range)},
                                        {QStringLiteral("newLength"), qint64(length)},
                                        {QStringLiteral("lastLength"), qint64(m_lastStringLength)}},
                            QStringLiteral("ProcessDelta"));
        bool extended = false;
        qsizetype processedLength = 0;
        processDeltaHighlight(range, &extended, &processedLength);
        log.setCrashDetails(QVariant(), QStringLiteral("ProcessDelta"));
        if (!extended)
            log.logErrorMessage(QStringLiteral("SyntaxHighlighter::processDelta"),
                                QStringLiteral("com.veltrano.tabulo.slow.syntaxProcessDelta"),
                                {{QStringLiteral("QueryLength"), qint64(length)},
                                 {QStringLiteral("ProcessLength"), qint64(processedLength)}},
                                timer->elapsedSeconds(), SlowDeltaPassSeconds);
    } else {
        tokenizeWholeText();
    }
    if (m_delegate)
        m_delegate->highlighterFinishedHighlighting(this, range);
    m_lastStringLength = length;
}

qsizetype VTSyntaxHighlighter::findParserWithRange(qsizetype position) const
{
    const qsizetype index = m_entries.firstEndingAtOrAfter(position);
    return index < m_entries.size() && m_entries.location(index) <= position ? index : -1;
}

void VTSyntaxHighlighter::processDeltaHighlight(VTRange editedRange, bool* extendedHighlight,
                                                qsizetype* processedLength)
{
    VT_ASSERT(!m_entries.isEmpty(), "processDelta should not be called with no highlight entries.");
    const qsizetype length = m_text.size();
    const qsizetype r = editedRange.location;
    const qsizetype n = editedRange.length;
    const qsizetype change = length - m_lastStringLength;
    const qsizetype added = std::max<qsizetype>(change, 0);
    const qsizetype removed = std::max<qsizetype>(-change, 0);
    *extendedHighlight = false;

    // The anchor: the token whose length takes up the change.
    qsizetype anchor = -1;
    if (r == 0) {
        anchor = 0;
    } else {
        qsizetype found = findParserWithRange(r);
        if (found < 0 && removed > 0)
            found = m_entries.size() - 1;
        if (found >= 0)
            anchor = (found != 0 && m_entries.location(found) == r) ? found - 1 : found;
        if (anchor < 0) {
            const qsizetype before = findParserWithRange(r - 1);
            if (before >= 0)
                anchor = before + 1 < m_entries.size() ? before + 1 : before;
        }
        if (anchor < 0) {
            // Only the length, never the text, goes into the report.
            VTLogHelper::sharedInstance().logError(
                VTError(QStringLiteral("syntaxoutofrange"), 0, QStringLiteral("syntaxoutofrange")),
                {{QStringLiteral("inputLength"), qint64(length)}});
            anchor = m_entries.size() - 1;
        }
    }

    const VTTokenizerToken anchorBefore = m_entries.token(anchor);
    const qsizetype anchorIndex = anchor;
    const bool anchorKept = updateTextHighlightRanges(anchor, change, editedRange);

    if (r + n >= length) {
        while (!m_entries.isEmpty()) {
            const qsizetype last = m_entries.size() - 1;
            if (m_entries.end(last) < length)
                break;
            // A token that would keep no character goes.
            if (m_entries.location(last) >= length) {
                m_entries.remove(last, 1);
                continue;
            }
            m_entries.setRange(last, VTRange(m_entries.location(last), length - m_entries.location(last)));
            break;
        }
        if (anchor > 0)
            --anchor;
    }

    if (m_entries.isEmpty()) {
        tokenizeWholeText();
        *processedLength = length;
        return;
    }

    // The start token: the first one, going down from the anchor, that ends before the edit.
    qsizetype start = 0;
    for (qsizetype k = std::min(anchor, m_entries.size() - 1); k >= 1; --k) {
        if (m_entries.end(k) <= r) {
            start = k;
            break;
        }
    }

    const qsizetype bound = std::min(r + n + added + removed, length);
    // The piece starts where the token before the start token ends: the edit may have
    // dropped the tokens that stood between them, and the first token may no longer
    // start at 0.
    const qsizetype pieceStart = start > 0 ? m_entries.end(start - 1) : 0;
    VTRange piece(pieceStart, m_entries.end(start) - pieceStart);
    if (m_entries.end(start) < bound) {
        qsizetype last = m_entries.size() - 1;
        for (qsizetype k = start + 1; k < m_entries.size(); ++k) {
            if (m_entries.location(k) >= bound) {
                last = k;
                break;
            }
        }
        piece = VTRange(piece.location, std::max(m_entries.end(last), piece.end()) - piece.location);
    }
    piece.length = std::min(piece.end(), length) - piece.location;
    *processedLength = piece.length;
    m_debugDeltaRange = piece;

    // A run resumed before a character carries the state the whole run had there only
    // when every character up to that one is unchanged: the state before a character
    // was decided looking one character ahead. So runs resume before the edit.
    //
    // Where the tokenizer can resume inside the token the edit began in, the run starts
    // just before the edit, however long that token is.
    const VTRange anchorRange = anchorBefore.range();
    if (anchorKept && anchorIndex < m_entries.size() && r >= 1 && canResumeInside(anchorBefore, r - 1)) {
        const VTTokenizerToken open(anchorBefore.type(), VTRange(anchorRange.location, r - 1 - anchorRange.location));
        processDeltaInRange(piece, anchorIndex + 1, r - 1, open, true, std::min(r + n, length), extendedHighlight,
                            processedLength);
        return;
    }
    // Otherwise at the end of the token before the start token.
    qsizetype first = start;
    while (first > 0 && m_entries.end(first - 1) >= r)
        --first;
    const qsizetype restart = first > 0 ? m_entries.end(first - 1) : 0;
    const std::optional<VTTokenizerToken> previous =
        first > 0 ? std::optional<VTTokenizerToken>(m_entries.token(first - 1)) : std::nullopt;
    processDeltaInRange(piece, first, restart, previous, false, std::min(r + n, length), extendedHighlight,
                        processedLength);
}

bool VTSyntaxHighlighter::updateTextHighlightRanges(qsizetype index, qsizetype textAddedLength, VTRange editedRange)
{
    const VTRange anchor = m_entries.range(index);
    qsizetype newLength = anchor.length + textAddedLength;
    if (newLength < 0)
        newLength = editedRange.location - anchor.location;
    qsizetype boundary;
    qsizetype later;
    if (newLength < 0) {
        boundary = index > 0 ? m_entries.end(index - 1) : 0;
        m_entries.remove(index, 1);
        later = index;
    } else {
        m_entries.setRange(index, VTRange(anchor.location, newLength));
        boundary = anchor.location + newLength;
        if (newLength == 0) {
            m_entries.remove(index, 1);
            later = index;
        } else {
            later = index + 1;
        }
    }
    // Tokens are in text order, so those that fall before the boundary come first.
    qsizetype dropped = 0;
    while (later + dropped < m_entries.size() && m_entries.location(later + dropped) + textAddedLength < boundary)
        ++dropped;
    removeOldHighlightEntries(later, dropped);
    m_entries.shift(later, textAddedLength);
    return later == index + 1;
}

void VTSyntaxHighlighter::removeOldHighlightEntries(qsizetype firstEntryIndex, qsizetype count)
{
    m_entries.remove(firstEntryIndex, std::min(count, m_entries.size() - firstEntryIndex));
}

void VTSyntaxHighlighter::processDeltaInRange(VTRange deltaRange, qsizetype firstEntryIndex, qsizetype restart,
                                              const std::optional<VTTokenizerToken>& previous, bool insidePrevious,
                                              qsizetype editEnd, bool* extendedHighlight, qsizetype* processedLength)
{
    const qsizetype length = m_text.size();
    const qsizetype p = deltaRange.location;
    VT_ASSERT(!(p == 0 && deltaRange.length == 0),
              vtFormat("Invalid delta range. entries: %@", qint64(m_entries.size())));
    VT_ASSERT(deltaRange.length != VTNotFound, "DeltaRange length is invalid.");
    VT_ASSERT(p != VTNotFound, "DeltaRange location is invalid.");
    VT_ASSERT(deltaRange.end() <= length,
              vtFormat("DeltaRange (%@) is out of inputString length (%ld).", rangeText(deltaRange), qint64(length)));
    VT_ASSERT(p <= length, vtFormat("DeltaRange location is invalid (%@).", rangeText(deltaRange)));
    VT_ASSERT(p < length && deltaRange.length > 0,
              vtFormat("DeltaRange (%@) is out of inputString length (%ld). FirstIndex is %ld, there are %ld highlight "
                       "entries.",
                       rangeText(deltaRange), qint64(length), qint64(firstEntryIndex), qint64(m_entries.size())));

    const auto timer = MachTimer::startTimer();
    const std::optional<VTTokenizerToken> oldFirst =
        firstEntryIndex < m_entries.size() ? std::optional<VTTokenizerToken>(m_entries.token(firstEntryIndex))
                                           : std::nullopt;

    // Tokenise from the restart, in the context of the text before it, until a new
    // token after the edit equals an old one there: from that token on the old tokens
    // are those a whole run gives, since a run goes on after a token the same way
    // whenever the token and the characters from it on are the same. The text is read
    // in a window that doubles until that happens.
    const qsizetype windowStart = restart > 0 ? restart - 1 : 0;
    qsizetype windowEnd = std::min(length, std::max(restart, editEnd) + DeltaLookahead);
    QList<VTTokenizerToken> fresh;
    qsizetype sync = -1;       // the first old token kept
    qsizetype replacedEnd = 0; // where the replaced old tokens end
    for (;;) {
        const QString window = textInRange(VTRange(windowStart, windowEnd - windowStart));
        fresh.clear();
        sync = -1;
        std::optional<VTTokenizerToken> cut;
        qsizetype old = firstEntryIndex;
        enumerateTokensFromIndex(
            window, windowStart, restart, previous ? &*previous : nullptr, insidePrevious,
            [&](const VTTokenizerToken& token, bool& stop) {
                const VTRange range = token.range();
                // The last characters of a window are cut off from what follows them.
                if (windowEnd < length && range.end() + 1 >= windowEnd) {
                    cut = token;
                    stop = true;
                    return;
                }
                if (range.location >= editEnd && isResumableAfterToken(token)) {
                    while (old < m_entries.size() && m_entries.location(old) < range.location)
                        ++old;
                    if (old < m_entries.size() && m_entries.location(old) == range.location
                        && m_entries.length(old) == range.length && m_entries.type(old) == token.type()) {
                        sync = old;
                        stop = true;
                        return;
                    }
                }
                fresh.append(token);
            });
        if (!cut) {
            replacedEnd = sync >= 0 ? m_entries.location(sync) : length;
            break;
        }
        // The window ended inside a token. Every character but the last was read with
        // the one after it, so the run's state before the last one is sure: inside the
        // token the window cut, when that token began well before it. When an old token
        // after the edit was inside a token of that type there too, the rest is the old
        // rest: the open token ends where that old token ends.
        const qsizetype last = windowEnd - 1;
        const VTRange open = cut->range();
        if (open.end() == windowEnd && open.location + 2 < windowEnd && last - 1 >= editEnd) {
            const qsizetype k = m_entries.firstEndingAtOrAfter(last + 1);
            if (k >= firstEntryIndex && k < m_entries.size() && m_entries.location(k) < last
                && m_entries.type(k) == cut->type() && canResumeInside(m_entries.token(k), last)) {
                fresh.append(VTTokenizerToken(cut->type(), VTRange(open.location, m_entries.end(k) - open.location)));
                sync = k + 1 < m_entries.size() ? k + 1 : -1;
                replacedEnd = m_entries.end(k);
                break;
            }
        }
        windowEnd = std::min(length, windowEnd + (windowEnd - windowStart));
    }

    // The token before the restart may have grown over it: it is replaced as well.
    qsizetype replaceFrom = firstEntryIndex;
    if (!fresh.isEmpty()) {
        while (replaceFrom > 0 && m_entries.end(replaceFrom - 1) > fresh.first().range().location)
            --replaceFrom;
    }
    const qsizetype replacedCount = (sync >= 0 ? sync : m_entries.size()) - replaceFrom;
    *extendedHighlight = replacedEnd > deltaRange.end();
    if (*extendedHighlight && !fresh.isEmpty()) {
        VTLogHelper& log = VTLogHelper::sharedInstance();
        // Why the piece alone was not enough, in the terms of the language: the token
        // the piece would have ended in, cut at its end, is not terminated, or the piece
        // would have begun with another kind of token.
        const auto cutAtPieceEnd = std::find_if(fresh.cbegin(), fresh.cend(), [&](const VTTokenizerToken& token) {
            return token.range().location < deltaRange.end() && token.range().end() >= deltaRange.end();
        });
        bool unterminated = false;
        if (cutAtPieceEnd != fresh.cend()) {
            const qsizetype from = std::max(cutAtPieceEnd->range().location, deltaRange.location);
            const VTRange cutRange(from, deltaRange.end() - from);
            unterminated = needsToExpandParserStringType(VTTokenizerToken(cutAtPieceEnd->type(), cutRange),
                                                         textInRange(cutRange));
        }
        const auto first = std::find_if(fresh.cbegin(), fresh.cend(), [&](const VTTokenizerToken& token) {
            return token.range().end() > deltaRange.location;
        });
        if (unterminated)
            log.logMessage(QStringLiteral("Extending delta highlight for comment or string."));
        else if (oldFirst && first != fresh.cend() && first->type() != oldFirst->type())
            log.logMessage(QStringLiteral("Needs to extend. Type changed from %@ to %@."), descriptionOfToken(*oldFirst),
                           descriptionOfToken(*first));
    }
    const qsizetype processedStart = fresh.isEmpty() ? restart : std::min(restart, fresh.first().range().location);
    *processedLength = replacedEnd - processedStart;
    m_debugDeltaRange = VTRange(processedStart, replacedEnd - processedStart);

    removeOldHighlightEntries(replaceFrom, replacedCount);
    m_entries.insert(replaceFrom, fresh);

    if (*extendedHighlight)
        VTLogHelper::sharedInstance().logErrorMessage(QStringLiteral("SyntaxHighlighter::HighlightExtras"),
                                                      QStringLiteral("com.veltrano.tabulo.slow.syntaxHighlightExtra"),
                                                      {{QStringLiteral("QueryLength"), qint64(length)}},
                                                      timer->elapsedSeconds(), SlowExtensionSeconds);
}

// ---------------------------------------------------------------------------------
// Colouring

void VTSyntaxHighlighter::highlightRange(VTRange range)
{
    // Off, or over the limit, the token list does not describe the text.
    if (!m_document || !m_enabled || isOverLimit())
        return;
    ScreenTarget target(m_document->documentLayout(), *this);
    highlightRange(range, target, true);
}

void VTSyntaxHighlighter::highlightRange(VTRange range, VTHighlightable& target, bool usingCache)
{
    if (m_entries.isEmpty())
        return;
    qsizetype first = m_entries.firstEndingAtOrAfter(range.location);
    if (first >= m_entries.size() || !rangesMeet(m_entries.range(first), range)) {
        if (range.location == 0 && range.length == 0)
            first = 0;
        else
            return;
    }
    qsizetype last = first + 1;
    while (last < m_entries.size() && rangesMeet(m_entries.range(last), range))
        ++last;
    highlightStringTypes(first, last - first, target, range, usingCache);
}

void VTSyntaxHighlighter::highlightStringTypes(qsizetype first, qsizetype count, VTHighlightable& target,
                                               VTRange targetRange, bool usingCache)
{
    if (!m_theme)
        return;
    if (m_debugEnabled) {
        target.removeAttribute(Background, VTRange(0, target.length()));
        if (m_debugDeltaRange.location != VTNotFound) {
            const VTRange shown = m_debugDeltaRange.intersection(VTRange(0, target.length()));
            if (shown.length > 0)
                target.addAttribute(Background, m_debugHighlightColor, shown);
        }
    }
    QList<qsizetype> chosen;
    for (qsizetype k = first; k < first + count; ++k) {
        if (!usingCache) {
            chosen.append(k);
        } else if (m_entries.length(k) <= LongestTokenColouredOnce) {
            if (!m_entries.isRendered(k)) {
                chosen.append(k);
                m_entries.setRendered(k, true);
            }
        } else {
            chosen.append(k);
        }
    }
    if (chosen.isEmpty())
        return;
    target.beginEditing();
    for (const qsizetype k : std::as_const(chosen)) {
        if (target.length() >= m_entries.end(k))
            highlightParserStringType(m_entries.token(k), target, *m_theme, targetRange);
    }
    target.endEditing();
}

VTMutableAttributedString VTSyntaxHighlighter::highlightedAttributedStringForRange(VTRange range)
{
    const VTRange inside = range.intersection(VTRange(0, m_text.size()));
    if (!m_document || inside.length == 0)
        return VTMutableAttributedString();
    // Only the part of the text the tokens that meet the range cover is copied.
    VTRange window = inside;
    const qsizetype first = m_entries.firstEndingAtOrAfter(inside.location);
    for (qsizetype k = first; k < m_entries.size() && rangesMeet(m_entries.range(k), inside); ++k)
        window = window.unionWith(m_entries.range(k));
    window = window.intersection(VTRange(0, m_text.size()));

    VTMutableAttributedString copy(textInRange(window));
    copy.beginEditing();
    // The text's own formats: the document's font, then each fragment's own.
    QTextCharFormat base;
    base.setFont(m_document->defaultFont());
    const auto addFormat = [&](const QTextCharFormat& format, VTRange range) {
        const VTRange local = VTRange(range.location - window.location, range.length)
                                  .intersection(VTRange(0, copy.length()));
        if (local.length == 0)
            return;
        const QMap<int, QVariant> properties = format.properties();
        for (auto it = properties.cbegin(); it != properties.cend(); ++it)
            copy.addAttribute(it.key(), it.value(), local);
    };
    addFormat(base, window);
    for (QTextBlock block = m_document->findBlock(int(window.location));
         block.isValid() && block.position() < window.end(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.charFormat().propertyCount() > 0)
                addFormat(fragment.charFormat(), VTRange(fragment.position(), fragment.length()));
        }
    }
    copy.endEditing();

    WindowTarget target(&copy, window.location);
    highlightRange(inside, target, false);
    return copy.attributedSubstring(VTRange(inside.location - window.location, inside.length));
}

VTMutableAttributedString VTSyntaxHighlighter::highlightString(const QString& string, const CoderTheme& theme)
{
    VTMutableAttributedString result(string);
    VTHighlightableAttributedString target(&result);
    const QList<VTTokenizerToken> tokens = parseString(string);
    const VTRange whole(0, string.size());
    target.beginEditing();
    for (const VTTokenizerToken& token : tokens)
        highlightParserStringType(token, target, theme, whole);
    target.endEditing();
    return result;
}
