/*
 * Shows one cell's text in a plain text editor with a line-number ruler beside it. setText() loads
 * the view on demand and text() gives an empty string while there is no view, so either can be
 * called before the editor is shown. Edits reach the base's textDidChange() through the document's
 * undo signal.
 */
#include "VTTextEdtiorViewController.h"

#include "VTLineNumberRuler.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocument>

VTTextEdtiorViewController::VTTextEdtiorViewController(QWidget* parent)
    : VTCellEditorViewController(parent)
{
}

VTTextEdtiorViewController::~VTTextEdtiorViewController() = default;

void VTTextEdtiorViewController::buildView(QWidget* content)
{
    m_textView = new QPlainTextEdit(content);
    m_textView->setMinimumSize(360, 200);
    m_ruler = new VTLineNumberRuler(m_textView, content);
    m_ruler->setBackgroundColor(QColor::fromRgbF(0.96484375f, 0.96484375f, 0.96484375f, 1.0f));
    auto* layout = new QHBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_ruler);
    layout->addWidget(m_textView, 1);
    connect(m_textView->document(), &QTextDocument::undoCommandAdded, this, &VTTextEdtiorViewController::textDidChange);
}

void VTTextEdtiorViewController::viewDidLoad()
{
    m_textView->setReadOnly(isReadOnly());
    setUpTextLabel();
}

void VTTextEdtiorViewController::setText(const QString& text)
{
    loadView();
    m_textView->setPlainText(text);
    // textCursor() returns a copy, so moving the caret takes effect only once the copy is set
    // back.
    QTextCursor caret = m_textView->textCursor();
    caret.setPosition(0);
    m_textView->setTextCursor(caret);
}

QString VTTextEdtiorViewController::text() const
{
    return m_textView ? m_textView->toPlainText() : QString();
}
