/*
 * Drives the SQL editor: it sends key presses through typing rules, command bindings and plain
 * insertion, keeps a completion list in step with the text, and paints statement, marks and
 * underlines around Qt's own drawing. A key passes keyDown, processKeyDown, processKeyEvent and,
 * if still unhandled, interpretKeyEvent. The chosen completion is previewed as real document text,
 * so many entry points cancel completion, which takes the preview out again, before they act on
 * positions. Edits the view makes itself raise m_isUpdatingAutoComplete, so that the scrolling
 * they cause leaves the list open.
 */
#include "VTTextView.h"

#include "CoderTheme.h"
#include "MachTimer.h"
#include "NSAlertBlocks.h"
#include "NSColorHex.h"
#include "VTAssert.h"
#include "VTDispatch.h"
#include "VTError.h"
#include "VTGoToLineWindowController.h"
#include "VTLineNumberRuler.h"
#include "VTLogHelper.h"
#include "VTMutableAttributedString.h"
#include "VTQueryFormatter.h"
#include "VTRTFWriter.h"
#include "VTSelectTextRangeWindowController.h"
#include "VTSyntaxHighlighter.h"
#include "NSStringTrimmingAdditions.h"
#include "VTAutocompleteEntry.h"
#include "VTCharacterSet.h"
#include "VTTextStorage.h"
#include "VTTextViewCompletionDelegate.h"
#include "VTTextViewCompletionsWindow.h"
#include "VTTextViewCompletionsWindowTableView.h"
#include "VTTextViewLayoutManager.h"
#include "VTTextViewPreferencesDelegate.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextLayout>
#include <QTimer>
#include <QUrl>

namespace {

const QChar LineFeed = QLatin1Char('\n');
// How long a matched bracket or quote stays marked.
constexpr int FindIndicatorMilliseconds = 500;
// The statement painting and the unfocused selection are the theme's selection colour
// made this transparent.
constexpr float CurrentStatementAlpha = 0.3f;
constexpr float NoFocusSelectionAlpha = 0.5f;

QString rangeText(VTRange range)
{
    return QStringLiteral("{%1, %2}").arg(range.location).arg(range.length);
}

QString pointerText(const void* pointer)
{
    return QStringLiteral("0x%1").arg(quintptr(pointer), 0, 16);
}

bool isOpeningBracket(QChar c)
{
    return c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{');
}

bool isClosingBracket(QChar c)
{
    return c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}');
}

// Whether a key press types text, as Qt's own editors decide it (Ctrl and Ctrl+Shift
// combinations are commands; AltGr, which arrives as Ctrl+Alt, types).
bool isAcceptableInput(const QKeyEvent* event)
{
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    const QChar c = text.at(0);
    if (c.category() == QChar::Other_Format)
        return true;
    // The keypad flag is dropped so that Ctrl with a keypad key still compares equal to plain Ctrl
    // and counts as a command.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::ControlModifier || modifiers == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    if (c.isPrint() || c.category() == QChar::Other_PrivateUse)
        return true;
    // A character beyond the first 65536 arrives as two UTF-16 units, and isPrint() rejects the
    // first half on its own, so the two are tested as a pair.
    if (c.isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate())
        return true;
    return c == QLatin1Char('\t');
}

QFont themeFont(const QFont& fallback)
{
    const CoderTheme::Pointer theme = CoderTheme::currentTheme();
    return theme && theme->font() ? *theme->font() : fallback;
}

} // namespace

const QRegularExpression& VTTextView::leadingWhitespaceRegex()
{
    // Compiled once, on first use. The pattern also matches where there is no blank at all, so
    // captured(1) is then simply empty and callers need no test for a failed match.
    static const QRegularExpression regex = [] {
        QRegularExpression pattern(QStringLiteral("(\\s*)"), QRegularExpression::CaseInsensitiveOption
                                                                 | QRegularExpression::DotMatchesEverythingOption
                                                                 | QRegularExpression::UseUnicodePropertiesOption);
        VT_ASSERT(pattern.isValid(), pattern.errorString());
        return pattern;
    }();
    return regex;
}

VTTextView::VTTextView(QWidget* parent)
    : QPlainTextEdit(parent)
{
    (void)leadingWhitespaceRegex(); // a pattern that does not compile stops here
    // The storage installs its layout manager in its own constructor, so it has to be complete
    // before setDocument(): QPlainTextEdit refuses a document without a plain-text layout.
    // paintEvent() later uses the manager's pointer without a check, hence the assertion.
    m_textStorage = new VTTextStorage(this);
    setDocument(m_textStorage);
    m_customLayoutManager = qobject_cast<VTTextViewLayoutManager*>(m_textStorage->documentLayout());
    VT_ASSERT(m_customLayoutManager, "The text storage lost its layout manager.");
    if (const CoderTheme::Pointer theme = CoderTheme::currentTheme()) {
        QColor color = theme->selectionColor();
        color.setAlphaF(NoFocusSelectionAlpha);
        m_customLayoutManager->setNoFocusSelectionColor(color);
        applyNoFocusSelectionColor();
    }
    initializeLineNumbers();
    initializeContextMenu();
    m_queryFormatter = new VTQueryFormatter(this);

    m_findIndicatorTimer = new QTimer(this);
    m_findIndicatorTimer->setSingleShot(true);
    m_findIndicatorTimer->setInterval(FindIndicatorMilliseconds);
    connect(m_findIndicatorTimer, &QTimer::timeout, this, &VTTextView::clearFindIndicator);

    m_completionTimer = new QTimer(this);
    m_completionTimer->setSingleShot(true);
    connect(m_completionTimer, &QTimer::timeout, this, &VTTextView::completeFromTimer);

    // Scrolling closes the completion list.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &VTTextView::boundsChanged);
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &VTTextView::boundsChanged);
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { m_applicationIsTerminating = true; });
}

VTTextView::~VTTextView()
{
    // Completion ends first, because closing the list refreshes the marks in the document and
    // needs both view and document whole. The text itself is left alone, since it is about to go.
    stopCompletionTimer();
    cancelCompletionWithoutDoingAnyReplacements();
    disableLineNumbers();
    // The highlighter follows the document's edits: it goes before the document does.
    delete m_syntaxHighlighter.data();
}

// ---------------------------------------------------------------------------------
// Highlighter and delegates

void VTTextView::setSyntaxHighlighter(VTSyntaxHighlighter* highlighter)
{
    // Takes ownership of the new highlighter and deletes the previous one. The member already
    // points at the new one when the old is deleted, so a call arriving during the deletion does
    // not meet a half-destroyed object. Passing the present highlighter again does nothing, which
    // keeps it from being deleted while in use; null just removes it.
    if (m_syntaxHighlighter == highlighter)
        return;
    VTSyntaxHighlighter* old = m_syntaxHighlighter;
    m_syntaxHighlighter = highlighter;
    // The old one would go on following the edits of this document.
    delete old;
    if (!highlighter)
        return;
    VT_ASSERT(highlighter->textDocument() == document(), "The highlighter must be bound to this view.");
    highlighter->setParent(this);
    connect(highlighter, &VTSyntaxHighlighter::textEdited, this,
            [this](VTRange editedRange) { m_lastEditedRange = editedRange; });
    connect(highlighter, &VTSyntaxHighlighter::wordColoursChanged, this, &VTTextView::highlight);
    // A theme applied through the highlighter also colours the unfocused selection.
    connect(highlighter, &VTSyntaxHighlighter::insertionPointColorChanged, this, [this] {
        if (m_syntaxHighlighter && m_syntaxHighlighter->theme()) {
            QColor color = m_syntaxHighlighter->theme()->selectionColor();
            color.setAlphaF(NoFocusSelectionAlpha);
            m_customLayoutManager->setNoFocusSelectionColor(color);
            applyNoFocusSelectionColor();
        }
        viewport()->update();
    });
}

void VTTextView::cleanup()
{
    // The delegate is detached beforehand, so the highlighter has no outside object to call while
    // it is being deleted.
    if (m_syntaxHighlighter)
        m_syntaxHighlighter->setDelegate(nullptr);
    setSyntaxHighlighter(nullptr);
}

bool VTTextView::autoIndentEnabled() const
{
    // Without a preferences delegate the switch counts as off; closingPairsEnabled() follows the
    // same rule.
    return m_preferencesDelegate && m_preferencesDelegate->shouldAutoIndent();
}

bool VTTextView::closingPairsEnabled() const
{
    return m_preferencesDelegate && m_preferencesDelegate->shouldInsertClosingBracketsAndQuotes();
}

// ---------------------------------------------------------------------------------
// Text

QString VTTextView::string() const
{
    return m_textStorage->string();
}

qsizetype VTTextView::textLength() const
{
    return m_textStorage->length();
}

VTRange VTTextView::selectedRange() const
{
    // The location is the lower end whichever way the user selected, so the side the caret is on
    // is lost. Code that needs the caret itself asks textCursor().position().
    const QTextCursor cursor = textCursor();
    return VTRange(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart());
}

void VTTextView::setSelectedRange(VTRange range)
{
    const VTRange current = selectedRange();
    if (range.location != current.location && range.length != current.length)
        addToDebugHistory({{QStringLiteral("action"), QStringLiteral("setSelectionRange")},
                           {QStringLiteral("selectionRange"), rangeText(range)}});
    // The two ends are clamped separately, so a range reaching past the text is cut to it: in a
    // text of 5 characters, {3, 9} selects 3 to 5. The anchor goes to the start and the caret to
    // the end.
    const int length = int(textLength());
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::clamp(int(range.location), 0, length));
    cursor.setPosition(std::clamp(int(range.end()), 0, length), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

QChar VTTextView::nextCharacter() const
{
    // At the end of the text characterAt() gives a null character, which equals no bracket or
    // quote. lastCharacter() gets the same answer at position 0, so the typing rules can compare
    // without a bounds check.
    return m_textStorage->characterAt(textCursor().position());
}

QChar VTTextView::lastCharacter() const
{
    return m_textStorage->characterAt(textCursor().position() - 1);
}

bool VTTextView::shouldChangeTextInRange(VTRange, const QString&) const
{
    // The read-only state is the whole test; range and replacement are not looked at. Qt's flag
    // stops the user's typing but not edits made through a QTextCursor, so code that edits that
    // way has to ask first.
    return !isReadOnly();
}

bool VTTextView::replaceCharactersInRange(VTRange range, const QString& replacement)
{
    // Edits through a cursor of its own, so the view's selection moves only as Qt adjusts it, and
    // callers set the selection they want afterwards. The edit block makes removal and insertion
    // one undo step. False means the view is read-only and nothing changed. The range must lie
    // inside the text, because QTextCursor ignores a position outside it.
    if (!shouldChangeTextInRange(range, replacement))
        return false;
    QTextCursor cursor(document());
    cursor.setPosition(int(range.location));
    cursor.setPosition(int(range.end()), QTextCursor::KeepAnchor);
    cursor.beginEditBlock();
    cursor.insertText(replacement);
    cursor.endEditBlock();
    return true;
}

void VTTextView::addTemporaryUnderline(VTRange range, int style)
{
    // The underline lives in the layout manager and is drawn by paintEvent(); the text does not
    // change, so the repaint is asked for here.
    m_customLayoutManager->addTemporaryUnderline(range, style);
    viewport()->update();
}

void VTTextView::removeTemporaryUnderline(VTRange range)
{
    m_customLayoutManager->removeTemporaryUnderline(range);
    viewport()->update();
}

// ---------------------------------------------------------------------------------
// Line numbers

void VTTextView::initializeLineNumbers()
{
    // It follows the scrolling and the edits itself; the view keeps room for it.
    m_lineNumberView = new VTLineNumberRuler(this, this);
    m_lineNumberView->setBackgroundColor(QColor::fromRgbF(0.9375f, 0.9375f, 0.9375f, 1.0f));
    // The margin has to fit the highest number, so going from 99 to 100 paragraphs can move the
    // text to the right.
    connect(this, &QPlainTextEdit::blockCountChanged, this, &VTTextView::updateLineNumberMargin);
    enableLineNumbers();
}

void VTTextView::enableLineNumbers()
{
    m_lineNumbersShown = true;
    updateLineNumberMargin();
    m_lineNumberView->show();
}

void VTTextView::disableLineNumbers()
{
    // The flag goes down before the margin is worked out, because updateLineNumberMargin() takes
    // the width 0 from it.
    m_lineNumbersShown = false;
    if (m_lineNumberView)
        m_lineNumberView->hide();
    updateLineNumberMargin();
}

void VTTextView::applyEditorSwitches(bool showLineNumbers, bool enableSyntaxHighlighting)
{
    if (showLineNumbers)
        enableLineNumbers();
    else
        disableLineNumbers();
    if (m_syntaxHighlighter)
        m_syntaxHighlighter->setEnabled(enableSyntaxHighlighting);
}

bool VTTextView::areLineNumbersShown() const
{
    return m_lineNumbersShown;
}

void VTTextView::updateLineNumberMargin()
{
    if (!m_lineNumberView)
        return;
    // Reserves a strip as the viewport's left margin and lays the ruler exactly over it, inside
    // the frame. Hidden numbers give the thickness 0, so the text moves back to the edge. The
    // return above covers events that arrive while there is no ruler.
    const int thickness = m_lineNumbersShown ? m_lineNumberView->requiredThickness() : 0;
    setViewportMargins(thickness, 0, 0, 0);
    const QRect contents = contentsRect();
    m_lineNumberView->setGeometry(QRect(contents.left(), contents.top(), thickness, contents.height()));
}

void VTTextView::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    updateLineNumberMargin();
}

