/*
 * Shows one cell's text in a code view with XML colouring and line numbers. buildView() makes the
 * view, viewDidLoad() attaches a highlighter that has this editor as its delegate, and the
 * destructor takes the delegate away again.
 */
#include "VTXMLEditorViewController.h"

#include "CoderTheme.h"
#include "VTTextView.h"
#include "XMLHighlighter.h"

#include <QLabel>
#include <QPushButton>
#include <QTextDocument>
#include <QVBoxLayout>

VTXMLEditorViewController::VTXMLEditorViewController(QWidget* parent)
    : VTCellEditorViewController(parent)
{
}

VTXMLEditorViewController::~VTXMLEditorViewController()
{
    // The highlighter lives as long as the view, which outlives this part of the editor.
    if (m_highlighter)
        m_highlighter->setDelegate(nullptr);
}

void VTXMLEditorViewController::buildView(QWidget* content)
{
    m_textView = new VTTextView(content);
    m_textView->setMinimumSize(420, 240);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_textView);
    connect(m_textView->document(), &QTextDocument::undoCommandAdded, this, &VTXMLEditorViewController::textDidChange);
}

void VTXMLEditorViewController::viewDidLoad()
{
    m_textView->setReadOnly(isReadOnly());
    setUpTextLabel();
    m_highlighter = new XMLHighlighter(m_textView);
    m_highlighter->setDelegate(this);
    m_textView->setSyntaxHighlighter(m_highlighter);
    // A theme is optional, and so is its font: without them the view keeps the font it has and the
    // highlighter is given no theme here.
    if (const CoderTheme::Pointer theme = CoderTheme::currentTheme()) {
        if (theme->font())
            m_textView->setFont(*theme->font());
        m_highlighter->setTheme(theme);
    }
    m_textView->enableLineNumbers();
}
