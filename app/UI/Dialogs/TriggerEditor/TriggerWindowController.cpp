/*
 * Edits the SQL text of one trigger in a sheet and writes the result back into the trigger object
 * it was given. The document and the trigger are set first; windowDidLoad then prepares the
 * editor, connects it to the document and fills in the text. Only onAccept changes the trigger, so
 * cancelling leaves it as it was.
 */
#include "TriggerWindowController.h"

#include "ApplicationPreferences.h"
#include "SQLHighlighter.h"
#include "SQLiteDocument.h"
#include "SQLiteSheetEditor.h"
#include "SQLiteTableTrigger.h"
#include "SheetButtonBox.h"
#include "VTFormat.h"
#include "VTTextViewCompletionDelegateHelper.h"

#include <QVBoxLayout>

#include <spdlog/spdlog.h>

TriggerWindowController::TriggerWindowController(QWidget* parent)
    : SheetController(parent)
{
    setObjectName(QStringLiteral("TriggerWindowController"));
    setWindowTitle(QStringLiteral("Trigger"));
}

TriggerWindowController::~TriggerWindowController()
{
    // The editor is a child widget, which Qt deletes after this class's members, m_names among
    // them, are destroyed. Its delegates are cleared now so that it cannot call one that is
    // already gone.
    if (m_triggerQueryTextView) {
        m_triggerQueryTextView->setCompletionDelegate(nullptr);
        // The cast is unchecked, so the highlighter set on this editor must be an SQLHighlighter.
        if (VTSyntaxHighlighter* highlighter = m_triggerQueryTextView->syntaxHighlighter())
            static_cast<SQLHighlighter*>(highlighter)->setSqlDelegate(nullptr);
    }
}

SQLiteDocument* TriggerWindowController::document() const
{
    return m_document;
}

void TriggerWindowController::setDocument(SQLiteDocument* document)
{
    m_document = document;
    // Before buildWindow there is no editor to connect; windowDidLoad does it later with the
    // document stored here.
    if (m_triggerQueryTextView)
        connectEditorToDocument();
}

void TriggerWindowController::buildWindow()
{
    resize(720, 420);
    auto* layout = new QVBoxLayout(this);
    m_triggerQueryTextView = new VTTextView(this);
    m_triggerQueryTextView->setObjectName(QStringLiteral("triggerQueryTextView"));
    layout->addWidget(m_triggerQueryTextView, 1);
    // Return belongs to the editor.
    SheetButtonBox::add(layout, this, QStringLiteral("OK"), [this] { onAccept(); }, [this] { onCancel(); }, false);
}

void TriggerWindowController::windowDidLoad()
{
    SQLiteSheetEditor::prepareEditor(m_triggerQueryTextView);
    connectEditorToDocument();
    ApplicationPreferences::follow(this, m_observesPreferences, [this] { applicationPreferencesChanged(); });
    // Without a trigger the editor starts empty.
    m_triggerQueryTextView->setPlainText(m_trigger ? m_trigger->sql() : QString());
    m_triggerQueryTextView->highlight();
}

void TriggerWindowController::connectEditorToDocument()
{
    SQLiteSheetEditor::connectToDocument(m_triggerQueryTextView, m_document, m_names);
}

void TriggerWindowController::applicationPreferencesChanged()
{
    if (!m_triggerQueryTextView)
        return;
    SQLiteSheetEditor::applyPreferencesKeepingFont(m_triggerQueryTextView, m_document);
}

void TriggerWindowController::onAccept()
{
    if (m_triggerQueryTextView)
        m_triggerQueryTextView->invalidateAutocomplete();
    if (m_trigger && m_triggerQueryTextView) {
        const QString sql = m_triggerQueryTextView->string();
        m_trigger->setSql(sql);
        // When no name can be read from the text, the trigger's old name is replaced by an empty
        // one and not kept.
        m_trigger->setName(SQLiteTableTrigger::triggerNameFromSQL(sql).value_or(QString()));
        spdlog::info("{}", vtFormat("NewSQL: %@\r\nName: %@.", m_trigger->sql(), m_trigger->name()).toStdString());
    }
    endSheetWithReturnCode(1);
}

void TriggerWindowController::onCancel()
{
    if (m_triggerQueryTextView)
        m_triggerQueryTextView->invalidateAutocomplete();
    endSheetWithReturnCode(0);
}
