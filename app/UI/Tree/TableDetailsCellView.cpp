/*
 * Paints a tree row as an optional icon followed by one line of styled text, and measures the same
 * layout for the size hint. Both paths take the text from mainText() and split it with lineRuns()
 * into pieces of one format each; drawLine() sets them side by side, and lineSize() adds up their
 * widths. Measuring for the hint goes through a cache shared by all cells, while drawing makes its
 * own metrics.
 */
#include "TableDetailsCellView.h"

#include "SQLiteDatabaseTreeModel.h"

#include <QFontMetrics>
#include <QHash>
#include <QIcon>
#include <QPainter>

namespace {

struct Run
{
    QString text;
    QFont font;
    QColor color;
};

// The runs of the line of `text` that starts at `from`, with the stand-ins applied.
QList<Run> lineRuns(const VTMutableAttributedString& text, qsizetype from, const QFont& font, const QColor& color)
{
    QList<Run> runs;
    qsizetype end = text.string().indexOf(QLatin1Char('\n'), from);
    if (end < 0)
        end = text.length();
    qsizetype at = from;
    while (at < end) {
        VTRange range;
        const QTextCharFormat format = text.attributesAtIndex(at, &range);
        // The range of a format can begin before `at` and reach past the line break, so it is
        // clipped to the line: with `end` 10, a range at 6 of length 8 stops at 10. An empty range
        // takes the rest of the line.
        const qsizetype stop = qMin(end, range.length > 0 ? range.location + range.length : end);
        Run run{text.string().mid(at, stop - at), font, color};
        if (format.hasProperty(QTextFormat::FontFamilies) || format.hasProperty(QTextFormat::FontPointSize))
            run.font = format.font();
        if (format.hasProperty(QTextFormat::ForegroundBrush))
            run.color = format.foreground().color();
        runs << run;
        // Moves on by at least one character, so the loop ends whatever range came back.
        at = qMax(stop, at + 1);
    }
    return runs;
}

// Measuring text is the dearest part of laying out the rows, and a tree of thousands of
// rows is laid out again after every reload and filter change: the metrics of each font
// and the widths of the texts measured in it are kept. Rows are measured on the GUI
// thread only.
class TextMeasures
{
public:
    static TextMeasures& shared()
    {
        static TextMeasures measures;
        return measures;
    }

    // The reference points into m_entries, where a later call with a new font may append or remove
    // an entry. Use it before asking for another font.
    const QFontMetrics& metrics(const QFont& font) { return entry(font).metrics; }

    int width(const QFont& font, const QString& text)
    {
        Entry& measured = entry(font);
        if (const auto found = measured.widths.constFind(text); found != measured.widths.cend())
            return *found;
        // Bounded: a tree holds far fewer names than this.
        if (measured.widths.size() >= MaxWidths)
            measured.widths.clear();
        const int width = measured.metrics.horizontalAdvance(text);
        measured.widths.insert(text, width);
        return width;
    }

private:
    static constexpr qsizetype MaxFonts = 8;
    static constexpr qsizetype MaxWidths = 200000;

    struct Entry
    {
        QFont font;
        QFontMetrics metrics;
        QHash<QString, int> widths;
    };

    // Finds the entry of a font by a linear search, which is cheap with eight at most. A ninth
    // font pushes out the entry added first, together with its widths, however recently it was
    // used.
    Entry& entry(const QFont& font)
    {
        for (Entry& known : m_entries)
            if (known.font == font)
                return known;
        if (m_entries.size() >= MaxFonts)
            m_entries.removeFirst();
        m_entries.append(Entry{font, QFontMetrics(font), {}});
        return m_entries.last();
    }

    QList<Entry> m_entries;
};

} // namespace

TableDetailsCellView::TableDetailsCellView(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

VTMutableAttributedString TableDetailsCellView::mainText(const QModelIndex& index)
{
    const QVariant text = index.data(SQLiteDatabaseTreeModel::MainTextRole);
    if (text.canConvert<VTMutableAttributedString>())
        return text.value<VTMutableAttributedString>();
    return VTMutableAttributedString(index.data(Qt::DisplayRole).toString());
}

QRect TableDetailsCellView::mainImageRect(const QRect& bounds, bool hasImage)
{
    if (!hasImage)
        return {};
    // The added 1 puts the spare pixel of an odd gap above the image: a height of 23 leaves 4
    // pixels above and 3 below.
    return {bounds.x() + ImageInset, bounds.y() + (bounds.height() - ImageSize + 1) / 2, ImageSize, ImageSize};
}

QRect TableDetailsCellView::mainTextRect(const QRect& bounds, bool hasImage)
{
    // The text starts at 3 + 16 + 5 = 24 pixels with an image and at 3 without. sizeHint()
    // computes the same offset, so the two must change together.
    const int left = hasImage ? ImageInset + ImageSize + TextGap : ImageInset;
    return bounds.adjusted(left, 0, -ImageInset, 0);
}

QSize TableDetailsCellView::lineSize(const VTMutableAttributedString& text, qsizetype from, const QFont& font)
{
    TextMeasures& measures = TextMeasures::shared();
    int width = 0;
    int height = measures.metrics(font).height();
    for (const Run& run : lineRuns(text, from, font, QColor())) {
        width += measures.width(run.font, run.text);
        height = qMax(height, measures.metrics(run.font).height());
    }
    return {width, height};
}

void TableDetailsCellView::drawLine(QPainter* painter, const QRect& rect, const VTMutableAttributedString& text,
                                    qsizetype from, const QFont& font, const QColor& color)
{
    const QList<Run> runs = lineRuns(text, from, font, color);
    int x = rect.left();
    for (const Run& run : runs) {
        const QFontMetrics metrics(run.font);
        // QRect::right() is the last pixel inside, hence the 1: a rect at 24 of width 100 has
        // right() 123 and room for 100, and after a run of 60 pixels room for 40.
        const int room = rect.right() + 1 - x;
        if (room <= 0)
            break;
        QString shown = run.text;
        if (metrics.horizontalAdvance(shown) > room)
            shown = metrics.elidedText(shown, Qt::ElideRight, room);
        painter->setFont(run.font);
        painter->setPen(run.color);
        const QRect box(x, rect.top(), room, rect.height());
        painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
        x += metrics.horizontalAdvance(shown);
        // A shortened run ends the line; otherwise the next run would be drawn after the ellipsis.
        if (shown != run.text)
            break;
    }
}

void TableDetailsCellView::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QIcon image = index.data(Qt::DecorationRole).value<QIcon>();
    const bool hasImage = !image.isNull();
    // drawLine() changes the painter's font and pen, which are put back before the painter goes on
    // to other cells.
    painter->save();
    if (hasImage)
        image.paint(painter, mainImageRect(option.rect, true));
    drawLine(painter, mainTextRect(option.rect, hasImage), mainText(index), 0, option.font,
             SQLiteDatabaseTreeModel::nameColor());
    painter->restore();
}

QSize TableDetailsCellView::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool hasImage = !index.data(Qt::DecorationRole).value<QIcon>().isNull();
    const QSize text = lineSize(mainText(index), 0, option.font);
    const int left = hasImage ? ImageInset + ImageSize + TextGap : ImageInset;
    const QSize hinted = index.data(Qt::SizeHintRole).toSize();
    // A height from the model wins over the measured one, which is at least 22. The model's width
    // is not used.
    return {left + text.width() + ImageInset, hinted.height() > 0 ? hinted.height() : qMax(22, text.height())};
}
