#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

// A cell of a list or tree row, made of text fields (and an image) that the list's code
// fills: an image view on the left, the main text field beside it, and the text fields of
// subclasses below the main one.
class VTTableCellView : public QWidget
{
    Q_OBJECT
public:
    explicit VTTableCellView(QWidget* parent = nullptr);

    [[nodiscard]] QLabel* imageView() const { return m_imageView; }
    [[nodiscard]] QLabel* textField() const { return m_textField; }

protected:
    // A new text field (object name `name`) under the ones made before.
    QLabel* addTextField(const QString& name);

private:
    QLabel* m_imageView;
    QLabel* m_textField;
    QVBoxLayout* m_lines;
};
