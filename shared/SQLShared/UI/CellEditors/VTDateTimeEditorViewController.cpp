/*
 * Edits one date and time through two pickers that hold plain wall-clock values. showInPickers()
 * converts the opener's moment to the chosen zone on the way in, and dateTimeFrom() attaches the
 * same zone again when onAccept() stores the result. In between, dateTimeChanged() copies the
 * picker that was edited into the other one and marks the value as changed.
 */
#include "VTDateTimeEditorViewController.h"

#include "VTGraphicalDatePicker.h"

#include <QDateTimeEdit>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

VTDateTimeEditorViewController::VTDateTimeEditorViewController(QWidget* parent)
    : VTCellEditorViewController(parent)
{
}

VTDateTimeEditorViewController::~VTDateTimeEditorViewController() = default;

void VTDateTimeEditorViewController::buildView(QWidget* content)
{
    m_visualDatePicker = new VTGraphicalDatePicker(content);
    m_textDatePicker = new QDateTimeEdit(content);
    m_textDatePicker->setDisplayFormat(DisplayFormat);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_textDatePicker);
    layout->addWidget(m_visualDatePicker);
    connect(m_visualDatePicker, &VTGraphicalDatePicker::dateChanged, this,
            [this] { dateTimeChanged(m_visualDatePicker); });
    connect(m_textDatePicker, &QDateTimeEdit::dateTimeChanged, this, [this] { dateTimeChanged(m_textDatePicker); });
}

void VTDateTimeEditorViewController::viewDidLoad()
{
    labelTextField()->clear();
    if (m_dateTime) {
        showInPickers(*m_dateTime);
    } else {
        // Something has to be shown; the label says it is not the cell's value.
        showInPickers(QDateTime::currentDateTime());
        labelTextField()->setText(QStringLiteral("Existing date is null"));
    }
    // Comes after the null case, so for a read-only null cell this text replaces the note about
    // the null date.
    if (isReadOnly()) {
        labelTextField()->setText(QStringLiteral("Read-only"));
        m_visualDatePicker->setEnabled(false);
        m_textDatePicker->setEnabled(false);
        acceptButton()->hide();
    }
}

void VTDateTimeEditorViewController::showInPickers(const QDateTime& dateTime)
{
    // With a zone two hours ahead of UTC, 10:00 UTC becomes 12:00 here, and only that wall-clock
    // reading goes on to the pickers.
    const QDateTime shown = m_timeZone ? dateTime.toTimeZone(*m_timeZone) : dateTime.toLocalTime();
    // Filling the text picker would otherwise emit dateTimeChanged and count as an edit by the
    // user.
    const QSignalBlocker blocker(m_textDatePicker);
    m_visualDatePicker->setDateAndTime(shown.date(), shown.time());
    m_textDatePicker->setDateTime(QDateTime(shown.date(), shown.time()));
}

QDateTime VTDateTimeEditorViewController::dateTimeFrom(QDate date, QTime time) const
{
    return m_timeZone ? QDateTime(date, time, *m_timeZone) : QDateTime(date, time);
}

void VTDateTimeEditorViewController::dateTimeChanged(QObject* sender)
{
    setHasChanged(true);
    if (sender == m_visualDatePicker) {
        // Without the blocker the text picker would report this update as its own change and send
        // it back to the calendar picker.
        const QSignalBlocker blocker(m_textDatePicker);
        m_textDatePicker->setDateTime(QDateTime(m_visualDatePicker->date(), m_visualDatePicker->time()));
    } else if (sender == m_textDatePicker) {
        m_visualDatePicker->setDateAndTime(m_textDatePicker->date(), m_textDatePicker->time());
    }
}

void VTDateTimeEditorViewController::onAccept()
{
    // Must come before the base call, because the save block run there reads dateTime(). With no
    // view loaded there is no picker, and the opener's value stays.
    if (m_visualDatePicker)
        m_dateTime = dateTimeFrom(m_visualDatePicker->date(), m_visualDatePicker->time());
    VTCellEditorViewController::onAccept();
}
