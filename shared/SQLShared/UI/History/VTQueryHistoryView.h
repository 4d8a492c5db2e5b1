#pragma once

#include <QWidget>

class VTQueryHistoryViewDelegate;

// The root view of the query history popover. While it has the keyboard focus the right
// and left arrows and the space bar go to its delegate (next, previous, restore); with no
// delegate they are swallowed. Every other key takes the normal way.
class VTQueryHistoryView : public QWidget
{
    Q_OBJECT
public:
    explicit VTQueryHistoryView(QWidget* parent = nullptr);

    // Not owned; the owner clears it before it goes away.
    [[nodiscard]] VTQueryHistoryViewDelegate* delegate() const { return m_delegate; }
    void setDelegate(VTQueryHistoryViewDelegate* delegate) { m_delegate = delegate; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    VTQueryHistoryViewDelegate* m_delegate = nullptr;
};
