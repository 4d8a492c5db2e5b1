/*
 * Puts three text views in a sheet, starts the schema comparison once they are prepared, and
 * paints the differences as background colours over the SQL. The result comes back through a
 * callback that either ends the sheet with 0 or stores the runs, fills the views and starts their
 * highlighters. The marks are computed from m_diffArray on each request, so the stored runs and
 * the shown texts must come from the same result. m_compared is the gate: until it is set, the
 * marking methods and the highlighter callback return at once.
 */
#include "CompareDatabaseWindowController.h"

#include "CoderTheme.h"
#include "SQLHighlighter.h"
#include "SQLiteConnection.h"
#include "SQLiteDatabaseConnectionDetails.h"
#include "SQLiteDocument.h"
#include "VTLineNumberRuler.h"
#include "VTPreferencesDelegateHelper.h"
#include "VTTextView.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QVBoxLayout>

#include <spdlog/spdlog.h>

namespace {

// Gives each range the same colour and keeps the order. No ranges give an empty list, so a text
// without differences ends up with no marks.
QList<VTTextView::TemporaryBackground> backgrounds(const QList<VTRange>& ranges, const QColor& color)
{
    QList<VTTextView::TemporaryBackground> marks;
    marks.reserve(ranges.size());
    for (const VTRange& range : ranges)
        marks.append({range, color});
    return marks;
}

// The layout reparents content to the new box, so a view created as a child of the sheet ends up
// owned by the box and is destroyed with it.
QWidget* titled(const QString& title, QWidget* content, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(title, box));
    layout->addWidget(content);
    return box;
}

} // namespace

CompareDatabaseWindowController::CompareDatabaseWindowController(QWidget* parent)
    : SheetController(parent)
{
}

CompareDatabaseWindowController::~CompareDatabaseWindowController()
{
    // The highlighters belong to the views, which go with this sheet; they must not call
    // back into it while it is being torn down.
    for (VTTextView* view : {m_leftTextView, m_rightTextView, m_mergedTextView})
        if (view && view->syntaxHighlighter())
            view->syntaxHighlighter()->setDelegate(nullptr);
}

QColor CompareDatabaseWindowController::deletionColor()
{
    static const QColor color = QColor::fromRgbF(1.0f, 0.0f, 0.0f, 0.5f);
    return color;
}

QColor CompareDatabaseWindowController::insertionColor()
{
    static const QColor color = QColor::fromRgbF(0.0f, 1.0f, 0.0f, 0.5f);
    return color;
}

void CompareDatabaseWindowController::buildWindow()
{
    setWindowTitle(tr("Compare Database"));
    m_leftTextView = new VTTextView(this);
    m_rightTextView = new VTTextView(this);
    m_mergedTextView = new VTTextView(this);

    auto* sides = new QSplitter(Qt::Horizontal, this);
    sides->addWidget(titled(tr("This database"), m_leftTextView, sides));
    sides->addWidget(titled(tr("Compared database"), m_rightTextView, sides));
    auto* all = new QSplitter(Qt::Vertical, this);
    all->addWidget(sides);
    all->addWidget(titled(tr("Both, differences marked"), m_mergedTextView, all));

    auto* buttons = new QDialogButtonBox(this);
    m_okButton = buttons->addButton(QDialogButtonBox::Ok);
    m_okButton->setDefault(true);
    connect(m_okButton, &QPushButton::clicked, this, &CompareDatabaseWindowController::onOK);

    auto* layout = new QVBoxLayout(this);
    // The stretch of 1 gives extra height to the panes, while the button row keeps its own height.
    layout->addWidget(all, 1);
    layout->addWidget(buttons);
    resize(900, 640);
}

void CompareDatabaseWindowController::prepareTextView(VTTextView* textView)
{
    // Takes the family from the fixed-width system font but the size from the general one, so the
    // SQL lines up in columns and still matches the size of the rest of the interface.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(QFontDatabase::systemFont(QFontDatabase::GeneralFont).pointSizeF());
    textView->setFont(font);
    // The compare shows; it never edits.
    textView->setReadOnly(true);
    textView->enableLineNumbers();
    if (VTLineNumberRuler* ruler = textView->lineNumberView())
        ruler->setBackgroundColor(QColor::fromRgbF(0.96484375f, 0.96484375f, 0.96484375f, 1.0f));

    // The sheet fills both delegate roles: it is told when a highlighting pass ends, and it
    // supplies the table and column names.
    auto* highlighter = new SQLHighlighter(textView);
    highlighter->setDelegate(this);
    highlighter->setSqlDelegate(this);
    highlighter->setEnabled(VTPreferencesDelegateHelper::sharedInstance().enableSyntaxHighlighting());
    if (const CoderTheme::Pointer theme = CoderTheme::currentTheme())
        highlighter->setTheme(theme);
    textView->setSyntaxHighlighter(highlighter);
    // m_sqlDocument is a QPointer, so it is null when no document was set and also once the
    // document is destroyed. The connection's own keywords and functions are then not added.
    if (m_sqlDocument) {
        if (const auto details = m_sqlDocument->databaseConnectionDetails())
            highlighter->updateKeywordCache(details->sqlKeywords(), details->sqlFunctions());
    }
}

