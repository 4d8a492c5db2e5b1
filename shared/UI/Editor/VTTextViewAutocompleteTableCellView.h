#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;
class QPalette;

// One cell of the completion list: a text field and, in the kind column, an image. The
// list paints only its visible rows, so a cell is a light object that the table keeps
// one of per column and sets up for each row it paints. On a selected (emphasised) row
// a cell with an alternative text colour or font shows that one instead, and the
// ordinary one again on an unselected row.
class VTTextViewAutocompleteTableCellView
{
public:
    enum class BackgroundStyle { Normal, Emphasized };

    struct TextField
    {
        QString text;
        // None: the platform's label colour (the highlighted-text colour on a selected row).
        std::optional<QColor> textColor;
        QFont font;
        Qt::Alignment alignment = Qt::AlignLeft;
        QRectF frame;
        bool sizesWithCellWidth = true;
        bool sizesWithCellHeight = false;
    };

    struct ImageView
    {
        QIcon image;
        QRectF frame;
    };

    virtual ~VTTextViewAutocompleteTableCellView() = default;

    [[nodiscard]] const QString& identifier() const { return m_identifier; }
    void setIdentifier(const QString& identifier) { m_identifier = identifier; }

    [[nodiscard]] const QRectF& frame() const { return m_frame; }
    // Moves the cell; its views follow by their sizing rules.
    void setFrame(const QRectF& frame);

    [[nodiscard]] TextField& textField() { return m_textField; }
    [[nodiscard]] const TextField& textField() const { return m_textField; }
    // None in the text column.
    [[nodiscard]] std::optional<ImageView>& imageView() { return m_imageView; }
    [[nodiscard]] const std::optional<ImageView>& imageView() const { return m_imageView; }

    [[nodiscard]] BackgroundStyle backgroundStyle() const { return m_backgroundStyle; }
    // The platform's handling first, then the colour, then the font.
    virtual void setBackgroundStyle(BackgroundStyle style);
    void updateFontColor(BackgroundStyle style);
    void updateFontStyle(BackgroundStyle style);

    [[nodiscard]] const std::optional<QColor>& mainTextColor() const { return m_mainTextColor; }
    void setMainTextColor(const std::optional<QColor>& color) { m_mainTextColor = color; }
    [[nodiscard]] const std::optional<QColor>& alternativeTextColor() const { return m_alternativeTextColor; }
    void setAlternativeTextColor(const std::optional<QColor>& color) { m_alternativeTextColor = color; }
    [[nodiscard]] const std::optional<QFont>& mainTextFont() const { return m_mainTextFont; }
    void setMainTextFont(const std::optional<QFont>& font) { m_mainTextFont = font; }
    [[nodiscard]] const std::optional<QFont>& alternativeTextFont() const { return m_alternativeTextFont; }
    void setAlternativeTextFont(const std::optional<QFont>& font) { m_alternativeTextFont = font; }

    // Forgets what the previous row set (content, colours, fonts, style) before the cell
    // serves another row.
    void prepareForReuse();

    // The colour the text is drawn in now.
    [[nodiscard]] QColor effectiveTextColor(const QPalette& palette) const;
    // Draws the cell's views into `frame()`.
    void paint(QPainter* painter, const QPalette& palette) const;

protected:
    // A cell of `frame` whose text field, `fontHeight` high, is centred vertically 20
    // points in from the left and sizes with the cell's width (and, when asked, height).
    VTTextViewAutocompleteTableCellView(const QRectF& frame, qreal fontHeight, bool textFieldSizesWithCellHeight);

    TextField m_textField;
    std::optional<ImageView> m_imageView;

private:
    QString m_identifier;
    QRectF m_frame;
    BackgroundStyle m_backgroundStyle = BackgroundStyle::Normal;
    std::optional<QColor> m_mainTextColor;
    std::optional<QColor> m_alternativeTextColor;
    std::optional<QFont> m_mainTextFont;
    std::optional<QFont> m_alternativeTextFont;
};