// ---------------------------------------------------------------------------------
// Drawing

void VTTextView::applyNoFocusSelectionColor()
{
    // setPalette() sends a PaletteChange, which changeEvent() turns into another call of this
    // method; m_applyingPalette cuts that loop short. Because it runs on palette changes from
    // elsewhere too, the colour comes back after something has replaced the palette.
    const QColor color = m_customLayoutManager ? m_customLayoutManager->noFocusSelectionColor() : QColor();
    if (m_applyingPalette || !color.isValid())
        return;
    QPalette palette = this->palette();
    if (palette.color(QPalette::Inactive, QPalette::Highlight) == color)
        return;
    // An editor without the focus paints its selection in the inactive colour group.
    m_applyingPalette = true;
    palette.setColor(QPalette::Inactive, QPalette::Highlight, color);
    setPalette(palette);
    m_applyingPalette = false;
}

void VTTextView::changeEvent(QEvent* event)
{
    QPlainTextEdit::changeEvent(event);
    // The base class has already dealt with the event, so the colour and the margin are worked out
    // from the new palette and font.
    switch (event->type()) {
    case QEvent::PaletteChange:
        applyNoFocusSelectionColor();
        break;
    case QEvent::ActivationChange:
        if (!isActiveWindow())
            cancelCompletionAndRemovePartialText();
        break;
    case QEvent::FontChange:
        updateLineNumberMargin();
        break;
    default:
        break;
    }
}

VTRange VTTextView::characterRangeForRect(const QRect& rect) const
{
    // Walks down from the first visible paragraph and joins the laid-out lines that touch rect, so
    // a paragraph wrapped over many lines adds just those in view. The topmost line sets start,
    // and end grows from line to line. The last line's break is left out, and {VTNotFound, 0} says
    // that nothing was hit.
    qsizetype start = VTNotFound;
    qsizetype end = 0;
    QPointF offset = contentOffset();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF blockRect = blockBoundingRect(block).translated(offset);
        if (blockRect.top() > rect.bottom())
            break;
        // The offset advances before the tests that skip a paragraph; otherwise the paragraphs
        // after a skipped one would be placed too high.
        offset.ry() += blockRect.height();
        if (!block.isVisible() || blockRect.bottom() < rect.top())
            continue;
        const QTextLayout* layout = block.layout();
        for (int k = 0; k < layout->lineCount(); ++k) {
            const QTextLine line = layout->lineAt(k);
            const qreal top = blockRect.top() + line.y();
            if (top > rect.bottom() || top + line.height() < rect.top())
                continue;
            const qsizetype lineStart = block.position() + line.textStart();
            if (start == VTNotFound)
                start = lineStart;
            end = std::max(end, lineStart + line.textLength());
        }
        // Without laid-out lines there is nothing to measure, so the whole paragraph counts, less
        // its break.
        if (layout->lineCount() == 0) {
            if (start == VTNotFound)
                start = block.position();
            end = std::max<qsizetype>(end, block.position() + block.length() - 1);
        }
    }
    if (start == VTNotFound)
        return VTRange(VTNotFound, 0);
    return VTRange(start, std::max<qsizetype>(end - start, 0));
}

VTRange VTTextView::getViewableRange() const
{
    VT_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread(),
              "Must be run in main thread.");
    // Unlike characterRangeForRect() this gives {0, 0} when nothing is in view, so callers can
    // calculate with the result without testing for VTNotFound.
    const VTRange range = characterRangeForRect(viewport()->rect());
    return range.location == VTNotFound ? VTRange(0, 0) : range;
}

QList<QRectF> VTTextView::rectsForCharacterRange(VTRange range, const QRect& rect) const
{
    QList<QRectF> rects;
    if (range.location == VTNotFound || range.length <= 0)
        return rects;
    // Builds one rectangle for each visual line the range touches, in viewport coordinates.
    // Starting at the first visible paragraph and stopping below rect keeps the work to what is on
    // screen, however long the range is.
    const qreal rightEdge = viewport()->width();
    QPointF offset = contentOffset();
    for (QTextBlock block = firstVisibleBlock(); block.isValid(); block = block.next()) {
        const QRectF blockRect = blockBoundingRect(block).translated(offset);
        if (blockRect.top() > rect.bottom())
            break;
        offset.ry() += blockRect.height();
        const qsizetype blockStart = block.position();
        // blockEnd is the position of the line break itself. A range that starts on the break
        // still touches this paragraph, hence the test with > rather than >= below.
        const qsizetype blockEnd = blockStart + block.length() - 1;
        if (!block.isVisible() || blockRect.bottom() < rect.top() || range.end() <= blockStart
            || range.location > blockEnd)
            continue;
        const QTextLayout* layout = block.layout();
        for (int k = 0; k < layout->lineCount(); ++k) {
            const QTextLine line = layout->lineAt(k);
            const qsizetype lineStart = blockStart + line.textStart();
            const qsizetype lineEnd = lineStart + line.textLength();
            // The last line of a block also holds its line break.
            const qsizetype lineLimit = k == layout->lineCount() - 1 ? blockEnd + 1 : lineEnd;
            const qsizetype from = std::max(range.location, lineStart);
            const qsizetype to = std::min(range.end(), lineLimit);
            if (to <= from)
                continue;
            const qreal x1 = blockRect.left() + line.cursorToX(int(from - blockStart));
            // A line the range runs beyond is filled to the right edge. In "ab\ncd" the range {1,
            // 3} takes in the first break, so the first line is filled from after "a" to the edge,
            // while the second ends after "c".
            const qreal x2 = range.end() > lineEnd ? rightEdge : blockRect.left() + line.cursorToX(int(to - blockStart));
            const QRectF lineRect(x1, blockRect.top() + line.y(), std::max<qreal>(x2 - x1, 0), line.height());
            if (lineRect.width() > 0 && lineRect.intersects(QRectF(rect)))
                rects.append(lineRect);
        }
    }
    return rects;
}

bool VTTextView::shouldPaintCurrentStatement() const
{
    // A real selection replaces the statement painting, except while the completion list is open.
    // The length limit bounds the work, because the statement is looked up again at each paint.
    if (!textCursor().hasSelection() || isAutocompleteWindowVisible())
        return textLength() <= LongestTextWithStatementPainting;
    return false;
}

VTRange VTTextView::currentStatementPaintRange() const
{
    const VTRange query = queryRange();
    if (query.location == VTNotFound || query.length == 0)
        return VTRange(VTNotFound, 0);
    const qsizetype length = textLength();
    // For a very long statement the visible text plus a margin on both sides is enough, provided
    // the statement covers that window completely. If one of its ends falls inside the window, the
    // whole range is returned and rectsForCharacterRange() cuts it down to the lines in view.
    if (query.length > LongestStatementPaintedWhole) {
        const VTRange visible = getViewableRange();
        const qsizetype windowStart = std::max<qsizetype>(0, visible.location - StatementPaintingMargin);
        const qsizetype windowEnd = std::min(visible.end() + StatementPaintingMargin, length);
        if (query.location <= windowStart && query.end() >= windowEnd)
            return VTRange(windowStart, windowEnd - windowStart);
    }
    return query;
}

QColor VTTextView::currentStatementColor() const
{
    // The highlighter's theme comes first, then the current theme, then the palette, so there is a
    // colour even when no theme is loaded.
    CoderTheme::Pointer theme = m_syntaxHighlighter ? m_syntaxHighlighter->theme() : CoderTheme::Pointer();
    if (!theme)
        theme = CoderTheme::currentTheme();
    QColor color = theme ? theme->selectionColor() : palette().color(QPalette::Active, QPalette::Highlight);
    color.setAlphaF(CurrentStatementAlpha);
    return color;
}

void VTTextView::drawViewBackground(QPainter& painter, const QRect& rect)
{
    // This runs before Qt draws the text, so both fills lie under the characters. The background
    // has to be first: the statement colour is translucent and blends with what is already there.
    if (m_syntaxHighlighter && m_syntaxHighlighter->theme())
        painter.fillRect(rect, m_syntaxHighlighter->theme()->backgroundColor());
    if (shouldPaintCurrentStatement())
        drawBackgroundForCurrentQuerySelection(painter, rect);
}

void VTTextView::drawBackgroundForCurrentQuerySelection(QPainter& painter, const QRect& rect)
{
    const QList<QRectF> rects = rectsForCharacterRange(currentStatementPaintRange(), rect);
    if (rects.isEmpty())
        return;
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const QColor color = currentStatementColor();
    for (const QRectF& r : rects)
        painter.fillRect(r, color);
    painter.restore();
}

void VTTextView::paintEvent(QPaintEvent* event)
{
    // Colours go on lazily, for what is about to be drawn.
    if (m_syntaxHighlighter) {
        // Colouring comes before the drawing so that the base class shows the new colours in this
        // same pass.
        const VTRange drawn = characterRangeForRect(event->rect());
        if (drawn.location != VTNotFound)
            m_syntaxHighlighter->highlightRange(drawn);
    }
    {
        // The braces end this painter before the base class opens its own, because a widget can
        // have only one active painter at a time. For the same reason the underlines below get a
        // new one once the base class is done.
        QPainter painter(viewport());
        drawViewBackground(painter, event->rect());
    }
    QPlainTextEdit::paintEvent(event);
    QPainter painter(viewport());
    painter.setClipRect(event->rect());
    m_customLayoutManager->drawUnderlines(painter, firstVisibleBlock(), contentOffset(), event->rect().bottom(),
                                          palette().color(QPalette::Text));
}

void VTTextView::redrawSelectionRange()
{
    // Asks for a repaint of just the statement's lines in view. No statement, or one above the
    // limit, asks for nothing.
    const VTRange query = queryRange();
    if (query.location == VTNotFound || query.length > LongestRedrawnStatement)
        return;
    for (const QRectF& r : rectsForCharacterRange(query, viewport()->rect()))
        viewport()->update(r.toAlignedRect());
}

void VTTextView::highlight()
{
    // Dropping the colours may disturb the selection, so it is remembered and put back, but only
    // if it did change; setting it regardless would move the cursor for nothing. paintEvent()
    // colours again what is drawn.
    const VTRange selection = selectedRange();
    if (m_syntaxHighlighter)
        m_syntaxHighlighter->invalidateAllSyntax();
    if (selectedRange() != selection)
        setSelectedRange(selection);
    viewport()->update();
}

void VTTextView::showFindIndicatorForRange(VTRange range)
{
    // The timer clears m_findIndicatorRange, while m_lastFindIndicatorRange still tells afterwards
    // what was marked. Starting a running timer restarts it, so a second mark gets its full 500 ms
    // instead of what was left of the first.
    m_lastFindIndicatorRange = range;
    m_findIndicatorRange = range;
    updateExtraSelections();
    m_findIndicatorTimer->start();
}

void VTTextView::clearFindIndicator()
{
    m_findIndicatorRange = VTRange(VTNotFound, 0);
    updateExtraSelections();
}

void VTTextView::setTemporaryBackgrounds(const QList<TemporaryBackground>& backgrounds)
{
    m_temporaryBackgrounds = backgrounds;
    updateExtraSelections();
}

