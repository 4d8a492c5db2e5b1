/*
 * Builds one SQL text from the document's table models and shows it in a highlighted editor with a
 * copy button. A reload or recolouring asked for while the view is hidden only sets a flag;
 * eventFilter does the work at the next Show event. A text reload ends in a recolouring, so it
 * settles both flags. The text has two forms: CR LF as generated and copied, plain LF as shown and
 * compared. The highlighter gets its table and column names through the Names object, which
 * setDocument points at the current document.
 */
#include "SQLiteStuctureViewController.h"

#include "ApplicationPreferences.h"
#include "CoderTheme.h"
#include "SQLHighligherDelegate.h"
#include "SQLHighlighter.h"
#include "SQLTableManager.h"
#include "SQLiteDatabaseConnectionDetails.h"
#include "SQLiteDocument.h"
#include "SQLiteTable.h"
#include "VTAssert.h"
#include "VTLineNumberRuler.h"
#include "VTTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QMimeData>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QString LineBreak = QStringLiteral("\r\n");
const QString BlankLine = QStringLiteral("\r\n\r\n");

// Moves two indexes inwards until neither end is a CR or LF; spaces and tabs stay. For
// "\r\nA;\r\n" begin stops at 2 and end at 4, which leaves "A;". A text of nothing but line breaks
// gives an empty string, as begin then meets end.
QString trimmedLineBreaks(const QString& statement)
{
    const auto isLineBreak = [](QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); };
    qsizetype begin = 0;
    qsizetype end = statement.size();
    while (begin < end && isLineBreak(statement.at(begin)))
        ++begin;
    while (end > begin && isLineBreak(statement.at(end - 1)))
        --end;
    return statement.mid(begin, end - begin);
}

// The text widget reads "\r" and "\n" each as a paragraph break: the CR LF text is shown
// with plain line feeds, and compared in that form.
QString displayed(QString text)
{
    return text.replace(LineBreak, QStringLiteral("\n"));
}

} // namespace

// The names of the document's last schema load.
struct SQLiteStuctureViewController::Names : SQLHighligherDelegate
{
    QStringList tableNames() override { return document ? document->tableNames() : QStringList(); }
    QStringList columnNames() override { return document ? document->columnNames() : QStringList(); }

    // Turns null when the document is deleted, so both lists come back empty instead of being read
    // from a dead object.
    QPointer<SQLiteDocument> document;
};

SQLiteStuctureViewController::SQLiteStuctureViewController(QObject* parent)
    : SQLiteTableTabViewController(parent)
    , m_names(std::make_unique<Names>())
{
}

SQLiteStuctureViewController::~SQLiteStuctureViewController()
{
    // Null when the view was never made or has already gone. The members are destroyed after this
    // body, so the Names object the highlighter points at still exists during the cleanup.
    if (m_structureTextView)
        m_structureTextView->cleanup();
}

VTTextView* SQLiteStuctureViewController::structureTextView() const
{
    return m_structureTextView;
}

QToolButton* SQLiteStuctureViewController::copyButton() const
{
    return m_copyButton;
}

QWidget* SQLiteStuctureViewController::loadView()
{
    auto* view = new QWidget;
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_structureTextView = new VTTextView(view);
    m_structureTextView->setObjectName(QStringLiteral("structureTextView"));
    if (VTLineNumberRuler* ruler = m_structureTextView->lineNumberView())
        ruler->setBackgroundColor(QColor::fromRgbF(0.96484375f, 0.96484375f, 0.96484375f, 1.0f));
    layout->addWidget(m_structureTextView, 1);

    auto* bar = new QWidget(view);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(6, 3, 6, 3);
    barLayout->addStretch(1);
    m_copyButton = new QToolButton(bar);
    m_copyButton->setObjectName(QStringLiteral("copyToKeyboardButton"));
    m_copyButton->setText(tr("Copy"));
    m_copyButton->setToolTip(tr("Copy the statements to the clipboard"));
    connect(m_copyButton, &QToolButton::clicked, this, &SQLiteStuctureViewController::onCopyToKeyboard);
    barLayout->addWidget(m_copyButton);
    layout->addWidget(bar);

    auto* highlighter = new SQLHighlighter(m_structureTextView.data());
    // The highlighter gets a bare pointer, so the Names object must stay the same one while the
    // view lives: a new document changes its field, not the object.
    highlighter->setSqlDelegate(m_names.get());
    m_structureTextView->setSyntaxHighlighter(highlighter);

    // Only the tab's root widget is watched; its Show event starts the work put off while it was
    // hidden.
    view->installEventFilter(this);
    ApplicationPreferences::follow(this, m_observesPreferences, [this] { applicationPreferencesChanged(); });
    return view;
}

void SQLiteStuctureViewController::setDocument(SQLiteDocument* document)
{
    SQLiteTableTabViewController::setDocument(document);
    // Set before viewDidLoad, whose recolouring may already ask for the new document's names.
    m_names->document = document;
    // The view takes the document's options when it is made (viewDidLoad): a document set
    // earlier does not make the view before the tab is shown.
    if (isViewLoaded())
        viewDidLoad();
}

