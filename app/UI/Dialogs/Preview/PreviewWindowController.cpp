#include "PreviewWindowController.h"

#include "SQLiteChange.h"
#include "SQLiteDocument.h"
#include "SQLiteSheetEditor.h"
#include "SheetButtonBox.h"
#include "VTHighlightableLayoutManager.h"
#include "VTTextDiff.h"
#include "VTTextView.h"
#include "VTTextViewCompletionDelegateHelper.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>
#include <QTextLayout>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

PreviewWindowController::PreviewWindowController(QWidget* parent)
    : SheetController(parent)
{
    setObjectName(QStringLiteral("PreviewWindowController"));
    setWindowTitle(QStringLiteral("Preview"));
}

PreviewWindowController::~PreviewWindowController()
{
    // The highlighters report to this sheet until their editors go.
    for (VTTextView* editor : {m_leftTextView.data(), m_rightTextView.data()}) {
        if (editor && editor->syntaxHighlighter())
            editor->syntaxHighlighter()->setDelegate(nullptr);
    }
}

const QColor& PreviewWindowController::deletionColor()
{
    static const QColor color = QColor::fromRgbF(1, 0, 0, 0.5f);
    return color;
}

const QColor& PreviewWindowController::insertionColor()
{
    static const QColor color = QColor::fromRgbF(0, 1, 0, 0.5f);
    return color;
}

SQLiteDocument* PreviewWindowController::sqlDocument() const
{
    return m_sqlDocument;
}

void PreviewWindowController::setSqlDocument(SQLiteDocument* document)
{
    m_sqlDocument = document;
}

void PreviewWindowController::setChange(const std::shared_ptr<SQLiteChange>& change)
{
    m_change = change;
}

void PreviewWindowController::buildWindow()
{
    resize(900, 480);
    auto* layout = new QVBoxLayout(this);
    auto* editors = new QHBoxLayout;
    for (QPointer<VTTextView>* editor : {&m_leftTextView, &m_rightTextView}) {
        *editor = new VTTextView(this);
        // Lines are never wrapped: long lines scroll sideways, so that both sides line up.
        (*editor)->setLineWrapMode(QPlainTextEdit::NoWrap);
        editors->addWidget(*editor);
    }
    m_leftTextView->setObjectName(QStringLiteral("leftTextView"));
    m_rightTextView->setObjectName(QStringLiteral("rightTextView"));
    m_leftTextView->setReadOnly(true);
    layout->addLayout(editors, 1);

    // Return belongs to the editor.
    SheetButtonBox::add(layout, this, QStringLiteral("OK"), [this] { onAccept(); }, [this] { onCancel(); }, false);
}

void PreviewWindowController::windowDidLoad()
{
    m_names = SQLiteSheetEditor::makeNameSource(m_sqlDocument);
    for (VTTextView* editor : {m_leftTextView.data(), m_rightTextView.data()}) {
        SQLiteSheetEditor::attachHighlighter(editor, m_sqlDocument, m_names.get(), this);
        // Once: the preview does not follow later changes of the preferences.
        SQLiteSheetEditor::applyPreferences(editor, m_sqlDocument);
    }
    m_leftTextView->setPlainText(m_change ? m_change->origionalSQL() : QString());
    m_rightTextView->setPlainText(m_change ? m_change->updatedSQL() : QString());
    m_leftTextView->highlight();
    m_rightTextView->highlight();
    // With colouring switched off the highlighter makes no passes after edits; the marks
    // still follow them. Only a change of the characters counts: marking itself changes
    // formats.
    connect(m_rightTextView->document(), &QTextDocument::contentsChange, this, [this] {
        VTSyntaxHighlighter* highlighter = m_rightTextView ? m_rightTextView->syntaxHighlighter() : nullptr;
        if (!highlighter || highlighter->text() == m_markedRightText)
            return;
        // An emptied text gets no pass either way: the marks of the last one go.
        if (highlighter->textLength() == 0) {
            clearMarks(m_leftTextView->document());
            clearMarks(m_rightTextView->document());
            m_markedRightText.clear();
            return;
        }
        if (!highlighter->isEnabled())
            markDifferences();
    });
    m_rightTextView->setFocus();
}

QString PreviewWindowController::getCode() const
{
    return m_rightTextView ? m_rightTextView->string() : QString();
}

void PreviewWindowController::onAccept()
{
    endSheetWithReturnCode(1);
}

void PreviewWindowController::onCancel()
{
    endSheetWithReturnCode(0);
}

QStringList PreviewWindowController::tableNames() const
{
    return m_sqlDocument ? m_sqlDocument->tableNames() : QStringList();
}

QStringList PreviewWindowController::columnNames() const
{
    return m_sqlDocument ? m_sqlDocument->columnNames() : QStringList();
}

void PreviewWindowController::highlighterFinishedHighlighting(VTSyntaxHighlighter* highlighter, VTRange range)
{
    Q_UNUSED(range)
    if (!m_rightTextView || !m_leftTextView || highlighter != m_rightTextView->syntaxHighlighter()
        || highlighter->textLength() == 0 || !m_leftTextView->syntaxHighlighter())
        return;
    markDifferences();
    spdlog::info("Highlighter finished");
}

