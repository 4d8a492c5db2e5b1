#pragma once

#include "AppearanceViewControllerDelegate.h"

#include <QList>
#include <QMainWindow>

class AppearanceViewController;
class GeneralViewController;
class QAction;
class QPushButton;
class QStackedWidget;
class QToolBar;
class SecurityPreferencesViewController;

// The preferences window: the General, Appearance (colour themes) and Security (master
// password) panes, chosen from its toolbar. The window has one size, made for the
// largest pane, and keeps it (or the size the user gives it) whichever pane is chosen,
// so that the buttons stay where they are. OK applies the General and Appearance panes and stores
// the preferences; Cancel closes without storing; Defaults… resets both panes after
// asking, which is stored only by OK. A theme the Appearance pane puts in force is
// stored at once.
//
// Each showing starts from the stored preferences: edits dropped with Cancel do not come
// back when the window opens again.
class PreferencesWindowController : public QMainWindow, public AppearanceViewControllerDelegate
{
    Q_OBJECT
public:
    enum Pane { GeneralPane = 0, AppearancePane = 1, SecurityPane = 2 };
    // Below the pane: the button bar and its margins.
    static constexpr int ButtonBarHeight = 32 + 14;

    explicit PreferencesWindowController(QWidget* parent = nullptr);
    ~PreferencesWindowController() override;

    // Shows the window (General pane first) with the controls read from the preferences.
    void showWindow();

    void onGeneralTab();
    void onAppearanceTab();
    void onSecurityTab();

    void onAccept();
    void onCancel();
    // Asks, in an alert on this window, whether to reset every setting.
    void onDefaults();
    // The answer: 1 (OK) resets the General and Appearance panes.
    void alertDidEnd(qint64 returnCode);

    void themeHasChanged(const QString& themeName) override;

    [[nodiscard]] QToolBar* toolbar() const { return m_toolbar; }
    [[nodiscard]] QStackedWidget* tabView() const { return m_tabView; }
    [[nodiscard]] QAction* generalToolbarItem() const { return m_generalToolbarItem; }
    [[nodiscard]] QAction* appearanceToolbarItem() const { return m_appearanceToolbarItem; }
    [[nodiscard]] QAction* securityToolbarItem() const { return m_securityToolbarItem; }
    [[nodiscard]] GeneralViewController* generalViewController() const { return m_generalViewController; }
    [[nodiscard]] AppearanceViewController* appearanceViewController() const { return m_appearanceViewController; }
    [[nodiscard]] SecurityPreferencesViewController* securityViewController() const { return m_securityViewController; }
    [[nodiscard]] QPushButton* acceptButton() const { return m_acceptButton; }
    [[nodiscard]] QPushButton* cancelButton() const { return m_cancelButton; }
    [[nodiscard]] QPushButton* defaultsButton() const { return m_defaultsButton; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void windowDidLoad();
    void selectPane(Pane pane, QAction* item);

    QToolBar* m_toolbar = nullptr;
    QStackedWidget* m_tabView = nullptr;
    QAction* m_generalToolbarItem = nullptr;
    QAction* m_appearanceToolbarItem = nullptr;
    QAction* m_securityToolbarItem = nullptr;
    GeneralViewController* m_generalViewController = nullptr;
    AppearanceViewController* m_appearanceViewController = nullptr;
    SecurityPreferencesViewController* m_securityViewController = nullptr;
    QPushButton* m_acceptButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_defaultsButton = nullptr;
};
