#pragma once

#include <QIcon>
#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QButtonGroup;
class QHBoxLayout;
class QToolButton;

// A row of tab buttons, each an icon with its title beside it, one selected at a time.
// Each item may carry a key equivalent that selects it whenever the bar is visible in the
// active window, ahead of the window's own shortcuts (as a control of the key window
// answers its key equivalents before the menus do). A selection is reported twice: once
// before the item is marked selected and once after.
class VTIconTabBar : public QWidget
{
    Q_OBJECT
public:
    struct Item
    {
        QIcon image;
        int tag = 0;
        QString title;
        QString toolTip;
        QKeySequence keyEquivalent;
    };
    enum class Phase { WillSelect, DidSelect };
    using SelectionHandler = std::function<void(Phase phase, const Item& item, int index)>;

    explicit VTIconTabBar(QWidget* parent = nullptr);
    ~VTIconTabBar() override;

    // Replaces the items; none is selected.
    void setItems(const QList<Item>& items);
    [[nodiscard]] const QList<Item>& items() const { return m_items; }
    void setSelectionHandler(SelectionHandler handler) { m_handler = std::move(handler); }
    // -1 while none is.
    [[nodiscard]] int selectedIndex() const { return m_selectedIndex; }
    // Selects the item as a click does, with both reports; an index out of range does nothing.
    void selectItemAtIndex(int index);
    [[nodiscard]] QToolButton* button(int index) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The item whose key equivalent the key event is, when the bar may answer it; -1 otherwise.
    [[nodiscard]] int itemForKeyEvent(QObject* receiver, QEvent* event) const;

    QList<Item> m_items;
    QList<QToolButton*> m_buttons;
    QHBoxLayout* m_layout = nullptr;
    QButtonGroup* m_group = nullptr;
    SelectionHandler m_handler;
    int m_selectedIndex = -1;
};
