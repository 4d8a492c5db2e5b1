#pragma once

#include "VTRange.h"

#include <QList>
#include <QString>
#include <QTextCharFormat>
#include <QTextLayout>
#include <QVariant>

// A text with character formats over ranges of it, for coloured copies of text that
// are later turned into rich text. Attributes are QTextFormat property ids; the
// formats are kept as sorted, non-overlapping runs, each with at least one property,
// which is also the shape QTextLayout takes for display-only formats. A plain value:
// copies carry every attribute.
class VTMutableAttributedString
{
public:
    VTMutableAttributedString() = default;
    explicit VTMutableAttributedString(QString string) : m_string(std::move(string)) {}

    [[nodiscard]] const QString& string() const { return m_string; }
    [[nodiscard]] qsizetype length() const { return m_string.size(); }

    // Within a batch adjacent runs are not joined, so that many small edits stay cheap.
    void beginEditing() { ++m_editingDepth; }
    void endEditing();

    // Sets `attribute` to `value` over `range` (a QColor for a brush property becomes a
    // solid brush); the range must lie inside the text.
    void addAttribute(int attribute, const QVariant& value, VTRange range);
    void removeAttribute(int attribute, VTRange range);
    // The formats at `index` and, if asked, the range over which they hold unchanged.
    [[nodiscard]] QTextCharFormat attributesAtIndex(qsizetype index, VTRange* effectiveRange = nullptr) const;
    [[nodiscard]] const QList<QTextLayout::FormatRange>& formats() const { return m_runs; }

    // Appends `text` carrying `format` (no run for an empty format), or another
    // attributed text with its runs.
    void append(const QString& text, const QTextCharFormat& format = QTextCharFormat());
    void append(const VTMutableAttributedString& other);
    // The part of the text over `range` (which must lie inside it), formats kept.
    [[nodiscard]] VTMutableAttributedString attributedSubstring(VTRange range) const;

    // The run operations on their own, for any list in the same shape; positions are
    // relative to the list's text.
    static void addAttribute(QList<QTextLayout::FormatRange>& runs, int attribute, const QVariant& value,
                             qsizetype start, qsizetype length);
    static void removeAttribute(QList<QTextLayout::FormatRange>& runs, int attribute, qsizetype start,
                                qsizetype length);
    // Joins touching runs with equal formats.
    static void joinRuns(QList<QTextLayout::FormatRange>& runs);

    friend bool operator==(const VTMutableAttributedString& a, const VTMutableAttributedString& b)
    {
        return a.m_string == b.m_string && a.m_runs == b.m_runs;
    }

private:
    void checkRange(VTRange range) const;

    QString m_string;
    QList<QTextLayout::FormatRange> m_runs;
    int m_editingDepth = 0;
    // The format of the last run added after all others, shared by the next such run
    // when it has the same attribute.
    QTextCharFormat m_appendedFormat;
    int m_appendedAttribute = -1;
    QVariant m_appendedValue;
};
