#pragma once

#include "VTCellEditorViewController.h"

class QPlainTextEdit;
class VTLineNumberRuler;

// The popover editor of a long text cell: the text with line numbers. The opener loads
// the view, then sets the text; the first change the user makes is announced in the
// label, since closing the popover any other way than Accept drops it.
class VTTextEdtiorViewController : public VTCellEditorViewController
{
    Q_OBJECT
public:
    explicit VTTextEdtiorViewController(QWidget* parent = nullptr);
    ~VTTextEdtiorViewController() override;

    // Loads the view when it is not yet; the caret goes to the start.
    void setText(const QString& text);
    [[nodiscard]] QString text() const;

    // Null until the view is loaded.
    [[nodiscard]] QPlainTextEdit* textView() const { return m_textView; }
    [[nodiscard]] VTLineNumberRuler* lineNumberRuler() const { return m_ruler; }

protected:
    void buildView(QWidget* content) override;
    void viewDidLoad() override;

private:
    QPlainTextEdit* m_textView = nullptr;
    VTLineNumberRuler* m_ruler = nullptr;
};
