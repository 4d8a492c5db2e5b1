/*
 * Stacks a month calendar over a time field and merges their two change signals into one
 * dateChanged. Each child widget holds its own half of the value, so the getters read straight
 * from them. A flag mutes the signal while the value is set from code.
 */
#include "VTGraphicalDatePicker.h"

#include <QCalendarWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

VTGraphicalDatePicker::VTGraphicalDatePicker(QWidget* parent)
    : QWidget(parent)
    , m_calendar(new QCalendarWidget(this))
    , m_timeEdit(new QTimeEdit(this))
{
    m_calendar->setGridVisible(false);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    m_timeEdit->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_calendar);
    layout->addWidget(m_timeEdit);
    const auto changed = [this] {
        if (!m_setting)
            emit dateChanged();
    };
    connect(m_calendar, &QCalendarWidget::selectionChanged, this, changed);
    connect(m_timeEdit, &QTimeEdit::timeChanged, this, changed);
}

QDate VTGraphicalDatePicker::date() const
{
    return m_calendar->selectedDate();
}

QTime VTGraphicalDatePicker::time() const
{
    return m_timeEdit->time();
}

void VTGraphicalDatePicker::setDateAndTime(QDate date, QTime time)
{
    // Both setters below fire their widget's change signal synchronously when the value differs,
    // so the flag must be up before the first and down after the second.
    m_setting = true;
    m_calendar->setSelectedDate(date);
    m_timeEdit->setTime(time);
    m_setting = false;
}