void VTTextView::updateExtraSelections()
{
    // The list is rebuilt from scratch each time, because setExtraSelections() replaces the one
    // before. The marks are stored as plain ranges that do not follow edits, so they are checked
    // against the present length: backgrounds are clipped, while a preview or indicator ending
    // past the text is left out. Entries further on are painted over earlier ones.
    QList<QTextEdit::ExtraSelection> selections;
    // The owner's backgrounds lie under the view's own marks.
    const qsizetype length = textLength();
    for (const TemporaryBackground& background : m_temporaryBackgrounds) {
        if (background.range.location < 0 || background.range.location >= length || background.range.length <= 0)
            continue;
        const qsizetype start = background.range.location;
        // Clipping the length to what remains after start avoids adding a huge length to a
        // position, which could overflow. In a text of 10 characters, {8, 5} marks 8 to 10.
        const qsizetype end = start + std::min(background.range.length, length - start);
        QTextEdit::ExtraSelection marked;
        marked.cursor = QTextCursor(document());
        marked.cursor.setPosition(int(start));
        marked.cursor.setPosition(int(end), QTextCursor::KeepAnchor);
        marked.format.setBackground(background.color);
        selections.append(marked);
    }
    // The completion preview looks selected while the caret stays before it.
    const VTRange preview = m_partialWordCompletionRange;
    if (preview.location != VTNotFound && preview.length > 0 && preview.end() <= textLength()) {
        QTextEdit::ExtraSelection painted;
        painted.cursor = QTextCursor(document());
        painted.cursor.setPosition(int(preview.location));
        painted.cursor.setPosition(int(preview.end()), QTextCursor::KeepAnchor);
        const CoderTheme::Pointer theme = CoderTheme::currentTheme();
        painted.format.setBackground(theme ? theme->selectionColor() : palette().color(QPalette::Highlight));
        selections.append(painted);
    }
    if (m_findIndicatorRange.location != VTNotFound && m_findIndicatorRange.end() <= textLength()) {
        QTextEdit::ExtraSelection indicator;
        indicator.cursor = QTextCursor(document());
        indicator.cursor.setPosition(int(m_findIndicatorRange.location));
        indicator.cursor.setPosition(int(m_findIndicatorRange.end()), QTextCursor::KeepAnchor);
        indicator.format.setBackground(QColor(0xff, 0xe0, 0x3d));
        indicator.format.setForeground(Qt::black);
        selections.append(indicator);
    }
    setExtraSelections(selections);
}

void VTTextView::scrollRangeToVisible(VTRange range)
{
    if (!m_isUpdatingAutoComplete)
        cancelCompletionAndRemovePartialText();
    const qsizetype position = std::clamp<qsizetype>(range.location, 0, textLength());
    const QTextBlock block = document()->findBlock(int(position));
    if (!block.isValid())
        return;
    // The vertical scroll bar counts laid-out lines.
    int line = block.firstLineNumber();
    if (const QTextLayout* layout = block.layout(); layout && layout->lineCount() > 0) {
        const QTextLine textLine = layout->lineForTextPosition(int(position - block.position()));
        if (textLine.isValid())
            line += textLine.lineNumber();
    }
    QScrollBar* bar = verticalScrollBar();
    const int lineHeight = std::max(1, fontMetrics().lineSpacing());
    const int visibleLines = std::max(1, viewport()->height() / lineHeight);
    if (line < bar->value())
        bar->setValue(line);
    else if (line >= bar->value() + visibleLines)
        bar->setValue(line - visibleLines + 1);
}

void VTTextView::boundsChanged()
{
    VT_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread(),
              "boundsChanged must be called on main thread.");
    // Scrolling that the view's own insertion of typed text or of a preview causes
    // keeps the list.
    if (!m_isUpdatingAutoComplete)
        cancelCompletionAndRemovePartialText();
}

// ---------------------------------------------------------------------------------
// Mouse

qsizetype VTTextView::characterIndexForPoint(QPoint point) const
{
    // The paragraph test matters at the start of a line: the character before that gap is the
    // break of the line above, which is not what was clicked.
    const QTextCursor cursor = cursorForPosition(point);
    const qsizetype position = cursor.position();
    // The hit test gives the nearest gap between characters; the character clicked is
    // the one before that gap when the click lies left of it.
    if (point.x() < cursorRect(cursor).x() && position > cursor.block().position())
        return position - 1;
    return position;
}

void VTTextView::mousePressEvent(QMouseEvent* event)
{
    const QString kind = event->button() == Qt::LeftButton ? QStringLiteral("left mouse down")
        : event->button() == Qt::RightButton               ? QStringLiteral("right mouse down")
                                                           : QStringLiteral("unknown");
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("VTTextView::mouseDown (%@) click %ld. (full text length is %ld)."),
                                             kind, qint64(1), qint64(textLength()));
    // The preview is real text. It must be gone before the base class turns the click into a
    // position, since taking it out later would shift what was clicked. The double click below
    // keeps the same order.
    invalidateAutocomplete();
    QPlainTextEdit::mousePressEvent(event);
}

void VTTextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("VTTextView::mouseDown (%@) click %ld. (full text length is %ld)."),
                                             event->button() == Qt::LeftButton ? QStringLiteral("left mouse down")
                                                                               : QStringLiteral("unknown"),
                                             qint64(2), qint64(textLength()));
    invalidateAutocomplete();
    QPlainTextEdit::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // The base class has selected Qt's word by now; this replaces it with the word cut at periods.
    // An empty range, as for a click past the end of the text, leaves Qt's selection.
    const VTRange word = m_textStorage->doubleClickAtIndex(characterIndexForPoint(event->position().toPoint()));
    if (word.length > 0)
        setSelectedRange(word);
}

// ---------------------------------------------------------------------------------
// Keys

void VTTextView::keyPressEvent(QKeyEvent* event)
{
    keyDown(event);
}

void VTTextView::keyDown(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const QVariantMap flags{
        {QStringLiteral("raw"), qint64(modifiers.toInt() & ~0xffff)},
        {QStringLiteral("control"), bool(modifiers & Qt::ControlModifier)},
        {QStringLiteral("shift"), bool(modifiers & Qt::ShiftModifier)},
        {QStringLiteral("option"), bool(modifiers & Qt::AltModifier)},
        {QStringLiteral("cmd"), bool(modifiers & Qt::MetaModifier)},
    };
    // Recorded before the key acts, so length and selection are those the key met, not those it
    // left behind.
    addToDebugHistory({
        {QStringLiteral("keyCode"), event->key()},
        {QStringLiteral("flags"), flags},
        {QStringLiteral("characters"), event->text().isEmpty() ? QStringLiteral("nil") : event->text()},
        {QStringLiteral("length"), qint64(textLength())},
        {QStringLiteral("selectionRange"), rangeText(selectedRange())},
    });
    processKeyDown(event);
}

void VTTextView::processKeyDown(QKeyEvent* event)
{
    // A key press ends a pending wait for the list; insertText() starts a new one if the character
    // calls for it. Tab with a selection shifts lines and has to be caught here, before it could
    // replace the selection. With the list open it is passed on instead, to accept an entry.
    // Shift+Tab may arrive as Key_Backtab or as Key_Tab with Shift, and both shift left.
    stopCompletionTimer();
    const bool tabKey = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    const bool commandHeld = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (!isAutocompleteWindowVisible() && tabKey && !commandHeld && textCursor().hasSelection()) {
        const bool left = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
        toggleLinePrefix(QStringLiteral("\t"), left ? 0 : 1);
        event->accept();
        return;
    }
    if (processKeyEvent(event))
        event->accept();
    else
        interpretKeyEvent(event);
}

bool VTTextView::processKeyEvent(QKeyEvent* event)
{
    // These are the typing rules for a bare caret. True means the key is fully dealt with and must
    // not be inserted again; false hands it to interpretKeyEvent(), even when a mark was flashed
    // on the way. With a selection none of the rules apply, so a typed bracket replaces the
    // selected text.
    if (textCursor().hasSelection())
        return false;
    const Qt::KeyboardModifiers held
        = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (held == Qt::NoModifier && highlightMatchingBracketIfRequired(event))
        return true;

    const QString characters = event->text();
    if (characters == QLatin1String("\r") || characters == QLatin1String("\n")) {
        // With the list open, Return has to accept an entry, so the key goes on to insertNewline()
        // and no indentation is added.
        if (isAutocompleteWindowVisible() || !autoIndentEnabled())
            return false;
        // The line break and its indentation are one undo step.
        QTextCursor group(document());
        // Edit blocks nest within a document, so the edits that insertNewline() and
        // insertAutoIndent() make through cursors of their own fall inside this one.
        group.beginEditBlock();
        insertNewline();
        insertAutoIndent();
        group.endEditBlock();
        return true;
    }
    if (characters.size() != 1)
        return false;
    const QChar typed = characters.at(0);
    const qsizetype caret = textCursor().position();

    int resultType = 0;
    qsizetype firstLocation = VTNotFound;
    const bool inCommentOrString = m_syntaxHighlighter
        && m_syntaxHighlighter->arePositionsInCommentOrString({caret}, &resultType, &firstLocation);
    // Inside a comment or string brackets are plain text, so the rules further down are passed
    // over. What is handled is a quote equal to the opening one: it steps over a closing quote
    // that already stands there, or else is inserted while the opening quote is marked. After a
    // backslash the character goes in without any of this.
    if (inCommentOrString) {
        if (lastCharacter() == QLatin1Char('\\'))
            return false;
        if (resultType == 2 && firstLocation != VTNotFound && firstLocation < textLength()) {
            const QChar opening = m_textStorage->characterAt(firstLocation);
            const bool sameQuote = (opening == QLatin1Char('\'') && typed == QLatin1Char('\''))
                || (opening == QLatin1Char('"') && typed == QLatin1Char('"'));
            if (sameQuote) {
                if (closingPairsEnabled() && handleReplaceQuoteIfNeeded(typed, firstLocation))
                    return true;
                showFindIndicatorForRange(VTRange(firstLocation, 1));
                return false;
            }
        }
        return false;
    }

    // A typed closing bracket is checked against its partner even when pair insertion is switched
    // off; only adding the second half, below, depends on that switch.
    switch (typed.unicode()) {
    case u')':
        return handleReplaceBracketIfNeeded(QLatin1Char('('), QLatin1Char(')'));
    case u'}':
        return handleReplaceBracketIfNeeded(QLatin1Char('{'), QLatin1Char('}'));
    case u']':
        return handleReplaceBracketIfNeeded(QLatin1Char('['), QLatin1Char(']'));
    default:
        break;
    }
    if (!closingPairsEnabled())
        return false;
    const QChar next = nextCharacter();
    // A pair goes in only where nothing follows directly. Typed before "name", "(" stays single;
    // before a blank or at the end it becomes "()". The end needs its own test, because the null
    // character found there equals none of the blanks.
    const bool blankAfter = caret >= textLength() || next == QLatin1Char('\t') || next == LineFeed
        || next == QLatin1Char('\r') || next == QLatin1Char(' ');
    if (!blankAfter)
        return false;
    QChar closing;
    switch (typed.unicode()) {
    case u'(': closing = QLatin1Char(')'); break;
    case u'{': closing = QLatin1Char('}'); break;
    case u'[': closing = QLatin1Char(']'); break;
    case u'"':
    case u'\'': closing = typed; break;
    default:
        return false;
    }
    insertBracket(QString(typed), QString(closing));
    return true;
}

