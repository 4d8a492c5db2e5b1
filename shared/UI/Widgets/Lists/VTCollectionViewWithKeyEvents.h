#pragma once

#include <QList>
#include <QListView>

class VTCollectionViewWithKeyEventsDelegate;

// A grid of items (one per row of its model, each item the row's index widget when it has
// one) that turns Return and Delete into delegate calls about the selected item and can be
// switched off while its owner is busy.
//
// Switched off, the grid stays a live widget: it still takes the keyboard, so that the
// arrow keys can beep and stop there instead of moving the selection, while Return and
// Delete take the list view's own course. Its items, though, are disabled (a disabled
// item takes no clicks). That is why the switch is this class's own enabled flag and not
// QWidget's, which would take the keyboard away too.
class VTCollectionViewWithKeyEvents : public QListView
{
    Q_OBJECT
public:
    explicit VTCollectionViewWithKeyEvents(QWidget* parent = nullptr);

    // Off when the view is made; the owner switches it on.
    [[nodiscard]] bool enabled() const { return m_enabled; }
    // Hides QWidget::setEnabled on purpose (see above). Off, the background becomes a
    // faint grey; the items follow on the next pass of the event loop.
    void setEnabled(bool enabled);

    // Not owned; the owner clears it before going away.
    [[nodiscard]] VTCollectionViewWithKeyEventsDelegate* keyEventDelegate() const { return m_keyEventDelegate; }
    void setKeyEventDelegate(VTCollectionViewWithKeyEventsDelegate* delegate) { m_keyEventDelegate = delegate; }

    // The lowest selected index, -1 for none.
    [[nodiscard]] int selectedRow() const;
    // The selected indexes, ascending.
    [[nodiscard]] QList<int> selectionIndexes() const;
    // Selects exactly `indexes` (those beyond the rows are ignored) and then tells the
    // delegate, every time.
    void setSelectionIndexes(const QList<int>& indexes);

    // The faint grey behind a switched-off grid: the platform's dark grey at alpha 0.025.
    [[nodiscard]] static QColor disabledBackgroundColor();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    // Plays the alert sound.
    virtual void beep();

private:
    void applyEnabledToItems();

    bool m_enabled = false;
    VTCollectionViewWithKeyEventsDelegate* m_keyEventDelegate = nullptr;
    // setSelectionIndexes tells the delegate once, after all of its changes.
    bool m_settingSelection = false;
};
