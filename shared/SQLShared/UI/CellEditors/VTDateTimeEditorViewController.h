#pragma once

#include "VTCellEditorViewController.h"

#include <QDateTime>
#include <QTimeZone>

#include <optional>

class QDateTimeEdit;
class VTGraphicalDatePicker;

// The popover editor of a date-and-time cell: a calendar picker and a text picker that
// follow each other. The opener sets dateTime (nullopt for a null cell) before the view
// loads; Accept takes the calendar picker's value into dateTime, then runs the save block.
class VTDateTimeEditorViewController : public VTCellEditorViewController
{
    Q_OBJECT
public:
    // The text picker's format, the grids' date format.
    static inline const QString DisplayFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

    explicit VTDateTimeEditorViewController(QWidget* parent = nullptr);
    ~VTDateTimeEditorViewController() override;

    [[nodiscard]] const std::optional<QDateTime>& dateTime() const { return m_dateTime; }
    void setDateTime(std::optional<QDateTime> dateTime) { m_dateTime = std::move(dateTime); }
    // The zone the pickers show wall-clock times in; unset, the system's.
    [[nodiscard]] const std::optional<QTimeZone>& timeZone() const { return m_timeZone; }
    void setTimeZone(std::optional<QTimeZone> zone) { m_timeZone = std::move(zone); }

    // Null until the view is loaded.
    [[nodiscard]] VTGraphicalDatePicker* visualDatePicker() const { return m_visualDatePicker; }
    [[nodiscard]] QDateTimeEdit* textDatePicker() const { return m_textDatePicker; }

    void onAccept() override;
    // Either picker changed: the value counts as changed and the other picker follows.
    // A sender that is neither picker changes nothing else.
    void dateTimeChanged(QObject* sender);

protected:
    void buildView(QWidget* content) override;
    void viewDidLoad() override;

private:
    void showInPickers(const QDateTime& dateTime);
    [[nodiscard]] QDateTime dateTimeFrom(QDate date, QTime time) const;

    std::optional<QDateTime> m_dateTime;
    std::optional<QTimeZone> m_timeZone;
    VTGraphicalDatePicker* m_visualDatePicker = nullptr;
    QDateTimeEdit* m_textDatePicker = nullptr;
};
