#pragma once

#include <QPointer>
#include <QTableView>

class NSTableViewWithSingleClickDelegate;

// A table view that reports each left-button click on a row, with the row and the
// column under it, to an extra delegate. The view's own signals tell selection
// changes and activations only; a click on the row that is already selected would go
// unheard.
//
// Clicks below the last row, or right of the last column, report nothing: the view
// does not treat them as clicks on a row either.
class NSTableViewWithSingleClick : public QTableView
{
    Q_OBJECT
public:
    explicit NSTableViewWithSingleClick(QWidget* parent = nullptr);

    // Not owned. A delegate that is also a QObject is dropped by itself when it is
    // destroyed; any other delegate must be cleared by its owner before it goes away.
    [[nodiscard]] NSTableViewWithSingleClickDelegate* extendedDelegate() const;
    void setExtendedDelegate(NSTableViewWithSingleClickDelegate* extendedDelegate);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    // The second press of a double click arrives here rather than as a press.
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void reportClick(int row, int column);

    NSTableViewWithSingleClickDelegate* m_extendedDelegate = nullptr;
    QPointer<QObject> m_extendedDelegateObject;
    bool m_delegateIsObject = false;
    // Counts reports, so that a double click the base class turns into a press is
    // reported once.
    quint64 m_reportedClicks = 0;
};
