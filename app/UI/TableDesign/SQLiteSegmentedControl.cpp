/*
 * Lays the given segments out as tool buttons from left to right without gaps, and reports a click
 * by the segment's position in the list.
 */
#include "SQLiteSegmentedControl.h"

#include <QHBoxLayout>
#include <QToolButton>

SQLiteSegmentedControl::SQLiteSegmentedControl(const QList<Segment>& segments, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (int i = 0; i < segments.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setText(segments.at(i).title);
        button->setToolTip(segments.at(i).toolTip);
        button->setMinimumWidth(28);
        // The position is captured by value, so a button keeps its own: the second one emits 1.
        connect(button, &QToolButton::clicked, this, [this, i] { emit segmentClicked(i); });
        layout->addWidget(button);
        m_segments << button;
    }
    layout->addStretch(1);
}

QToolButton* SQLiteSegmentedControl::segment(int segment) const
{
    return segment >= 0 && segment < m_segments.size() ? m_segments.at(segment) : nullptr;
}
