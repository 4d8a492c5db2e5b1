/*
 * Builds the preferences window once, in the constructor, and then reuses it for each showing. A
 * toolbar item calls its tab method, and selectPane brings the item and the visible page into
 * step. Edits stay in the panes' controls until onAccept has both editable panes apply them and
 * then stores and announces the preferences in one go; closing by itself applies nothing, and
 * showWindow reads the controls again. The Appearance pane also calls back through its delegate,
 * which stores a theme without waiting for OK.
 */
#include "PreferencesWindowController.h"

#include "AppearanceViewController.h"
#include "ClearMasterPasswordWindowController.h"
#include "ApplicationPreferences.h"
#include "GeneralViewController.h"
#include "NSAlertBlocks.h"
#include "SecurityPreferencesViewController.h"
#include "SetMasterPasswordWindowController.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolBar>
#include <QVBoxLayout>

PreferencesWindowController::PreferencesWindowController(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Preferences"));
    windowDidLoad();
}

// The panes are child widgets, deleted by the base class after this destructor has run. Clearing
// the delegate keeps the Appearance pane from calling themeHasChanged on an object that is already
// partly gone.
PreferencesWindowController::~PreferencesWindowController()
{
    if (m_appearanceViewController)
        m_appearanceViewController->setDelegate(nullptr);
}

void PreferencesWindowController::windowDidLoad()
{
    m_toolbar = addToolBar(QStringLiteral("Panes"));
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    // A main window's context menu offers to hide its toolbars; disabling the action prevents
    // that, since the toolbar is how the user changes panes.
    m_toolbar->toggleViewAction()->setEnabled(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // An action group is exclusive by default, so checking one item unchecks the others.
    auto* items = new QActionGroup(this);
    const auto item = [this, items](const QString& title, void (PreferencesWindowController::*action)()) {
        QAction* added = m_toolbar->addAction(title);
        added->setCheckable(true);
        items->addAction(added);
        // Uses triggered, which the user's click sends but setChecked does not, so selectPane can
        // check an item without calling the tab method again.
        connect(added, &QAction::triggered, this, action);
        return added;
    };
    m_generalToolbarItem = item(QStringLiteral("General"), &PreferencesWindowController::onGeneralTab);
    m_appearanceToolbarItem = item(QStringLiteral("Appearance"), &PreferencesWindowController::onAppearanceTab);
    m_securityToolbarItem = item(QStringLiteral("Security"), &PreferencesWindowController::onSecurityTab);

    m_generalViewController = new GeneralViewController(this);
    m_appearanceViewController = new AppearanceViewController(this);
    m_appearanceViewController->setWindowForSheet(this);
    m_appearanceViewController->setDelegate(this);
    m_securityViewController = new SecurityPreferencesViewController(nullptr, this);
    m_securityViewController->setWindowForSheet(this);

    // The pages must be added in the order of the Pane values, 0 to 2, because selectPane uses the
    // value as the page index.
    m_tabView = new QStackedWidget(this);
    m_tabView->addWidget(m_generalViewController);
    m_tabView->addWidget(m_appearanceViewController);
    m_tabView->addWidget(m_securityViewController);

    m_defaultsButton = new QPushButton(QStringLiteral("Defaults…"), this);
    m_cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    m_acceptButton = new QPushButton(QStringLiteral("OK"), this);
    m_acceptButton->setDefault(true);
    connect(m_defaultsButton, &QPushButton::clicked, this, &PreferencesWindowController::onDefaults);
    connect(m_cancelButton, &QPushButton::clicked, this, &PreferencesWindowController::onCancel);
    connect(m_acceptButton, &QPushButton::clicked, this, &PreferencesWindowController::onAccept);
    auto* buttonBar = new QWidget(this);
    // A fixed 46 pixels (32 + 14), so extra height goes to the pane above, which has the stretch.
    buttonBar->setFixedHeight(ButtonBarHeight);
    auto* buttons = new QHBoxLayout(buttonBar);
    buttons->setContentsMargins(12, 0, 12, 0);
    buttons->addWidget(m_defaultsButton);
    buttons->addStretch(1);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_acceptButton);

    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tabView, 1);
    layout->addWidget(buttonBar);
    setCentralWidget(content);

    // Comes before the size is worked out below, so that the hint is taken from the pane after its
    // setup.
    m_appearanceViewController->initialize();
    onGeneralTab();
    // The stack asks for the room of its largest pane: every pane fits the one size.
    resize(sizeHint().expandedTo(QSize(620, 0)));
}

// Also serves a window that is already open: its General and Appearance controls are read again,
// but the chosen pane stays.
void PreferencesWindowController::showWindow()
{
    m_generalViewController->reloadFromPreferences();
    m_appearanceViewController->initialize();
    if (!isVisible())
        onGeneralTab();
    // show does nothing for a window that is already visible, so raising and activating are what
    // bring it to the front.
    show();
    raise();
    activateWindow();
}

// Checks the item as well as turning the page, because the constructor and showWindow come here
// without a click on the toolbar.
void PreferencesWindowController::selectPane(Pane pane, QAction* item)
{
    item->setChecked(true);
    m_tabView->setCurrentIndex(int(pane));
}

void PreferencesWindowController::onGeneralTab()
{
    selectPane(GeneralPane, m_generalToolbarItem);
}

void PreferencesWindowController::onAppearanceTab()
{
    selectPane(AppearancePane, m_appearanceToolbarItem);
}

void PreferencesWindowController::onSecurityTab()
{
    selectPane(SecurityPane, m_securityToolbarItem);
}

void PreferencesWindowController::onAccept()
{
    // Both panes apply their edits before the single updateAndNotify, so listeners are told once,
    // with the values of both in place.
    m_generalViewController->applyChanges();
    m_appearanceViewController->applyChanges();
    ApplicationPreferences::sharedInstance().updateAndNotify();
    close();
}

void PreferencesWindowController::onCancel()
{
    // The dropped edits are still in the controls while the window is hidden; showWindow replaces
    // them.
    close();
}

// Returns without waiting for the answer on this path; the two callbacks turn it into the codes of
// alertDidEnd, 1 for OK and 0 for Cancel. The button number is ignored, as OK is the one button
// besides Cancel.
void PreferencesWindowController::onDefaults()
{
    Blocks::showSheetModalForWindow(
        this, QStringLiteral("Reset all setting to default?"),
        QStringLiteral("Please confirm that you would like to reset all setting. This will clear any changes made, "
                       "including themes."),
        QMessageBox::Warning, QStringLiteral("Cancel"), {QStringLiteral("OK")},
        [this](qint64) { alertDidEnd(1); }, [this] { alertDidEnd(0); });
}

// Does not call updateAndNotify, unlike onAccept, so the reset still waits for OK.
void PreferencesWindowController::alertDidEnd(qint64 returnCode)
{
    if (returnCode != 1)
        return;
    m_generalViewController->applyDefaults();
    m_appearanceViewController->applyDefaults();
}

// Called by the Appearance pane through its delegate. The theme is stored here, so Cancel does not
// bring the former one back.
void PreferencesWindowController::themeHasChanged(const QString& themeName)
{
    ApplicationPreferences& preferences = ApplicationPreferences::sharedInstance();
    preferences.setThemeName(themeName);
    preferences.updateAndNotify();
}

// OK, Cancel and the title bar's close button all pass through here, so the Appearance pane's
// panels do not stay behind whichever way the window is closed.
void PreferencesWindowController::closeEvent(QCloseEvent* event)
{
    m_appearanceViewController->closePanels();
    QMainWindow::closeEvent(event);
}
