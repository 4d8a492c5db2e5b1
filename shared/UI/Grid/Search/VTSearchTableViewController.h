#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QAbstractButton;
class QButtonGroup;
class QLineEdit;
class QWidget;
class VTSearchTableViewControllerDelegate;

// The find bar of a grid: a search field, a previous/next control and a Done button.
// It knows nothing about cells: it hands the text and the direction to its delegate,
// which searches, selects the match and answers whether there was one. An empty text
// and an unsuccessful search beep. Return in the field searches forward, Shift+Return
// backward; Escape closes the bar through the delegate and goes no further.
//
// The owner places the bar's view; the bar keeps nothing but the field's text. Main
// thread only.
class VTSearchTableViewController : public QObject
{
    Q_OBJECT
public:
    // The direction control's segments.
    enum Segment { BackwardSegment = 0, ForwardSegment = 1 };

    explicit VTSearchTableViewController(QObject* parent = nullptr);
    ~VTSearchTableViewController() override;

    // Not owned; the owner clears it before it goes.
    [[nodiscard]] VTSearchTableViewControllerDelegate* searchTableViewControllerDelegate() const { return m_delegate; }
    void setSearchTableViewControllerDelegate(VTSearchTableViewControllerDelegate* delegate) { m_delegate = delegate; }

    // The bar, made on first use. Its owner is whoever places it.
    QWidget* view();
    [[nodiscard]] QLineEdit* searchField() const { return m_searchField; }
    [[nodiscard]] QAbstractButton* segmentButton(int segment) const;
    [[nodiscard]] QAbstractButton* doneButton() const { return m_doneButton; }

    // Whether the bar is out of sight: its view hidden, without a parent, or inside a
    // hidden parent.
    [[nodiscard]] bool isHidden() const;
    // The search field takes the keyboard focus.
    void activate();

    void onSearchForward();
    void onSearchBackwards();
    // Segment 0 searches backward, any other forward.
    void onForwardBackwardSegmentedControl(int segment);
    // Tells the delegate the user closed the bar.
    void onDone();
    // Beeps for an empty text; asks the delegate otherwise and beeps when it found nothing.
    void requestSearchForString(const QString& text, bool searchForwards);

signals:
    // The bar sounded the system beep.
    void beeped();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void beep();

    VTSearchTableViewControllerDelegate* m_delegate = nullptr;
    QPointer<QWidget> m_view;
    QLineEdit* m_searchField = nullptr;
    QButtonGroup* m_segments = nullptr;
    QAbstractButton* m_doneButton = nullptr;
};