void CompareDatabaseWindowController::windowDidLoad()
{
    for (VTTextView* view : {m_leftTextView, m_rightTextView, m_mergedTextView})
        prepareTextView(view);
    // Started last, because comparisonFinished writes into the views and runs the highlighters
    // that prepareTextView installs.
    SQLiteSchemaComparison::compare(
        m_sourceDatabase, m_targetDatabase,
        [this](const SQLiteSchemaComparison::Result& result) { comparisonFinished(result); }, this);
}

void CompareDatabaseWindowController::comparisonFinished(const SQLiteSchemaComparison::Result& result)
{
    if (result.error.isSet()) {
        // Stored before the sheet ends, so that code reacting to the return code can already read
        // comparisonError(). m_compared stays false, which keeps later highlighter reports from
        // marking anything.
        m_comparisonError = result.error;
        spdlog::error("Comparing the schemas failed: {}", result.error.localizedDescription().toStdString());
        endSheetWithReturnCode(0);
        return;
    }
    // The runs and the flag are set before the texts go in, since a highlighter report that
    // arrives while the flag is false is dropped.
    m_diffArray = result.runs;
    m_compared = true;
    m_mergedTextView->setPlainText(SQLiteSchemaComparison::mergedText(m_diffArray));
    m_leftTextView->setPlainText(result.sourceText);
    m_rightTextView->setPlainText(result.targetText);
    for (VTTextView* view : {m_leftTextView, m_rightTextView, m_mergedTextView})
        view->highlight();
    // Marked now as well: a pass of a highlighter that is switched off never reports.
    highlightSides();
    highlightMerged();
}

// Tells the highlighters apart by pointer. A pass over the right text marks both sides again; a
// pass over the left text alone matches neither branch.
void CompareDatabaseWindowController::highlighterFinishedHighlighting(VTSyntaxHighlighter* highlighter, VTRange)
{
    if (!m_compared || !highlighter)
        return;
    if (m_mergedTextView && highlighter == m_mergedTextView->syntaxHighlighter()) {
        highlightMerged();
    } else if (m_rightTextView && highlighter == m_rightTextView->syntaxHighlighter()) {
        highlightSides();
        spdlog::info("Highlighter finished");
    }
}

void CompareDatabaseWindowController::highlightSides()
{
    if (!m_compared)
        return;
    // Each list of ranges counts in its own text: sourceDeletions in the left one,
    // targetInsertions in the right one. They cannot be exchanged with the merged ranges, whose
    // positions include the text of both sides.
    const SQLiteSchemaComparison::Marks marks = SQLiteSchemaComparison::marks(m_diffArray);
    m_leftTextView->setTemporaryBackgrounds(backgrounds(marks.sourceDeletions, deletionColor()));
    m_rightTextView->setTemporaryBackgrounds(backgrounds(marks.targetInsertions, insertionColor()));
}

void CompareDatabaseWindowController::highlightMerged()
{
    if (!m_compared)
        return;
    const SQLiteSchemaComparison::Marks marks = SQLiteSchemaComparison::marks(m_diffArray);
    // Both colours go into one call because a call replaces the earlier marks; two calls would
    // leave just the insertions.
    m_mergedTextView->setTemporaryBackgrounds(backgrounds(marks.mergedDeletions, deletionColor())
                                              + backgrounds(marks.mergedInsertions, insertionColor()));
}

void CompareDatabaseWindowController::onOK()
{
    // Returns 1 to set a dismissed comparison apart from a failed one, which ends with 0.
    endSheetWithReturnCode(1);
}

// Asks the document on each call instead of keeping a copy, and gives an empty list when there is
// no document.
QStringList CompareDatabaseWindowController::tableNames()
{
    return m_sqlDocument ? m_sqlDocument->tableNames() : QStringList();
}

QStringList CompareDatabaseWindowController::columnNames()
{
    return m_sqlDocument ? m_sqlDocument->columnNames() : QStringList();
}