void VTTextView::interpretKeyEvent(QKeyEvent* event)
{
    // These movement and selection keys come before the read-only test, so they work in a
    // read-only view too. Undo and redo do not return: onUndo() and onRedo() merely close the
    // list, and the key goes on to the base class, which does the actual undoing.
    if (event->matches(QKeySequence::SelectStartOfLine)) {
        moveToBeginningOfLineAndModifySelection();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::MoveToNextWord) || event->matches(QKeySequence::SelectNextWord)) {
        moveWord(true, event->matches(QKeySequence::SelectNextWord));
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::MoveToPreviousWord) || event->matches(QKeySequence::SelectPreviousWord)) {
        moveWord(false, event->matches(QKeySequence::SelectPreviousWord));
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        selectAll();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::Undo))
        onUndo();
    else if (event->matches(QKeySequence::Redo))
        onRedo();
    if (isReadOnly()) {
        if (event->key() == Qt::Key_Escape)
            cancelOperation(event);
        else
            QPlainTextEdit::keyPressEvent(event);
        return;
    }

    // The keys that stand for editing commands, with the modifiers they take.
    struct KeyBinding
    {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool shiftToo;
        void (*command)(VTTextView& view, QKeyEvent* event);
    };
    // The modifiers must match exactly, apart from Shift where shiftToo is set: Shift+Return
    // breaks the line as Return does, while Ctrl+Return matches no row and goes on to the tests
    // below. The functions capture nothing and get the view as an argument, so one static table
    // serves all views.
    static const KeyBinding bindings[] = {
        {Qt::Key_Return, Qt::NoModifier, true, [](VTTextView& view, QKeyEvent*) { view.insertNewline(); }},
        {Qt::Key_Enter, Qt::NoModifier, true, [](VTTextView& view, QKeyEvent*) { view.insertNewline(); }},
        {Qt::Key_Tab, Qt::NoModifier, false, [](VTTextView& view, QKeyEvent*) { view.insertTab(); }},
        {Qt::Key_Backtab, Qt::NoModifier, true, [](VTTextView& view, QKeyEvent*) { view.insertBacktab(); }},
        {Qt::Key_Escape, Qt::NoModifier, false, [](VTTextView& view, QKeyEvent* event) { view.cancelOperation(event); }},
        {Qt::Key_Up, Qt::NoModifier, false, [](VTTextView& view, QKeyEvent* event) { view.moveUp(event); }},
        {Qt::Key_Down, Qt::NoModifier, false, [](VTTextView& view, QKeyEvent* event) { view.moveDown(event); }},
        {Qt::Key_Backspace, Qt::NoModifier, true,
         [](VTTextView& view, QKeyEvent* event) { view.deleteBackward(event); }},
        {Qt::Key_Delete, Qt::NoModifier, false, [](VTTextView& view, QKeyEvent* event) { view.deleteForward(event); }},
        {Qt::Key_Space, Qt::ControlModifier, false, [](VTTextView& view, QKeyEvent*) { view.complete(); }},
    };
    // The keypad flag is not among the modifiers kept, so Enter on the keypad matches its row,
    // which asks for none.
    const Qt::KeyboardModifiers held
        = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    for (const KeyBinding& binding : bindings) {
        const Qt::KeyboardModifiers compared = binding.shiftToo ? held & ~Qt::ShiftModifier : held;
        if (event->key() == binding.key && compared == binding.modifiers) {
            // Accepted before the command runs, so that a command handing the event to the base
            // class can still see it ignored there.
            event->accept();
            binding.command(*this, event);
            return;
        }
    }
    if (isAcceptableInput(event)) {
        insertText(event->text());
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

bool VTTextView::highlightMatchingBracketIfRequired(QKeyEvent* event)
{
    // Looks at the character the arrow key is about to cross: the one at the caret for Right, the
    // one before it for Left. In "(a)" with the caret at 1, Left crosses the "(" at 0 and marks
    // the ")" at 2. The move itself is made here through interpretKeyEvent(), and true keeps
    // processKeyDown() from making it a second time.
    const qsizetype caret = textCursor().position();
    qsizetype position;
    if (event->key() == Qt::Key_Right && caret + 2 <= textLength())
        position = caret;
    else if (event->key() == Qt::Key_Left && caret > 0)
        position = caret - 1;
    else
        return false;
    const QChar c = m_textStorage->characterAt(position);
    if (isOpeningBracket(c))
        flashOrBeep(findMatchingBracket(c, position, true));
    else if (isClosingBracket(c))
        flashOrBeep(findMatchingBracket(c, position, false));
    else
        return false;
    interpretKeyEvent(event);
    return true;
}

qsizetype VTTextView::findMatchingBracket(QChar bracket, qsizetype bracketPosition, bool searchRight)
{
    if (!m_syntaxHighlighter)
        return VTNotFound;
    // The highlighter gets just the text on one side of the bracket. To the right its index counts
    // from after the bracket: for the "(" at 0 in "(a)" it searches "a)", finds 1, and the result
    // is 0 + 1 + 1 = 2. To the left the text begins at 0, so the index is a document position
    // already.
    if (searchRight) {
        const QString after = m_textStorage->substring(VTRange(bracketPosition + 1, textLength() - bracketPosition - 1));
        const qsizetype index = m_syntaxHighlighter->findMatchingBracket(bracket, after, bracketPosition, true);
        return index == VTNotFound ? VTNotFound : bracketPosition + 1 + index;
    }
    const QString before = m_textStorage->substring(VTRange(0, bracketPosition));
    return m_syntaxHighlighter->findMatchingBracket(bracket, before, bracketPosition, false);
}

void VTTextView::flashOrBeep(qsizetype index)
{
    if (index == VTNotFound || index < 0)
        beep();
    else
        showFindIndicatorForRange(VTRange(index, 1));
}

bool VTTextView::handleReplaceQuoteIfNeeded(QChar quote, qsizetype startQuotePosition)
{
    // Types over a closing quote by moving the caret; the text does not change. In 'ab' with the
    // caret at 3, a typed quote moves it to 4 and marks the opening one at 0. False leaves it to
    // the caller to let the quote be inserted.
    const VTRange selection = selectedRange();
    if (nextCharacter() != quote || lastCharacter() == QLatin1Char('\\')
        || m_textStorage->characterAt(startQuotePosition) != quote)
        return false;
    setSelectedRange(VTRange(selection.location + 1, selection.length));
    showFindIndicatorForRange(VTRange(startQuotePosition, 1));
    return true;
}

bool VTTextView::handleReplaceBracketIfNeeded(QChar startCharacter, QChar endCharacter)
{
    // Steps over a closing bracket that is already there, as long as more were opened than closed
    // before the caret. In "f(a)" with the caret at 3 the counts are 1 and 0, so it moves to 4. In
    // "f(a))" with the caret at 4 they are 1 and 1: it beeps, and false lets the typed bracket be
    // inserted.
    const qsizetype caret = textCursor().position();
    if (nextCharacter() == endCharacter) {
        const QString before = m_textStorage->substring(VTRange(0, caret));
        const qsizetype openings = before.count(startCharacter);
        const qsizetype closings = before.count(endCharacter);
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("Character count %ld vs %ld"), qint64(openings),
                                                 qint64(closings));
        if (openings == 0 || closings >= openings) {
            beep();
            return false;
        }
        setSelectedRange(VTRange(caret + 1, 0));
        flashOrBeep(findMatchingBracket(endCharacter, caret, false));
        return true;
    }
    // There is nothing to step over, so the bracket will be inserted at the caret once false is
    // returned. Its partner is looked for in the text before that position; a beep tells that
    // there is none.
    flashOrBeep(findMatchingBracket(endCharacter, caret, false));
    return false;
}

void VTTextView::insertBracket(const QString& bracket, const QString& completionBracket)
{
    const VTRange selection = selectedRange();
    if (!shouldChangeTextInRange(selection, bracket + completionBracket))
        return;
    // Both halves go in within one edit block, so a single undo takes them out. With the caret at
    // 4, "(" moves the cursor to 5, which is kept as between; ")" moves it on to 6, and the caret
    // is then put back to 5.
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.insertText(bracket);
    const int between = cursor.position();
    cursor.insertText(completionBracket);
    cursor.endEditBlock();
    cursor.setPosition(between);
    setTextCursor(cursor);
}

void VTTextView::insertAutoIndent()
{
    // Runs when the line break is already in, so the line to copy the indentation from is the
    // paragraph before the caret's. In the first paragraph there is none, and nothing is added.
    const qsizetype caret = textCursor().position();
    const QTextBlock current = document()->findBlock(int(caret));
    // The line break before the caret ends the previous line.
    const QTextBlock previous = current.previous();
    if (!current.isValid() || !previous.isValid())
        return;
    QString line = previous.text();
    line.remove(QLatin1Char('\r'));
    line.remove(LineFeed);
    const QString whitespace = leadingWhitespaceRegex().match(line).captured(1);
    // A line of two spaces and "x {" gives two spaces and a tab. If "}" follows the caret, a
    // further break with just the two spaces moves it to a line of its own, level with the line
    // that opened it.
    QString indent = whitespace;
    if (line.endsWith(QLatin1Char('{')))
        indent += QLatin1Char('\t');
    if (!indent.isEmpty() && shouldChangeTextInRange(selectedRange(), indent)) {
        QTextCursor cursor = textCursor();
        cursor.insertText(indent);
        setTextCursor(cursor);
    }
    if (nextCharacter() == QLatin1Char('}')) {
        const qsizetype after = textCursor().position();
        const QString closingLine = QStringLiteral("\n") + whitespace;
        if (shouldChangeTextInRange(VTRange(after, 0), closingLine)) {
            QTextCursor cursor = textCursor();
            cursor.insertText(closingLine);
            // An insertion at the caret carries the caret along, so it is put back onto the
            // indented line between the two braces.
            setSelectedRange(VTRange(after, 0));
        }
    }
}

void VTTextView::commentUncomment()
{
    toggleLinePrefix(QStringLiteral("--"), -1);
    invalidateAutocomplete();
}

void VTTextView::onShiftLeft()
{
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("onShiftLeft"));
    toggleLinePrefix(QStringLiteral("\t"), 0);
}

void VTTextView::onShiftRight()
{
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("onShiftRight"));
    toggleLinePrefix(QStringLiteral("\t"), 1);
}

void VTTextView::toggleLinePrefix(const QString& prefix, int forcedState)
{
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("toggleLinePrefix called with (%@) toggle state %ld."), prefix,
                                             qint64(forcedState));
    // This comes first, because taking out a preview changes the text and may change the selection
    // read next. The work is done on whole lines, from the one the selection starts in. A
    // forcedState of 0 removes the prefix and 1 adds it; with -1 the first line decides for all
    // the others, by whether it has the prefix.
    invalidateAutocomplete();
    const VTRange selection = selectedRange();
    const qsizetype blockStart = document()->findBlock(int(selection.location)).position();
    qsizetype blockEnd = selection.end();
    // A selection ending just after a line break does not touch the next line: {0, 3} in "ab\ncd"
    // takes "ab" alone. The first half of the test is for a bare caret at the start of a line,
    // where the character before it is also a break but belongs to the line above.
    if (!(blockEnd > blockStart && m_textStorage->characterAt(blockEnd - 1) == LineFeed)) {
        // On to the end of the line the selection ends in.
        const QTextBlock last = document()->findBlock(int(blockEnd));
        if (last.isValid())
            blockEnd = last.position() + last.length() - 1;
    }
    VTRange target(blockStart, blockEnd - blockStart);
    QString block = m_textStorage->substring(target);
    if (!block.isEmpty() && block.endsWith(LineFeed)) {
        // The break leaves both the text and the target; otherwise split() would give an empty
        // last line, and that would get a prefix too.
        block.chop(1);
        target.length -= 1;
    }
    const QStringList lines = block.split(LineFeed);
    const qsizetype initialPoint = selection.location - blockStart;
    const bool remove = forcedState == 0 || (forcedState == -1 && lines.first().startsWith(prefix));
    if (remove)
        removePrefix(prefix, block, target, lines, initialPoint);
    else
        addPrefix(prefix, block, target, lines, initialPoint);
}

bool VTTextView::removePrefix(const QString& prefix, const QString& initialString, VTRange targetRange,
                              const QStringList& lines, qsizetype initialPoint)
{
    const VTRange selection = selectedRange();
    QStringList result;
    QList<qsizetype> removed;
    for (const QString& line : lines) {
        qsizetype count = 0;
        if (line.startsWith(prefix)) {
            count = prefix.size();
        } else if (prefix.startsWith(QLatin1Char('\t'))) {
            // A line indented with spaces loses up to four of them instead.
            while (count < 4 && count < line.size() && line.at(count) == QLatin1Char(' '))
                ++count;
        }
        result.append(line.mid(count));
        removed.append(count);
    }
    const QString replacement = result.join(LineFeed);
    if (!shouldChangeTextInRange(targetRange, replacement))
        return false;
    // Nothing changes when no line had a prefix or leading blanks to lose. Returning here avoids
    // an undo step without effect.
    if (replacement == initialString) {
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("TogglePrefix REMOVE has no changed. Beeping at user."));
        beep();
        return false;
    }
    replaceCharactersInRange(targetRange, replacement);

    // The selection follows the text as it moves left. For "--ab\n--cd" with {3, 5} selected, two
    // characters leave each line: the start, which lies behind the first prefix, goes to 1, and
    // the second prefix takes 2 off the length. {1, 3} then still runs from "b" to "c".
    qsizetype start = selection.location;
    qsizetype dropped = 0;
    if (removed.first() < initialPoint) {
        start -= removed.first();
    } else {
        start -= initialPoint;
        dropped += removed.first();
    }
    for (qsizetype k = 1; k < removed.size(); ++k)
        dropped += removed.at(k);
    setSelectedRange(dropped < selection.length ? VTRange(start, selection.length - dropped)
                                                : VTRange(start, selection.length));
    return true;
}