// Runs again for each document set once the view exists, so it must stay repeatable. Without a
// document the highlighter keeps the parsing options it had, and the preferences are still
// applied.
void SQLiteStuctureViewController::viewDidLoad()
{
    SQLiteDocument* owner = document();
    if (auto* highlighter = qobject_cast<SQLHighlighter*>(m_structureTextView->syntaxHighlighter()))
        if (owner)
            highlighter->setSqlPreParsingOptions(*owner->databaseConnectionDetails()->createPreParserOptions());
    applicationPreferencesChanged();
}

// Statements are joined by one line break, indexes and triggers by a blank line. Statements "A"
// and "B" with index "I" and trigger "T" give "A\r\nB\r\n\r\nI\r\n\r\nT".
QString SQLiteStuctureViewController::structureForTable(const SQLiteTable& table)
{
    QStringList triggers;
    QStringList indexes;
    // The triggers list is passed before the indexes list, the reverse of the order in which they
    // are appended below.
    const QStringList statements = SQLTableManager::createTableQueryForTable(table, false, &triggers, &indexes);
    QStringList trimmed;
    for (const QString& statement : statements)
        trimmed << trimmedLineBreaks(statement);
    QString text = trimmed.join(LineBreak);
    for (const QString& index : std::as_const(indexes))
        text += BlankLine + trimmedLineBreaks(index);
    for (const QString& trigger : std::as_const(triggers))
        text += BlankLine + trimmedLineBreaks(trigger);
    return text;
}

QString SQLiteStuctureViewController::generateStructure() const
{
    // A selected table wins over the whole document; with neither a table nor a document the text
    // is empty.
    if (table())
        return structureForTable(*table());
    QString text;
    if (SQLiteDocument* owner = document()) {
        bool first = true;
        for (const std::shared_ptr<SQLiteTable>& entry : owner->tables()) {
            // The separator goes before every entry but the first, so three tables get two blank
            // lines between them and none at the ends.
            if (!first)
                text += BlankLine;
            first = false;
            text += structureForTable(*entry);
        }
    }
    return text;
}

bool SQLiteStuctureViewController::eventFilter(QObject* watched, QEvent* event)
{
    // isViewLoaded() is asked first so that view() is not called from an event that arrives before
    // the view is ready.
    if (event->type() == QEvent::Show && isViewLoaded() && watched == view()) {
        // One branch is enough: reloadData also refreshes the colours and clears that flag.
        if (m_textStale)
            reloadData();
        else if (m_coloursStale)
            refreshHighlighting();
    }
    return SQLiteTableTabViewController::eventFilter(watched, event);
}

void SQLiteStuctureViewController::reloadData()
{
    VT_ASSERT_MAIN_THREAD();
    if (!view()->isVisible()) {
        m_textStale = true;
        return;
    }
    m_textStale = false;
    const QString text = displayed(generateStructure());
    // Both sides must have plain line feeds here; comparing the CR LF text would find a difference
    // at each line break and set the text every time.
    if (text != m_structureTextView->string())
        m_structureTextView->setPlainText(text);
    // Runs for an unchanged text too, since the names and keywords it is coloured by can have
    // changed.
    refreshHighlighting();
}

void SQLiteStuctureViewController::refreshHighlighting()
{
    if (!view()->isVisible()) {
        m_coloursStale = true;
        return;
    }
    // Cleared before the check for a highlighter, so without one the request counts as done and is
    // not tried again at the next Show.
    m_coloursStale = false;
    VTSyntaxHighlighter* highlighter = m_structureTextView->syntaxHighlighter();
    if (!highlighter)
        return;
    const CoderTheme::Pointer theme = CoderTheme::currentTheme();
    if (theme) {
        highlighter->setTheme(theme);
        if (theme->font())
            m_structureTextView->setFont(*theme->font());
    }
    if (SQLiteDocument* owner = document()) {
        const auto details = owner->databaseConnectionDetails();
        highlighter->updateKeywordCache(details->sqlKeywords(), details->sqlFunctions());
    }
    // Comes last, so that the theme, font and words set above are in place when the text is
    // coloured.
    m_structureTextView->highlight();
}

void SQLiteStuctureViewController::applicationPreferencesChanged()
{
    // A change of preferences can come before the view is made or after the editor is gone.
    if (!isViewLoaded() || !m_structureTextView)
        return;
    const ApplicationPreferences& preferences = ApplicationPreferences::sharedInstance();
    m_structureTextView->applyEditorSwitches(preferences.showLineNumbers(), preferences.enableSyntaxHighlighting());
    refreshHighlighting();
}

void SQLiteStuctureViewController::onCopyToKeyboard()
{
    // The clipboard takes ownership of this object, so it must not be deleted here. Its text keeps
    // the CR LF breaks that the editor does not show.
    auto* data = new QMimeData;
    data->setText(generateStructure());
    QApplication::clipboard()->setMimeData(data);
}
