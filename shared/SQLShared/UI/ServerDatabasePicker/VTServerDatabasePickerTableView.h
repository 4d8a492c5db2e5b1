#pragma once

#include <QPointer>
#include <QTableView>

class VTServerDatabasePickerTableViewDegate;

// One of the picker's two lists. Left and Right move the keyboard focus to the
// neighbouring list, Space and Return ask the extended delegate to close the picker, and
// a click reports its row after the table has handled it. With a modifier held every key
// is the table's own (Shift still extends as usual).
class VTServerDatabasePickerTableView : public QTableView
{
    Q_OBJECT
public:
    explicit VTServerDatabasePickerTableView(QWidget* parent = nullptr);

    [[nodiscard]] VTServerDatabasePickerTableView* previousTableView() const { return m_previousTableView; }
    void setPreviousTableView(VTServerDatabasePickerTableView* view) { m_previousTableView = view; }
    [[nodiscard]] VTServerDatabasePickerTableView* nextTableView() const { return m_nextTableView; }
    void setNextTableView(VTServerDatabasePickerTableView* view) { m_nextTableView = view; }

    // Not owned; the owner clears it before going away.
    [[nodiscard]] VTServerDatabasePickerTableViewDegate* extendedDelegate() const { return m_extendedDelegate; }
    void setExtendedDelegate(VTServerDatabasePickerTableViewDegate* delegate) { m_extendedDelegate = delegate; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void moveFocusTo(VTServerDatabasePickerTableView* other);

    QPointer<VTServerDatabasePickerTableView> m_previousTableView;
    QPointer<VTServerDatabasePickerTableView> m_nextTableView;
    VTServerDatabasePickerTableViewDegate* m_extendedDelegate = nullptr;
};
