#pragma once

#include "HighligherDelegate.h"
#include "VTCellEditorViewController.h"

class VTTextView;
class XMLHighlighter;

// The popover editor of an XML cell: the code editor with XML colouring and line
// numbers. The opener loads the view, then sets and reads textView()'s text itself.
class VTXMLEditorViewController : public VTCellEditorViewController, public HighligherDelegate
{
    Q_OBJECT
public:
    explicit VTXMLEditorViewController(QWidget* parent = nullptr);
    ~VTXMLEditorViewController() override;

    // Null until the view is loaded.
    [[nodiscard]] VTTextView* textView() const { return m_textView; }
    [[nodiscard]] XMLHighlighter* highlighter() const { return m_highlighter; }

protected:
    void buildView(QWidget* content) override;
    void viewDidLoad() override;

private:
    VTTextView* m_textView = nullptr;
    XMLHighlighter* m_highlighter = nullptr;
};
