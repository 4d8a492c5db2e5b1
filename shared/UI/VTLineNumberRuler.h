#pragma once

#include <QColor>
#include <QWidget>

class QTextDocument;
class VTTextView;

// The line numbers in the margin of an editor: one number per line of the text,
// counted from 1 for the reader and from 0 as rows (each "\n" starts a row; a long line
// that wraps keeps one number). The editor makes room for it with a viewport margin
// and hands it every scroll and repaint of its text.
class VTLineNumberRuler : public QWidget
{
    Q_OBJECT
public:
    explicit VTLineNumberRuler(VTTextView* textView);

    [[nodiscard]] QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);
    // The width the ruler needs for the numbers of the text as it stands.
    [[nodiscard]] int requiredThickness() const;

    // The first character of `row` (rows counted from 0); the end of the text for a row
    // past the last.
    [[nodiscard]] static qsizetype firstCharacterOfRow(const QTextDocument* document, qsizetype row);
    // The row holding the character at `index`.
    [[nodiscard]] static qsizetype rowForCharacterIndex(const QTextDocument* document, qsizetype index);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QFont numberFont() const;

    VTTextView* m_textView;
    QColor m_backgroundColor;
};