bool VTTextView::addPrefix(const QString& prefix, const QString& initialString, VTRange targetRange,
                           const QStringList& lines, qsizetype initialPoint)
{
    const VTRange selection = selectedRange();
    QStringList result;
    for (const QString& line : lines)
        result.append(prefix + line);
    const QString replacement = result.join(LineFeed);
    if (!shouldChangeTextInRange(targetRange, replacement))
        return false;
    if (replacement == initialString) {
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("TogglePrefix ADD has no changed. Beeping at user."));
        beep();
        return false;
    }
    replaceCharactersInRange(targetRange, replacement);

    // With "ab\ncd" selected whole, {0, 5}, and the prefix "--", the second line adds 2. The first
    // adds 2 as well, because the selection starts no further into its line than the prefix is
    // long. The length becomes 9 and covers both new lines, while the start stays where it was.
    qsizetype added = prefix.size() * (lines.size() - 1);
    if (prefix.size() >= initialPoint)
        added += prefix.size();
    qsizetype length = selection.length;
    if (prefix.size() < selection.length)
        length += added;
    setSelectedRange(VTRange(selection.location, length));
    return true;
}

void VTTextView::changeCase(bool upper)
{
    // The replacement is made through another cursor, which does not keep the view's selection, so
    // the same range is selected again. That lets the user switch back and forth.
    const VTRange selection = selectedRange();
    const QString text = m_textStorage->substring(selection);
    replaceCharactersInRange(selection, upper ? text.toUpper() : text.toLower());
    setSelectedRange(selection);
}

void VTTextView::lowercaseSelectedText()
{
    changeCase(false);
}

void VTTextView::uppercaseSelectedText()
{
    changeCase(true);
}

void VTTextView::moveToBeginningOfLineAndModifySelection()
{
    const auto platform = [this] {
        QTextCursor cursor = textCursor();
        cursor.movePosition(QTextCursor::StartOfLine, QTextCursor::KeepAnchor);
        setTextCursor(cursor);
    };
    const qsizetype length = textLength();
    const VTRange selection = selectedRange();
    if (length <= 1 || selection.location <= 1) {
        platform();
        return;
    }
    // Goes to the first non-blank character, and to the real start of the line when already there.
    // In "a\n  bc" with the caret at the end, 6, the scan begins at 2 and finds "b" at 4. Pressed
    // again, only blanks lie before 4, so the platform's move takes over. At the end of the text,
    // the character before the caret decides which line is meant.
    const qsizetype position = selection.location == length ? selection.location - 1 : selection.location;
    const QTextBlock line = document()->findBlock(int(position));
    if (!line.isValid() || line.blockNumber() == 0) {
        platform();
        return;
    }
    const qsizetype lineStart = line.position();
    qsizetype firstNonBlank = VTNotFound;
    for (qsizetype k = lineStart; k < position; ++k) {
        const QChar c = m_textStorage->characterAt(k);
        if (c != QLatin1Char(' ') && c != QLatin1Char('\t')) {
            firstNonBlank = k;
            break;
        }
    }
    if (firstNonBlank == VTNotFound) {
        platform();
        return;
    }
    // Goes one character at a time with the anchor held, so an existing selection is extended from
    // the end its caret is on. If a step leaves the selection as it was, the loop ends; otherwise
    // it could run forever.
    while (selectedRange().location > firstNonBlank) {
        const VTRange before = selectedRange();
        QTextCursor cursor = textCursor();
        cursor.movePosition(QTextCursor::Left, QTextCursor::KeepAnchor);
        setTextCursor(cursor);
        if (selectedRange() == before) {
            VTLogHelper::sharedInstance().logMessage(
                QStringLiteral("moveToBeginningOfLineAndModifySelection range has not changed. Going to exit loop."));
            break;
        }
    }
}

void VTTextView::moveWord(bool forward, bool modifySelection)
{
    QTextCursor cursor = textCursor();
    // Starts from the caret rather than the start of the selection, so a selection being extended
    // goes on from its moving end.
    const qsizetype target = m_textStorage->nextWordFromIndex(cursor.position(), forward);
    cursor.setPosition(int(target), modifySelection ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
    setTextCursor(cursor);
}

VTRange VTTextView::extendRangeWithQuotesIfPossible(VTRange range) const
{
    // With "users" in double quotes at the start of a longer text, {1, 5} becomes {0, 7}. A range
    // touching either end of the text has no character on that side, so it cannot be quoted, and
    // the two lookups below stay inside the text.
    if (range.location == 0 || range.end() >= textLength())
        return range;
    const QChar before = m_textStorage->characterAt(range.location - 1);
    const QChar after = m_textStorage->characterAt(range.end());
    const bool opens = before == QLatin1Char('"') || before == QLatin1Char('\'') || before == QLatin1Char('`')
        || before == QLatin1Char('[');
    const bool closes = after == QLatin1Char('"') || after == QLatin1Char('\'') || after == QLatin1Char('`')
        || after == QLatin1Char(']');
    return opens && closes ? VTRange(range.location - 1, range.length + 2) : range;
}

void VTTextView::insertTextAfterInsertionPoint(const QString& text)
{
    // Replaces the selection and leaves the caret in front of the new text rather than behind it.
    // When the edit is refused, the selection stays as it was.
    const VTRange selection = selectedRange();
    if (!replaceCharactersInRange(selection, text))
        return;
    setSelectedRange(VTRange(selection.location, 0));
}

// ---------------------------------------------------------------------------------
// What keys do once the typing rules have passed them on

void VTTextView::insertText(const QString& text)
{
    // The preview goes first, so that the new character lands right behind the part the user
    // typed; after that the list can be closed without touching the text. A space, "(" or "," ends
    // the word and so closes the list, as does input of several characters. Other characters keep
    // it open and update it through updateCompletion().
    removeCompletionText();
    const QChar first = text.isEmpty() ? QChar(0) : text.at(0);
    if (isAutocompleteWindowVisible()
        && (text.size() != 1 || first == QLatin1Char(' ') || first == QLatin1Char('(') || first == QLatin1Char(',')))
        cancelCompletionWithoutDoingAnyReplacements();
    if (isReadOnly())
        return;
    // setTextCursor() may scroll, and without this flag boundsChanged() would take that for the
    // user's scrolling and close the list.
    m_isUpdatingAutoComplete = true;
    QTextCursor cursor = textCursor();
    cursor.insertText(text);
    setTextCursor(cursor);
    m_isUpdatingAutoComplete = false;
    stopCompletionTimer();
    if (isAutocompleteWindowVisible()) {
        updateCompletion();
        return;
    }
    const float delay = completionDelayAfterCharacter(first);
    if (delay >= 0)
        enqueueCompletionWindow(delay);
}

void VTTextView::insertNewline()
{
    // While the list is open, Return accepts the selected entry instead of breaking the line;
    // insertTab() follows the same rule.
    if (isAutocompleteWindowVisible()) {
        insertCompletion();
        return;
    }
    if (isReadOnly())
        return;
    QTextCursor cursor = textCursor();
    cursor.insertBlock();
    setTextCursor(cursor);
}

void VTTextView::insertTab()
{
    if (isAutocompleteWindowVisible()) {
        insertCompletion();
        return;
    }
    insertText(QStringLiteral("\t"));
}

void VTTextView::insertBacktab()
{
    // Without a selection there are no lines to shift.
}

void VTTextView::cancelOperation(QKeyEvent* event)
{
    if (isReadOnly()) {
        // For the window (a sheet closes on Escape).
        if (event)
            event->ignore();
        return;
    }
    if (event)
        event->accept();
    // Escape works both ways: it closes an open list together with its preview, or asks for one
    // when none is open, unless the highlighter rules completion out at the caret. Without a
    // highlighter nothing rules it out.
    if (isAutocompleteWindowVisible()) {
        cancelCompletionAndRemovePartialText();
        return;
    }
    if (!m_syntaxHighlighter || m_syntaxHighlighter->shouldAutoCompleteTriggerForPositions({textCursor().position()}))
        complete();
}

void VTTextView::moveUp(QKeyEvent* event)
{
    moveLine(event, true);
}

void VTTextView::moveDown(QKeyEvent* event)
{
    moveLine(event, false);
}

void VTTextView::moveLine(QKeyEvent* event, bool up)
{
    // An open list takes the arrow keys, and the caret stays where it is. Otherwise a key event is
    // left to the base class; a null event means that the command came without a key, so the
    // cursor is moved directly.
    if (isAutocompleteWindowVisible()) {
        if (up)
            m_completionsWindow->navigateToPreviousCompletion();
        else
            m_completionsWindow->navigateToNextCompletion();
        return;
    }
    if (event) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    moveCursor(up ? QTextCursor::Up : QTextCursor::Down);
}

void VTTextView::deleteBackward(QKeyEvent* event)
{
    deleteCharacter(event, true);
}

void VTTextView::deleteForward(QKeyEvent* event)
{
    deleteCharacter(event, false);
}

void VTTextView::deleteCharacter(QKeyEvent* event, bool backward)
{
    // The preview stands right behind the caret, so Delete would take its first character instead
    // of the user's text if it were still there. As in moveLine(), a null event means a command
    // without a key.
    if (isAutocompleteWindowVisible())
        cancelCompletionAndRemovePartialText();
    if (event) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    QTextCursor cursor = textCursor();
    if (backward)
        cursor.deletePreviousChar();
    else
        cursor.deleteChar();
    setTextCursor(cursor);
}

void VTTextView::selectAll()
{
    invalidateAutocomplete();
    QPlainTextEdit::selectAll();
}

// ---------------------------------------------------------------------------------
// Completion

namespace {

// Where the word being completed begins and ends.
bool isWordStartDelimiter(QChar c)
{
    // A period is in neither set of delimiters, so a dotted name such as "s.tab" reaches the
    // completion delegate as one word.
    return c == QLatin1Char('(') || c == QLatin1Char(',') || VTCharacterSet::whitespaceAndNewline().contains(c.unicode());
}

bool isWordEndDelimiter(QChar c)
{
    return c == QLatin1Char(')') || c == QLatin1Char(',') || c == QLatin1Char(';')
        || VTCharacterSet::whitespaceAndNewline().contains(c.unicode());
}

// A timer-opened list may show with one of these after the caret.
bool allowsTimerCompletionAfterCaret(QChar c)
{
    return c == QLatin1Char(']') || c == QLatin1Char(',') || c == QLatin1Char(')') || c == QLatin1Char(';')
        || VTCharacterSet::whitespaceAndNewline().contains(c.unicode());
}

// The text without accents, case-folded, for ordering the list.
QString foldedForSorting(const QString& text)
{
    // Most names are plain ASCII, which has nothing to decompose.
    if (std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; }))
        return text.toLower();
    // Decomposition splits an accented letter into its base letter and a combining mark, and the
    // loop drops the mark, so that accented and plain names sort together.
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing && c.category() != QChar::Mark_Enclosing)
            folded.append(c);
    }
    return folded.toCaseFolded();
}

bool beginsWithPunctuation(const QString& text)
{
    return !text.isEmpty() && text.at(0).isPunct();
}

} // namespace

void VTTextView::complete()
{
    doCompletion(false);
}

void VTTextView::completeFromTimer()
{
    doCompletion(true);
}

float VTTextView::completionDelayAfterCharacter(QChar character)
{
    // The result is the wait in seconds before the list opens by itself; a negative value keeps it
    // closed. A period opens it without waiting, since a name's next part follows. Blanks, commas,
    // "(" and digits wait 2.5 seconds, and whatever is not listed, such as a letter, half a
    // second.
    const char16_t c = character.unicode();
    if (c == u'\t' || c == u'\n' || c == u' ' || c == u',')
        return 2.5f;
    if (c == u'.')
        return 0.0f;
    if (c == u'(' || (c >= u'0' && c <= u'9'))
        return 2.5f;
    if (c == u'"' || c == u'\'' || c == u';')
        return -1.0f;
    return 0.5f;
}

