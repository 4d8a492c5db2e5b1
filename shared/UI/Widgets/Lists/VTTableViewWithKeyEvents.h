#pragma once

#include <QTableView>

class VTTableViewWithKeyEventsDelegate;

// A table view that turns Return (or Enter) and Delete (or Backspace) into delegate calls
// about the selected row. Without a selected row, or without a delegate, those keys beep
// and go no further; every other key is the table's own.
class VTTableViewWithKeyEvents : public QTableView
{
    Q_OBJECT
public:
    explicit VTTableViewWithKeyEvents(QWidget* parent = nullptr);

    // Not owned; the owner clears it before going away.
    [[nodiscard]] VTTableViewWithKeyEventsDelegate* keyEventDelegate() const { return m_keyEventDelegate; }
    void setKeyEventDelegate(VTTableViewWithKeyEventsDelegate* delegate) { m_keyEventDelegate = delegate; }

    // The current row when it is selected, else the first selected row; -1 for none.
    [[nodiscard]] int selectedRow() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Plays the alert sound.
    virtual void beep();

private:
    VTTableViewWithKeyEventsDelegate* m_keyEventDelegate = nullptr;
};
