#pragma once

#include <QDateTime>
#include <QWidget>

class QCalendarWidget;
class QTimeEdit;

// A date and time picked on a month calendar with a time field under it. The value is
// a wall-clock date and time; the owner says in which zone it is meant.
class VTGraphicalDatePicker : public QWidget
{
    Q_OBJECT
public:
    explicit VTGraphicalDatePicker(QWidget* parent = nullptr);

    [[nodiscard]] QDate date() const;
    [[nodiscard]] QTime time() const;
    // Shows the value without telling dateChanged.
    void setDateAndTime(QDate date, QTime time);

    [[nodiscard]] QCalendarWidget* calendar() const { return m_calendar; }
    [[nodiscard]] QTimeEdit* timeEdit() const { return m_timeEdit; }

signals:
    // The user picked another day or changed the time.
    void dateChanged();

private:
    QCalendarWidget* m_calendar = nullptr;
    QTimeEdit* m_timeEdit = nullptr;
    bool m_setting = false;
};