void VTTextView::enqueueCompletionWindow(float delay)
{
    VT_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread(),
              "enqueueCompletionWindow must be called on main thread.");
    stopCompletionTimer();
    // The earlier wait was stopped before these tests, so a refusal leaves no old timer running
    // either. No preferences delegate and no highlighter both count as a refusal here.
    if (!m_preferencesDelegate || !m_preferencesDelegate->isAutocompleteEnabled())
        return;
    if (!m_syntaxHighlighter || !m_syntaxHighlighter->shouldAutoCompleteTriggerForPositions({selectedRange().location}))
        return;
    // Seconds become whole milliseconds, 2.5 giving 2500. With 0 the list still opens from the
    // event loop, after the present key press has been dealt with.
    m_completionTimer->start(std::max(0, int(std::lround(delay * 1000.0f))));
}

void VTTextView::stopCompletionTimer()
{
    if (m_completionTimer)
        m_completionTimer->stop();
}

void VTTextView::doCompletion(bool timerTriggered)
{
    // Asks for entries in the background first; if that is not possible they are gathered at once,
    // which holds up the view meanwhile. A background answer comes back after this method has
    // returned, and another request may have opened a list by then, so the window is tested again
    // before showing.
    stopCompletionTimer();
    if (isAutocompleteWindowVisible())
        return;
    m_selectedRangeBeforeCompletionWindow = selectedRange();
    const bool inBackground = requestCompletionsInBackground(
        [this, timerTriggered](const QList<VTAutocompleteEntry>& entries, VTRange partialRange, qsizetype index,
                               const VTTextViewCompletionsWindow::ColumnWidths& widths) {
            if (!isAutocompleteWindowVisible())
                showCompletions(entries, partialRange, index, timerTriggered, widths);
        });
    if (inBackground)
        return;
    VTRange partialRange;
    qsizetype index = 0;
    const QList<VTAutocompleteEntry> entries = getCompletions(&partialRange, &index);
    showCompletions(entries, partialRange, index, timerTriggered, std::nullopt);
}

void VTTextView::showCompletions(const QList<VTAutocompleteEntry>& entries, VTRange partialRange, qsizetype index,
                                 bool timerTriggered, const std::optional<VTTextViewCompletionsWindow::ColumnWidths>& widths)
{
    if (entries.isEmpty())
        return;

    VTLogHelper& log = VTLogHelper::sharedInstance();
    // A list opened by the timer was not asked for, so it has to pass four tests: nothing but a
    // delimiter or blank after the caret, no line break just before it, the focus still in this
    // view, and no entry equal to the word as typed. An explicit request skips them all.
    if (timerTriggered) {
        const qsizetype caret = selectedRange().location;
        if (caret < textLength() && !allowsTimerCompletionAfterCaret(m_textStorage->characterAt(caret))) {
            log.logMessage(QStringLiteral(
                "There is a character after the cursor. Autocomplete was triggered by timer and will not display."));
            return;
        }
        if (caret > 0 && m_textStorage->characterAt(caret - 1) == LineFeed) {
            log.logMessage(QStringLiteral(
                "Last character was a newline and Autocomplete was triggered by a timer. Will not be displayed."));
            return;
        }
    }

    // navigateCompletion() and insertCompletion() both work from these two values: the characters
    // typed stay, and the rest of the chosen entry goes in at the end of the partial word.
    m_partialWordBeforeCompletionWindow = m_textStorage->substring(partialRange);
    m_insertPartialWordLocation = partialRange.end();
    log.logMessage(QStringLiteral("Partial word is: %@"), m_partialWordBeforeCompletionWindow);

    if (timerTriggered) {
        if (!window() || window()->focusWidget() != this || !hasFocus())
            return;
        for (const VTAutocompleteEntry& entry : entries) {
            if (entry.text().compare(m_partialWordBeforeCompletionWindow, Qt::CaseInsensitive) == 0)
                return;
        }
    }

    // No preview is in the text yet. A range left over from an earlier list would be deleted by
    // removeCompletionText() as if it were one.
    m_partialWordCompletionRange = VTRange(VTNotFound, VTNotFound);
    auto* list = new VTTextViewCompletionsWindow(this);
    m_completionsWindow = list;
    connect(list, &VTTextViewCompletionsWindow::windowWillClose, this, &VTTextView::completionsWindowWillClose);
    list->setCompletions(entries, m_partialWordBeforeCompletionWindow);
    VTTextViewCompletionsWindowTableView* table = list->completionsTableView();
    table->setDoubleAction([this](QObject*) { insertCompletion(); });
    table->setNavigateAction([this](QObject*) { navigateCompletion(); });
    // An index of 0 or one outside the entries selects no row here.
    if (index >= 1 && index < entries.size())
        table->selectRowAlone(int(index));
    list->updateWindowLocation(widths);
    list->orderFront();
}

VTRange VTTextView::completionWordRange(const QString& text, qsizetype caret)
{
    // The end is searched from the start of the word, not from the caret, so the part behind the
    // caret belongs to it. In "select ab, c" a caret at 8, inside "ab", gives {7, 2}, just as one
    // at 9 does. After a blank, with another blank or the end following, the range is empty.
    qsizetype start = caret;
    while (start > 0 && !isWordStartDelimiter(text.at(start - 1)))
        --start;
    qsizetype end = start;
    while (end < text.size() && !isWordEndDelimiter(text.at(end)))
        ++end;
    return VTRange(start, end - start);
}

bool VTTextView::requestCompletionsInBackground(const CompletionsArrived& arrived)
{
    // Returns false when the entries cannot come from the background, and the caller then turns to
    // getCompletions(). The function done works from values captured here and looks at the view
    // only in the part sent to the main thread, where the QPointer tells whether the view still
    // exists.
    const VTRange selection = selectedRange();
    if (!m_completionDelegate || selection.end() > textLength())
        return false;
    // Every request supersedes the one before; an answer is used only while the text and
    // the selection are still those it was gathered for.
    const quint64 request = ++m_completionRequest;
    const int revision = document()->revision();
    const qsizetype length = textLength();
    const QPointer<VTTextView> view(this);
    const QFont font = VTTextViewCompletionsWindow::themeFont();
    const auto done = [view, request, revision, length, selection, font,
                       arrived](VTTextViewCompletionDelegate::Completions answer) {
        // Still off the GUI thread: many entries are sorted and measured here too.
        QList<VTAutocompleteEntry> entries =
            sortedCompletions(std::move(answer.entries).value_or(QList<VTAutocompleteEntry>()));
        const VTTextViewCompletionsWindow::ColumnWidths widths = VTTextViewCompletionsWindow::measureColumns(entries, font);
        VTDispatch::main([view, request, revision, length, selection, arrived, entries = std::move(entries),
                          partialRange = answer.partialRange, index = answer.index, widths] {
            // One difference is enough to drop the answer, because its partialRange would point
            // into text that has moved on. invalidateAutocomplete() raises the request number,
            // which makes pending answers stale even though the text did not change.
            if (!view || view->m_completionRequest != request || view->document()->revision() != revision
                || view->textLength() != length || view->selectedRange() != selection)
                return;
            arrived(entries, partialRange, index, widths);
        });
    };
    // The delegate gets the text as a string, so that work on another thread need not read the
    // document, which belongs to the GUI thread.
    const QString text = string();
    return m_completionDelegate->requestCompletionsInBackground(text, selection.location,
                                                                completionWordRange(text, selection.location), done);
}

QList<VTAutocompleteEntry> VTTextView::getCompletions(VTRange* partialRange, qsizetype* index)
{
    const auto stopwatch = MachTimer::startTimer();
    QList<VTAutocompleteEntry> entries;
    const VTRange selection = selectedRange();
    // Without a delegate there are no entries, but partialRange is still set, to an empty range at
    // the selection's start, so the caller does not read a stale one.
    if (!m_completionDelegate || selection.end() > textLength()) {
        if (partialRange)
            *partialRange = VTRange(selection.location, 0);
        return entries;
    }
    const VTRange word = completionWordRange(string(), selection.location);
    // The delegate may change the range and the index; if it leaves them alone, the word found
    // here and the caller's own index are handed back.
    VTRange partial = word;
    qsizetype selectedIndex = index ? *index : 0;
    if (auto found = m_completionDelegate->completionsForPartialWordRange(this, word, &selectedIndex, &partial))
        entries = std::move(*found);
    entries = sortedCompletions(std::move(entries));
    VTLogHelper::sharedInstance().logErrorMessage(QStringLiteral("VTTextView::getCompletions"),
                                                  QStringLiteral("com.veltrano.tabulo.slow.vttextview.getcompletions"),
                                                  {{QStringLiteral("ResultCount"), qint64(entries.size())}},
                                                  double(stopwatch->elapsedSeconds()), 0.5);
    if (index)
        *index = selectedIndex;
    if (partialRange)
        *partialRange = partial;
    return entries;
}

QList<VTAutocompleteEntry> VTTextView::sortedCompletions(QList<VTAutocompleteEntry> entries)
{
    // The order of sortCompletions, with a key made once for each run of entries of the
    // same text rather than at every comparison: a large schema offers tens of thousands
    // of names, most of them in runs (a column of the same name in many tables) or in
    // order already (the table names).
    struct Run
    {
        bool punctuation;
        QString key;
        qsizetype first;
        qsizetype count;
    };
    // Neighbours with equal text share a run: "id", "id", "name" give one run of 2 starting at 0
    // and one of 1 starting at 2. Whole runs are moved, so the entries inside one keep their
    // order.
    QList<Run> runs;
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString& text = entries.at(i).text();
        if (i > 0 && text == entries.at(i - 1).text())
            ++runs.last().count;
        else
            runs.append({beginsWithPunctuation(text), foldedForSorting(text), i, 1});
    }
    const auto before = [](const Run& a, const Run& b) {
        // Names that begin with punctuation go last. This has to agree with sortCompletions(),
        // which gives the same order for two single texts.
        if (a.punctuation != b.punctuation)
            return !a.punctuation;
        return a.key.compare(b.key) < 0;
    };
    if (std::is_sorted(runs.cbegin(), runs.cend(), before))
        return entries;
    // The sort is stable, so runs whose keys are equal, such as "ID" and "id", stay in the order
    // the entries came in.
    std::stable_sort(runs.begin(), runs.end(), before);
    QList<VTAutocompleteEntry> sorted;
    sorted.reserve(entries.size());
    // The list was taken by value, so its entries can be moved out. Each index belongs to exactly
    // one run, and no entry is moved twice.
    for (const Run& run : std::as_const(runs))
        for (qsizetype i = run.first; i < run.first + run.count; ++i)
            sorted.append(std::move(entries[i]));
    return sorted;
}

int VTTextView::sortCompletions(const QString& text, const QString& other)
{
    const bool punctuation = beginsWithPunctuation(text);
    const bool otherPunctuation = beginsWithPunctuation(other);
    if (punctuation != otherPunctuation)
        return punctuation ? 1 : -1;
    return foldedForSorting(text).compare(foldedForSorting(other));
}

void VTTextView::updateCompletion()
{
    // Follows the same two routes as doCompletion(), but for a list that is already open. The user
    // may have closed it before a background answer arrives, hence the second test inside the
    // function. The suggested index is not used.
    if (!m_completionsWindow)
        return;
    m_selectedRangeBeforeCompletionWindow = selectedRange();
    const bool inBackground = requestCompletionsInBackground(
        [this](const QList<VTAutocompleteEntry>& entries, VTRange partialRange, qsizetype,
               const VTTextViewCompletionsWindow::ColumnWidths& widths) {
            if (m_completionsWindow)
                showUpdatedCompletions(entries, partialRange, widths);
        });
    if (inBackground)
        return;
    VTRange partialRange;
    qsizetype index = 0;
    const QList<VTAutocompleteEntry> entries = getCompletions(&partialRange, &index);
    showUpdatedCompletions(entries, partialRange, std::nullopt);
}

