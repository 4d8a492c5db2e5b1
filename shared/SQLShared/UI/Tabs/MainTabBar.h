#pragma once

#include <QTabBar>

// The tab bar of a workspace window: tabs share the bar's width between 160 and 280
// points each; once they cannot shrink further the bar scrolls, and the tab area offers
// its overflow menu.
class MainTabBar : public QTabBar
{
    Q_OBJECT
public:
    static constexpr int MinimumTabWidth = 160;
    static constexpr int MaximumTabWidth = 280;

    explicit MainTabBar(QWidget* parent = nullptr);

    // Whether the tabs at their narrowest are wider than the bar.
    [[nodiscard]] bool isOverflowing() const;

signals:
    // The bar was laid out again (tabs added, removed or the bar resized).
    void layoutChanged();

protected:
    [[nodiscard]] QSize tabSizeHint(int index) const override;
    [[nodiscard]] QSize minimumTabSizeHint(int index) const override;
    void resizeEvent(QResizeEvent* event) override;
    void tabInserted(int index) override;
    void tabRemoved(int index) override;
};
