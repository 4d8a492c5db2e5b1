/*
 * Edits the body of a view and hands the result to the document as a structural edit. buildWindow
 * makes the name field and the editor; windowDidLoad then fills both from m_table and ties the
 * editor to the document, so the table has to be set before that. onAccept reads the editor's text
 * back and ends the sheet with 1 from the edit's success callback, while onCancel ends it with 0
 * and starts no edit.
 */
#include "ViewDesignerWindowController.h"

#include "ApplicationPreferences.h"
#include "SQLHighlighter.h"
#include "SQLiteDocument.h"
#include "SQLiteSheetEditor.h"
#include "SQLiteTable.h"
#include "SheetButtonBox.h"
#include "VTFormat.h"
#include "VTTextView.h"
#include "VTTextViewCompletionDelegateHelper.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ViewDesignerWindowController::ViewDesignerWindowController(QWidget* parent)
    : SheetController(parent)
{
    setObjectName(QStringLiteral("ViewDesignerWindowController"));
    setWindowTitle(QStringLiteral("Alter View"));
}

ViewDesignerWindowController::~ViewDesignerWindowController()
{
    // The editor is a child widget and is destroyed after this body and after m_names, so its
    // delegates are cut here while what they point to still exists. The editor is null when
    // buildWindow never ran.
    if (m_codeTextView) {
        m_codeTextView->setCompletionDelegate(nullptr);
        if (VTSyntaxHighlighter* highlighter = m_codeTextView->syntaxHighlighter())
            static_cast<SQLHighlighter*>(highlighter)->setSqlDelegate(nullptr);
    }
}

QString ViewDesignerWindowController::createStatement(const SQLiteTable& view, const QString& body)
{
    return vtFormat("CREATE VIEW %@ AS\r\n%@", view.nameForQuery(), body);
}

void ViewDesignerWindowController::buildWindow()
{
    resize(720, 460);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_viewNameTextField = new QLineEdit(this);
    m_viewNameTextField->setObjectName(QStringLiteral("viewNameTextField"));
    // The name is changed by renaming the view, never here.
    m_viewNameTextField->setReadOnly(true);
    form->addRow(QStringLiteral("View Name:"), m_viewNameTextField);
    layout->addLayout(form);

    m_codeTextView = new VTTextView(this);
    m_codeTextView->setObjectName(QStringLiteral("codeTextView"));
    layout->addWidget(m_codeTextView, 1);

    // Return belongs to the editor.
    SheetButtonBox::add(layout, this, QStringLiteral("Save"), [this] { onAccept(); }, [this] { onCancel(); }, false);
}

void ViewDesignerWindowController::windowDidLoad()
{
    SQLiteSheetEditor::prepareEditor(m_codeTextView);
    connectEditorToDocument();
    ApplicationPreferences::follow(this, m_observesPreferences, [this] { applicationPreferencesChanged(); });
    m_viewNameTextField->setText(m_table ? m_table->name() : QString());
    m_codeTextView->setPlainText(m_table ? m_table->origionalSQLViewStatement().value_or(QString()) : QString());
    m_codeTextView->highlight();
}

SQLiteDocument* ViewDesignerWindowController::sqlDocument() const
{
    return m_sqlDocument;
}

void ViewDesignerWindowController::setSqlDocument(SQLiteDocument* document)
{
    m_sqlDocument = document;
    // Before buildWindow there is no editor to connect; windowDidLoad then makes the connection
    // with the document stored here.
    if (m_codeTextView)
        connectEditorToDocument();
}

void ViewDesignerWindowController::connectEditorToDocument()
{
    SQLiteSheetEditor::connectToDocument(m_codeTextView, m_sqlDocument, m_names);
}

void ViewDesignerWindowController::applicationPreferencesChanged()
{
    if (!m_codeTextView)
        return;
    SQLiteSheetEditor::applyPreferencesKeepingFont(m_codeTextView, m_sqlDocument);
}

void ViewDesignerWindowController::onAccept()
{
    m_codeTextView->invalidateAutocomplete();
    if (!m_sqlDocument || !m_table)
        return;
    // The edit keeps its own reference to the table and its own copy of the text, so a later
    // setTable or more typing does not change it.
    const std::shared_ptr<SQLiteTable> view = m_table;
    const QString body = m_codeTextView->string();
    QPointer<ViewDesignerWindowController> self(this);
    m_sqlDocument->updateTable(
        view,
        [view, body](std::optional<SQLiteTableStatements::ColumnMapping>*) {
            // The copy carries a unique name, but the statement is made from the untouched view,
            // so the SQL still names the view itself: for the quoted name "v" and the body SELECT
            // 1 it reads CREATE VIEW "v" AS, a line break, then SELECT 1.
            std::shared_ptr<SQLiteTable> copy = view->copyTable();
            copy->setName(SQLiteTableStatements::uniqueName());
            copy->setOrigionalSQL(createStatement(*view, body));
            return copy;
        },
        this,
        [self] {
            if (self)
                self->endSheetWithReturnCode(1);
        });
}

void ViewDesignerWindowController::onCancel()
{
    if (m_codeTextView)
        m_codeTextView->invalidateAutocomplete();
    endSheetWithReturnCode(0);
}