void VTTextView::showUpdatedCompletions(const QList<VTAutocompleteEntry>& entries, VTRange partialRange,
                                        const std::optional<VTTextViewCompletionsWindow::ColumnWidths>& widths)
{
    VTLogHelper& log = VTLogHelper::sharedInstance();
    // Nothing matches what was typed, so the list goes. insertText() took the preview out before
    // it asked for this update, so the text needs no correction.
    if (entries.isEmpty()) {
        log.logMessage(QStringLiteral("updateCompletion called, but found no possibilities. Going to exit."));
        cancelCompletionWithoutDoingAnyReplacements();
        return;
    }
    m_partialWordBeforeCompletionWindow = m_textStorage->substring(partialRange);
    m_insertPartialWordLocation = partialRange.end();
    log.logMessage(QStringLiteral("updateCompletion called with partial word (%@)."), m_partialWordBeforeCompletionWindow);
    if (entries.size() == 1
        && entries.first().text().compare(m_partialWordBeforeCompletionWindow, Qt::CaseInsensitive) == 0) {
        // The word is complete.
        cancelCompletionAndRemovePartialText();
        return;
    }
    m_completionsWindow->setCompletions(entries, m_partialWordBeforeCompletionWindow);
    // The rows are new ones, so the former selection means nothing and the first entry is chosen.
    m_completionsWindow->completionsTableView()->selectRowAlone(0);
    m_completionsWindow->updateWindowLocation(widths);
}

void VTTextView::navigateCompletion()
{
    // Shows the chosen entry in the text as a preview. The former preview is taken out first, then
    // the part of the entry beyond the typed characters goes in: with "us" typed and "users"
    // chosen, that is "ers" behind the "us". The flag stays up throughout, so scrolling caused by
    // these edits does not close the list.
    if (!m_completionsWindow)
        return;
    const QString entry = m_completionsWindow->selectedCompletion(false);
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("navigateCompletion (%@)"), entry);
    m_isUpdatingAutoComplete = true;
    removeCompletionText();
    // Read after the former preview has gone, so the position holds for the text without one.
    const VTRange selection = selectedRange();
    const bool wasEmpty = textLength() == 0;
    const qsizetype partialLength = m_partialWordBeforeCompletionWindow.size();
    const QString rest = entry.mid(partialLength);
    const qsizetype location = std::clamp<qsizetype>(m_insertPartialWordLocation, 0, textLength());
    bool inserted = false;
    if (!rest.isEmpty() && shouldChangeTextInRange(VTRange(location, 0), rest)) {
        QTextCursor cursor(document());
        cursor.setPosition(int(location));
        cursor.beginEditBlock();
        cursor.insertText(rest);
        cursor.endEditBlock();
        // The number of undo steps right after the insertion lets removeCompletionText() see
        // whether another edit has come since.
        m_undoStepsAfterPreview = document()->availableUndoSteps();
        inserted = true;
    }
    if (wasEmpty && inserted)
        setFont(themeFont(font()));
    // Only text that went in is a preview: a refused insertion must leave nothing that
    // a later clean-up would delete as if it were one.
    const qsizetype previewLength = TrimmingAdditions::stringByTrimmingTrailingCharactersInSet(
                                        TrimmingAdditions::stringByTrimmingLeadingCharactersInSet(
                                            rest, VTCharacterSet::whitespaceAndNewline()),
                                        VTCharacterSet::whitespaceAndNewline())
                                        .size();
    m_partialWordCompletionRange = inserted ? VTRange(location, previewLength) : VTRange(VTNotFound, VTNotFound);
    // An insertion at the caret pushes the caret behind the new text. It goes back in front of the
    // preview, so that the next character typed continues the word.
    setSelectedRange(selection);
    updateExtraSelections();
    viewport()->update();
    m_isUpdatingAutoComplete = false;
}

void VTTextView::insertCompletion()
{
    if (!m_completionsWindow)
        return;
    const QString entry = m_completionsWindow->selectedCompletion(false);
    const QString escaped = m_completionsWindow->selectedCompletion(true);
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("insertCompletion (%@) (%@)"), entry,
                                             entry == escaped ? QStringLiteral("exact") : QStringLiteral("extended"));
    // The preview is taken out and the rest of the entry inserted afresh, so that accepting works
    // the same whether or not the entry was being previewed. The caret is read in between, when
    // the text holds just what the user typed.
    removeCompletionText();
    const qsizetype caret = selectedRange().location;
    const qsizetype partialLength = m_partialWordBeforeCompletionWindow.size();
    if (!entry.isEmpty()) {
        const qsizetype location = std::clamp<qsizetype>(m_insertPartialWordLocation, 0, textLength());
        // The characters typed stay as typed; only the rest of the entry goes in.
        m_isUpdatingAutoComplete = true;
        replaceCharactersInRange(VTRange(location, 0), entry.mid(partialLength));
        m_isUpdatingAutoComplete = false;
    }
    cleanupCompletion();
    // With "us" typed at the start, the caret at 2 and "users" chosen, 2 + 5 - 2 puts the caret at
    // 5, behind the word.
    const qsizetype after = std::clamp<qsizetype>(caret + entry.size() - partialLength, 0, textLength());
    setSelectedRange(VTRange(after, 0));
}

bool VTTextView::isAutocompleteWindowVisible() const
{
    return m_completionsWindow && m_completionsWindow->isVisible();
}

void VTTextView::invalidateAutocomplete()
{
    stopCompletionTimer();
    // Entries still being gathered are not shown any more.
    ++m_completionRequest;
    if (isAutocompleteWindowVisible())
        cancelCompletionAndRemovePartialText();
}

void VTTextView::removeCompletionText()
{
    // Without a preview there is nothing to take out; a range with a place but no length is simply
    // forgotten. Otherwise the flag is raised for the edit and then given its former value, not
    // false, because navigateCompletion() calls this with the flag already up.
    const VTRange preview = m_partialWordCompletionRange;
    if (preview.location == VTNotFound || preview.length <= 0) {
        if (preview.location != VTNotFound) {
            m_partialWordCompletionRange = VTRange(VTNotFound, VTNotFound);
            updateExtraSelections();
        }
        return;
    }
    if (preview.end() <= textLength() && shouldChangeTextInRange(preview, QString())) {
        const bool wasUpdating = m_isUpdatingAutoComplete;
        m_isUpdatingAutoComplete = true;
        QTextCursor cursor(document());
        cursor.setPosition(int(preview.location));
        cursor.setPosition(int(preview.end()), QTextCursor::KeepAnchor);
        // Taking the preview out joins the step that put it in, when nothing came after.
        if (document()->availableUndoSteps() == m_undoStepsAfterPreview)
            cursor.joinPreviousEditBlock();
        else
            cursor.beginEditBlock();
        cursor.removeSelectedText();
        cursor.endEditBlock();
        m_isUpdatingAutoComplete = wasUpdating;
    }
    // No document has -1 undo steps, so a later removal cannot join a step that is not the
    // preview's.
    m_undoStepsAfterPreview = -1;
    m_partialWordCompletionRange = VTRange(VTNotFound, VTNotFound);
    updateExtraSelections();
}

void VTTextView::detachAndCloseCompletionsWindow()
{
    if (!m_completionsWindow)
        return;
    VTTextViewCompletionsWindow* list = m_completionsWindow;
    // Disconnected before close(), since a windowWillClose sent from there would lead through
    // completionsWindowWillClose() back into the cancelling already under way. The member still
    // points at the list afterwards; cleanupCompletion() clears it.
    disconnect(list, nullptr, this, nullptr);
    list->completionsTableView()->setNavigateAction({});
    list->completionsTableView()->setDoubleAction({});
    list->close();
}

void VTTextView::cancelCompletionAndRemovePartialText()
{
    if (!m_completionsWindow)
        return;
    // The preview has to be taken out while its range is still known, because cleanupCompletion()
    // forgets it. Without a list the method returns above and the text stays as it is.
    removeCompletionText();
    detachAndCloseCompletionsWindow();
    cleanupCompletion();
}

void VTTextView::cancelCompletionWithoutDoingAnyReplacements()
{
    if (!m_completionsWindow)
        return;
    // A preview still in the text stays there as ordinary characters, since its range is
    // forgotten. Callers that want it gone take it out first, as insertText() does.
    detachAndCloseCompletionsWindow();
    cleanupCompletion();
}

void VTTextView::cleanupCompletion()
{
    if (m_completionsWindow) {
        detachAndCloseCompletionsWindow();
        // The call may come from the list's own double-click action, so the window has to outlive
        // the present call and is deleted from the event loop.
        m_completionsWindow->deleteLater();
    }
    m_completionsWindow = nullptr;
    m_partialWordBeforeCompletionWindow.clear();
    m_partialWordCompletionRange = VTRange(VTNotFound, VTNotFound);
    m_undoStepsAfterPreview = -1;
    updateExtraSelections();
}

void VTTextView::completionsWindowWillClose()
{
    // While the application is quitting, a closing list must not set off another edit of the text.
    if (m_applicationIsTerminating)
        return;
    cancelCompletionAndRemovePartialText();
}

void VTTextView::onUndoRedo()
{
    // The text is left alone on purpose: taking the preview out would be an edit of its own and
    // would change the undo steps just before Qt uses them.
    cancelCompletionWithoutDoingAnyReplacements();
    stopCompletionTimer();
}

void VTTextView::onUndo()
{
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("VTTextView - Undo"));
    onUndoRedo();
}

void VTTextView::onRedo()
{
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("VTTextView - Redo"));
    onUndoRedo();
}

void VTTextView::focusOutEvent(QFocusEvent* event)
{
    // Done before the base class acts, so the preview is out of the text by the time the view has
    // lost the focus.
    cancelCompletionAndRemovePartialText();
    QPlainTextEdit::focusOutEvent(event);
}

void VTTextView::beep()
{
    QApplication::beep();
}

// ---------------------------------------------------------------------------------
// Clipboard

QString VTTextView::textToHtml(const QString& text)
{
    QString html = text;
    html.remove(QLatin1Char('\r'));
    // The ampersand has to be replaced first. "a<b" becomes "a&lt;b"; with "<" replaced earlier,
    // the ampersand of "&lt;" would itself be escaped and the reader would see "&lt;" instead of
    // "<".
    html.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    html.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    html.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    html.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    html.replace(QLatin1Char('\''), QLatin1String("&#039;"));
    html.replace(LineFeed, QLatin1String("<br />"));
    return html;
}

QString VTTextView::htmlForAttributedString(const VTMutableAttributedString& string) const
{
    const QColor textColor = palette().color(QPalette::Active, QPalette::Text);
    QString html = QStringLiteral("<meta charset='utf-8'><div style=\"background-color: %1\">")
                       .arg(Hex::hexadecimalValue(palette().color(QPalette::Active, QPalette::Base)));
    QString openStyle;
    bool preOpen = false;
    for (qsizetype index = 0; index < string.length();) {
        VTRange run;
        const QTextCharFormat format = string.attributesAtIndex(index, &run);
        const qsizetype stop = std::min(run.end(), string.length());
        const QString text = textToHtml(string.string().mid(index, stop - index));
        // Runs in the same font family share one pre element, which keeps blanks and indentation;
        // it is closed and a new one opened only when the family changes. A run that names no font
        // goes into whatever element is open.
        if (format.hasProperty(QTextFormat::FontFamilies) || format.hasProperty(QTextFormat::FontFamily)) {
            const QString style = QStringLiteral("font-family: %1;").arg(format.font().family());
            if (!preOpen || style.compare(openStyle, Qt::CaseInsensitive) != 0) {
                if (preOpen)
                    html += QLatin1String("</pre>");
                html += QStringLiteral("<pre style=\"%1 \">").arg(style);
                preOpen = true;
                openStyle = style;
            }
        }
        // A run the highlighter left uncoloured shows in the text colour.
        const QColor color = format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color() : textColor;
        // The text is appended after arg() has done its work, so a "%1" in the SQL is not taken
        // for a placeholder.
        html += QStringLiteral("<span style=\"color: %1;\">").arg(Hex::hexadecimalValue(color)) + text
            + QLatin1String("</span>");
        index = stop;
    }
    if (preOpen)
        html += QLatin1String("</pre>");
    html += QLatin1String("</div></meta>");
    return html;
}

