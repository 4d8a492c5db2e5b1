#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

class QAbstractScrollArea;
class QTextBlock;
class QTextDocument;

// The line numbers beside a text view (a QTextEdit or a QPlainTextEdit): one number
// per paragraph, on the paragraph's first visual line, following the view's scrolling.
// It is placed by its owner, usually left of the view in one layout, and as tall as it
// (the SQL editor keeps it in a margin of its own). Rows are the same paragraphs
// counted from 0, as the go-to-line command counts them.
class VTLineNumberRuler : public QWidget
{
    Q_OBJECT
public:
    // `textView` must be a QTextEdit or a QPlainTextEdit.
    explicit VTLineNumberRuler(QAbstractScrollArea* textView, QWidget* parent = nullptr);

    [[nodiscard]] QAbstractScrollArea* textView() const { return m_textView; }

    // The background on a white text view. The ruler follows the view's colours (its
    // palette's Base and Text, which the colour theme sets): on a dark view it is as much
    // lighter than the view as it is darker than a white one, and its numbers and edge
    // are shaded the same way, so that it matches the view under every theme.
    [[nodiscard]] QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor& color);
    // The colours as painted now, from the view's background.
    [[nodiscard]] QColor paintedBackgroundColor() const;
    [[nodiscard]] QColor numberColor() const;

    // Paragraph numbers (from 1) that are at least partly visible, with their first
    // line's top edge in this ruler's coordinates.
    [[nodiscard]] QList<QPair<int, int>> visibleLineNumbers() const;

    // The width the numbers of the text as it stands need.
    [[nodiscard]] int requiredThickness() const;
    [[nodiscard]] QSize sizeHint() const override;

    // The first character of `row` (rows counted from 0); the end of the text for a row
    // past the last.
    [[nodiscard]] static qsizetype firstCharacterOfRow(const QTextDocument* document, qsizetype row);
    // The row holding the character at `index`.
    [[nodiscard]] static qsizetype rowForCharacterIndex(const QTextDocument* document, qsizetype index);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] QTextBlock blockAtTop() const;
    [[nodiscard]] int topOfBlock(const QTextBlock& block) const;
    // The view's background, moved towards the opposite end of light by `amount` (0 to 1).
    [[nodiscard]] QColor shaded(double amount) const;
    void refresh();
    // The view is going: no more of its events, and no more questions to it.
    void stopListening(QObject* view);

    QPointer<QAbstractScrollArea> m_textView;
    // Kept apart so that an event never needs the view to find its viewport.
    QPointer<QWidget> m_viewport;
    QColor m_backgroundColor{Qt::white};
    int m_digits = 1;
};