void PreviewWindowController::clearMarks(QTextDocument* document)
{
    // Straight on the lines' display formats: a mark left past the end of a line that
    // was shortened since would otherwise colour what is typed there next.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        QList<QTextLayout::FormatRange> formats = block.layout()->formats();
        bool changed = false;
        for (qsizetype i = formats.size() - 1; i >= 0; --i) {
            QTextCharFormat& format = formats[i].format;
            if (!format.hasProperty(QTextFormat::BackgroundBrush) && !format.hasProperty(QTextFormat::FontStrikeOut))
                continue;
            format.clearProperty(QTextFormat::BackgroundBrush);
            format.clearProperty(QTextFormat::FontStrikeOut);
            if (format.properties().isEmpty())
                formats.removeAt(i);
            changed = true;
        }
        if (!changed)
            continue;
        block.layout()->setFormats(formats);
        document->markContentsDirty(block.position(), block.length());
    }
}

void PreviewWindowController::markDifferences()
{
    // The texts as the highlighters hold them during their pass (the editors' own texts
    // may not have caught up with the edit yet), line breaks one character each, so that
    // the offsets of the runs are positions in the editors.
    const QString left = m_leftTextView->syntaxHighlighter()->text();
    const QString right = m_rightTextView->syntaxHighlighter()->text();
    m_markedRightText = right;
    VTHighlightableLayoutManager leftTarget(m_leftTextView->document()->documentLayout());
    VTHighlightableLayoutManager rightTarget(m_rightTextView->document()->documentLayout());
    // The marks of the previous pass go first: text that became equal loses its colour.
    clearMarks(m_leftTextView->document());
    clearMarks(m_rightTextView->document());
    leftTarget.beginEditing();
    rightTarget.beginEditing();
    qsizetype leftOffset = 0;
    qsizetype rightOffset = 0;
    // The first change: the deletes and inserts between the first two equal runs.
    enum class FirstChange { Before, In, After } first = FirstChange::Before;
    m_firstLeftChange = m_firstLeftChangeEnd = m_firstRightChange = m_firstRightChangeEnd = -1;
    for (const VTTextDiff::Run& run : VTTextDiff::diff(left, right)) {
        const qsizetype length = run.text.size();
        if (run.operation == VTTextDiff::Operation::Equal) {
            if (first == FirstChange::In)
                first = FirstChange::After;
        } else if (first == FirstChange::Before) {
            first = FirstChange::In;
            m_firstLeftChange = m_firstLeftChangeEnd = leftOffset;
            m_firstRightChange = m_firstRightChangeEnd = rightOffset;
        }
        switch (run.operation) {
        case VTTextDiff::Operation::Equal:
            leftOffset += length;
            rightOffset += length;
            break;
        case VTTextDiff::Operation::Delete:
            leftTarget.addAttribute(QTextFormat::BackgroundBrush, QBrush(deletionColor()), VTRange(leftOffset, length));
            leftOffset += length;
            if (first == FirstChange::In)
                m_firstLeftChangeEnd = leftOffset;
            break;
        case VTTextDiff::Operation::Insert:
            rightTarget.addAttribute(QTextFormat::BackgroundBrush, QBrush(insertionColor()),
                                     VTRange(rightOffset, length));
            rightOffset += length;
            if (first == FirstChange::In)
                m_firstRightChangeEnd = rightOffset;
            break;
        }
    }
    leftTarget.endEditing();
    rightTarget.endEditing();
    revealFirstChange();
}

void PreviewWindowController::showEvent(QShowEvent* event)
{
    SheetController::showEvent(event);
    // The editors have their sizes now; the marks may have been made before.
    revealFirstChange();
}

void PreviewWindowController::revealFirstChange()
{
    if (m_firstChangeRevealed || !isVisible() || !m_leftTextView || !m_rightTextView || m_firstLeftChange < 0)
        return;
    // Only when the sheet opens: after that the view is the user's, and edits keep the
    // caret in sight themselves.
    m_firstChangeRevealed = true;
    reveal(m_leftTextView, m_firstLeftChange, m_firstLeftChangeEnd);
    reveal(m_rightTextView, m_firstRightChange, m_firstRightChangeEnd);
}

void PreviewWindowController::reveal(VTTextView* editor, qsizetype from, qsizetype to)
{
    // Lines are not wrapped, so a change far along a line is out of sight: the editor
    // scrolls down to its line and sideways until it shows, with some text before it.
    QTextCursor cursor(editor->document());
    cursor.setPosition(int(std::min<qsizetype>(from, editor->document()->characterCount() - 1)));
    editor->setTextCursor(cursor);
    editor->ensureCursorVisible();
    QScrollBar* sideways = editor->horizontalScrollBar();
    const int start = editor->cursorRect(cursor).left() + sideways->value();
    QTextCursor endCursor = cursor;
    endCursor.setPosition(int(std::min<qsizetype>(to, editor->document()->characterCount() - 1)));
    const QRect endRect = editor->cursorRect(endCursor);
    // A change that goes on to a later line is shown from its start.
    const int end = endRect.top() == editor->cursorRect(cursor).top() ? endRect.right() + sideways->value() : start;
    const int width = editor->viewport()->width();
    const int margin = editor->fontMetrics().horizontalAdvance(QLatin1Char('M')) * 2;
    if (end + margin <= width)
        sideways->setValue(0);
    else
        sideways->setValue(std::clamp(std::min(start - width / 4, end + margin - width), 0, sideways->maximum()));
}