QMimeData* VTTextView::createMimeDataFromSelection() const
{
    const VTRange selection = selectedRange();
    VTLogHelper& log = VTLogHelper::sharedInstance();
    log.logMessage(QStringLiteral("VTTextView starting copy of %ld characters"), qint64(selection.length));
    const auto timer = MachTimer::startTimer();

    const QString plain = m_textStorage->substring(selection);
    VTMutableAttributedString copy;
    // The selection is offered as plain text, RTF and HTML, and the program pasting it chooses.
    // The two rich forms are made from the same copy. Without an enabled highlighter that copy has
    // no colours, just the view's font set over its whole length.
    if (m_syntaxHighlighter && m_syntaxHighlighter->isEnabled()) {
        copy = m_syntaxHighlighter->highlightedAttributedStringForRange(selection);
    } else {
        copy = VTMutableAttributedString(plain);
        if (copy.length() > 0) {
            QTextCharFormat format;
            format.setFont(font());
            const QMap<int, QVariant> properties = format.properties();
            for (auto it = properties.cbegin(); it != properties.cend(); ++it)
                copy.addAttribute(it.key(), it.value(), VTRange(0, copy.length()));
        }
    }
    if (copy.length() > 0)
        copy.addAttribute(QTextFormat::BackgroundBrush, palette().color(QPalette::Active, QPalette::Base),
                          VTRange(0, copy.length()));

    // The caller becomes the owner of the returned object, as Qt expects of this method.
    auto* data = new QMimeData;
    data->setText(plain);
    const QByteArray rtf = VTRTFWriter::rtfFromAttributedString(copy, palette().color(QPalette::Active, QPalette::Text));
    if (!rtf.isEmpty())
        data->setData(QStringLiteral("text/rtf"), rtf);
    const QString html = htmlForAttributedString(copy);
    if (!html.isEmpty())
        data->setHtml(html);
    log.logMessage(QStringLiteral("VTTextView copy (including RTF) took %0.2f seconds."), double(timer->elapsedSeconds()));
    return data;
}

bool VTTextView::canInsertFromMimeData(const QMimeData* source) const
{
    return !droppedFilePath(source).isEmpty() || source->hasText() || source->hasHtml();
}

void VTTextView::insertFromMimeData(const QMimeData* source)
{
    if (isAutocompleteWindowVisible())
        cancelCompletionAndRemovePartialText();
    // Plain text only, whatever the source offers.
    QMimeData plain;
    // HTML is turned into text only when no plain text is offered. The base class gets a new
    // object that holds nothing else, so it has no other format to choose.
    if (source->hasText())
        plain.setText(source->text());
    else if (source->hasHtml())
        plain.setText(QTextDocumentFragment::fromHtml(source->html()).toPlainText());
    if (plain.hasText())
        QPlainTextEdit::insertFromMimeData(&plain);
    stopCompletionTimer();
    setFont(themeFont(font()));
    viewport()->update();
}

// ---------------------------------------------------------------------------------
// Drop

QString VTTextView::droppedFilePath(const QMimeData* data) const
{
    if (!data || !data->hasUrls())
        return QString();
    // Only the first address counts, and it must be a local file. An empty result sends callers
    // down the ordinary route for text.
    const QList<QUrl> urls = data->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile())
        return QString();
    return urls.first().toLocalFile();
}

bool VTTextView::loadDroppedFile(const QString& path)
{
    // The file is read and decoded completely before the first edit, so a file that cannot be used
    // leaves the text as it was. The contents replace the whole text in one undo step; a read-only
    // view refuses, and the result is false.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    // In stateless mode a character cut off at the end of the file counts as an error, rather than
    // being held back to wait for more bytes.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("Dropped file is not UTF-8 text: %@"), path);
        return false;
    }
    if (!replaceCharactersInRange(VTRange(0, textLength()), text))
        return false;
    setSelectedRange(VTRange(0, 0));
    setFocus(Qt::OtherFocusReason);
    return true;
}

bool VTTextView::handleFileDrag(QDragMoveEvent* event) const
{
    // True means that the event is settled, which includes the refusal in a read-only view. False
    // leaves it to the base class, which deals with dragged text.
    if (droppedFilePath(event->mimeData()).isEmpty())
        return false;
    if (isReadOnly())
        event->ignore();
    else
        event->acceptProposedAction();
    return true;
}

void VTTextView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!handleFileDrag(event))
        QPlainTextEdit::dragEnterEvent(event);
}

void VTTextView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!handleFileDrag(event))
        QPlainTextEdit::dragMoveEvent(event);
}

void VTTextView::dropEvent(QDropEvent* event)
{
    const QString path = droppedFilePath(event->mimeData());
    if (!path.isEmpty()) {
        // A dropped file does not reach the base class, even when loading it fails. The ignore
        // action then tells the source of the drag that nothing was taken.
        if (loadDroppedFile(path)) {
            event->acceptProposedAction();
        } else {
            event->setDropAction(Qt::IgnoreAction);
            event->ignore();
        }
        return;
    }
    QPlainTextEdit::dropEvent(event);
    if (event->isAccepted())
        setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------------
// Format, print, sheets

void VTTextView::onFormatQuery()
{
    // One run at a time, and none for a read-only or an empty text. The source is captured so that
    // formatFinished() can see whether the text is still the one sent, and the QPointer covers a
    // view that is gone before the formatter answers.
    if (m_queryFormatter->isRunning() || !shouldChangeTextInRange(VTRange(0, textLength()), QString()))
        return;
    const QString source = string();
    if (source.isEmpty())
        return;
    QPointer<VTTextView> view(this);
    m_queryFormatter->format(source, [view, source](const QString& formatted, const VTError* error) {
        if (view)
            view->formatFinished(source, formatted, error);
    });
}

void VTTextView::formatFinished(const QString& source, const QString& formatted, const VTError* error)
{
    const QString message = tr("The query could not be formatted.");
    if (error) {
        VTLogHelper::sharedInstance().logMessage(QStringLiteral("Format query failed: %@"), error->localizedDescription());
        Blocks::showSheetModalForWindow(this, message, error->localizedDescription(), QMessageBox::Warning, QString(),
                                        {tr("OK")}, nullptr, nullptr);
        return;
    }
    // The user may have typed while PHP ran; their text wins over the older one formatted.
    if (string() != source) {
        Blocks::showSheetModalForWindow(this, message, tr("The text changed while it was being formatted."),
                                        QMessageBox::Warning, QString(), {tr("OK")}, nullptr, nullptr);
        return;
    }
    // The text is still exactly the source at this point, so replacing all of it loses nothing,
    // and one undo brings the unformatted query back.
    replaceCharactersInRange(VTRange(0, textLength()), formatted);
    stopCompletionTimer();
}

void VTTextView::onToggleSyntaxHighlightDebug()
{
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("Syntax highlight debug toggled: %@"),
                                             m_syntaxHighlightDebugItem->text());
    // The menu item has already changed its mark when it sends this.
    if (m_syntaxHighlighter)
        m_syntaxHighlighter->setDebugEnabled(m_syntaxHighlightDebugItem->isChecked());
    viewport()->update();
}

void VTTextView::onRehighlight()
{
    highlight();
    setFont(themeFont(font()));
}

void VTTextView::onSelectRange()
{
    m_selectTextRangeWindowController = VTSelectTextRangeWindowController::beginSheetForTextView(this);
}

void VTTextView::onGoToLine()
{
    m_goToLineWindowController = VTGoToLineWindowController::beginSheetForTextView(this);
}

void VTTextView::printToDevice(QPagedPaintDevice* device) const
{
    // A coloured copy laid out to the page: the page width decides the line breaks.
    QTextDocument copy;
    // A document of its own is needed because printing lays the text out anew, which must not
    // disturb the view. The highlighter is asked for the whole text here, since paintEvent()
    // colours just what has been on screen.
    copy.setDefaultFont(font());
    QTextCursor cursor(&copy);
    const VTRange whole(0, textLength());
    if (m_syntaxHighlighter && m_syntaxHighlighter->isEnabled() && whole.length > 0) {
        const VTMutableAttributedString coloured = m_syntaxHighlighter->highlightedAttributedStringForRange(whole);
        for (qsizetype index = 0; index < coloured.length();) {
            VTRange run;
            const QTextCharFormat format = coloured.attributesAtIndex(index, &run);
            // A run reported past the end is cut to the copy's length, so the index stops exactly
            // there.
            const qsizetype stop = std::min(run.end(), coloured.length());
            cursor.insertText(coloured.string().mid(index, stop - index), format);
            index = stop;
        }
    } else {
        cursor.insertText(string());
    }
    copy.print(device);
}

void VTTextView::printDocument()
{
    auto printer = std::make_shared<QPrinter>();
    auto* dialog = new QPrintDialog(printer.get(), window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    QPointer<VTTextView> view(this);
    // The connection keeps the printer alive as long as the dialog that prints on it.
    connect(dialog, &QDialog::accepted, this, [view, printer] {
        if (view)
            view->printToDevice(printer.get());
    });
    // Returns at once; the printing happens later, in the function connected above, and not at all
    // if the user cancels.
    dialog->open();
}

// ---------------------------------------------------------------------------------
// Context menu

void VTTextView::initializeContextMenu()
{
    // These actions are made once, with the view as parent, and added to each context menu. They
    // therefore outlive the menus, which delete themselves on closing.
    m_formatMenuItem = new QAction(tr("Format query"), this);
    connect(m_formatMenuItem, &QAction::triggered, this, &VTTextView::onFormatQuery);

    m_debugMenu = new QMenu(tr("Debug"), this);
    m_debugMenuItem = m_debugMenu->menuAction();
    m_debugMenuItem->setData(DebugMenuItemTag);
    m_syntaxHighlightDebugItem = m_debugMenu->addAction(tr("Syntax highlight"));
    m_syntaxHighlightDebugItem->setCheckable(true);
    connect(m_syntaxHighlightDebugItem, &QAction::triggered, this, &VTTextView::onToggleSyntaxHighlightDebug);
    connect(m_debugMenu->addAction(tr("Force re-highlight")), &QAction::triggered, this, &VTTextView::onRehighlight);
    connect(m_debugMenu->addAction(tr("Select range")), &QAction::triggered, this, &VTTextView::onSelectRange);
}

QMenu* VTTextView::defaultMenu(QPoint position)
{
    QMenu* menu = createStandardContextMenu(position);
    // The only submenu of the standard menu inserts writing-direction marks.
    const QList<QAction*> actions = menu->actions();
    for (qsizetype k = actions.size() - 1; k >= 0; --k) {
        if (actions.at(k)->menu())
            menu->removeAction(actions.at(k));
    }
    // Qt's own actions do the undoing and selecting; the added slots just bring the completion
    // state into line. The actions are recognised by the object names Qt gives them, because their
    // captions change with the language.
    for (QAction* action : menu->actions()) {
        const QString name = action->objectName();
        if (name == QLatin1String("edit-undo"))
            connect(action, &QAction::triggered, this, &VTTextView::onUndo);
        else if (name == QLatin1String("edit-redo"))
            connect(action, &QAction::triggered, this, &VTTextView::onRedo);
        else if (name == QLatin1String("select-all"))
            connect(action, &QAction::triggered, this, &VTTextView::invalidateAutocomplete);
    }
    return menu;
}

QMenu* VTTextView::menuForEvent(QPoint position)
{
    // The standard menu enables its entries by the text and selection of the moment, so a preview
    // has to be gone before the menu is made.
    invalidateAutocomplete();
    QMenu* menu = defaultMenu(position);
    const QList<QAction*> actions = menu->actions();
    const qsizetype tagged = actions.indexOf(m_debugMenuItem);
    if (tagged >= 3) {
        for (qsizetype k = tagged; k >= tagged - 3; --k)
            menu->removeAction(actions.at(k));
    }
    m_formatMenuItem->setEnabled(!isReadOnly());
    menu->addSeparator();
    menu->addAction(m_formatMenuItem);
    menu->addSeparator();
    menu->addAction(m_debugMenuItem);
    return menu;
}

void VTTextView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = menuForEvent(event->pos());
    // popup() returns while the menu is still open, so the menu cannot be deleted here and has to
    // do it itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// ---------------------------------------------------------------------------------
// Diagnostics

QString VTTextView::debugTimeDisplay() const
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

void VTTextView::addToDebugHistory(const QVariantMap& entry)
{
    // Adds the time and the state of the completion list to a copy of the entry. The newest entry
    // is first, and the oldest ones drop off the end beyond the limit, so the history does not
    // grow with the life of the view.
    QVariantMap stamped = entry;
    stamped.insert(QStringLiteral("x.when"), debugTimeDisplay());
    stamped.insert(QStringLiteral("x.self"), pointerText(this));
    stamped.insert(QStringLiteral("x.completionsWindow"), pointerText(m_completionsWindow.data()));
    stamped.insert(QStringLiteral("x.completionsWindow.isVisible"),
                   isAutocompleteWindowVisible() ? QStringLiteral("YES") : QStringLiteral("NO"));
    m_debugHistory.prepend(stamped);
    while (m_debugHistory.size() > DebugHistoryLength)
        m_debugHistory.removeLast();
}
