#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QToolButton;

// A row of small buttons used as one control under the designers' lists (add, delete,
// move, edit); it tells which segment was clicked.
class SQLiteSegmentedControl : public QWidget
{
    Q_OBJECT
public:
    struct Segment
    {
        QString title;
        QString toolTip;
    };

    SQLiteSegmentedControl(const QList<Segment>& segments, QWidget* parent = nullptr);

    [[nodiscard]] QToolButton* segment(int segment) const;
    [[nodiscard]] int segmentCount() const { return int(m_segments.size()); }

signals:
    void segmentClicked(int segment);

private:
    QList<QToolButton*> m_segments;
};
