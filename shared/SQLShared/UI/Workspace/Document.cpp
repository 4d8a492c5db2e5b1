#include "Document.h"

#include "TabuloAppStateHelper.h"
#include "VTAssert.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

Document::Document(QObject* parent)
    : VTDocument(parent)
{
}

Document::~Document()
{
    delete m_window.data();
}

void Document::makeWindowControllers()
{
    if (m_window)
        return;
    loadWindow();
}

void Document::loadWindow()
{
    auto* window = new QMainWindow;
    window->setObjectName(QStringLiteral("DocumentWindow"));
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window = window;

    m_mainToolbar = window->addToolBar(QStringLiteral("mainToolbar"));
    m_mainToolbar->setObjectName(QStringLiteral("mainToolbar"));
    m_mainToolbar->setMovable(false);

    auto* central = new QWidget(window);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_documentTitleTextField = new QLabel(central);
    m_documentTitleTextField->setObjectName(QStringLiteral("documentTitleTextField"));
    m_documentTitleTextField->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_documentTitleTextField);

    m_actualSplitView = new QSplitter(Qt::Horizontal, central);
    m_actualSplitView->setObjectName(QStringLiteral("actualSplitView"));
    m_actualSplitView->setChildrenCollapsible(true);
    m_treeSplitView = new QWidget(m_actualSplitView);
    m_treeSplitView->setObjectName(QStringLiteral("treeSplitView"));
    m_tabSplitView = new QWidget(m_actualSplitView);
    m_tabSplitView->setObjectName(QStringLiteral("tabSplitView"));
    m_actualSplitView->addWidget(m_treeSplitView);
    m_actualSplitView->addWidget(m_tabSplitView);
    m_actualSplitView->setStretchFactor(1, 1);
    layout->addWidget(m_actualSplitView, 1);
    window->setCentralWidget(central);

    const QRect frame = TabuloAppStateHelper::sharedInstance().mainWindowSize();
    window->setGeometry(frame);
    if (frame.topLeft() == QPoint(0, 0)) {
        if (const QScreen* screen = window->screen()) {
            QRect centred = frame;
            centred.moveCenter(screen->availableGeometry().center());
            window->setGeometry(centred);
        }
    }
    m_actualSplitView->setSizes({250, std::max(frame.width() - 250, 1)});
    setWindow(window);
}

QWidget* Document::windowForSheet() const
{
    VT_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread(),
              "windowForSheet must be on the main thread.");
    if (m_window)
        return m_window;
    return QApplication::activeWindow();
}

QVariantMap Document::UIState() const
{
    const QWidget* window = windowForSheet();
    const QRect frame = window ? window->geometry() : QRect(0, 0, 0, 0);
    const QList<int> sizes = m_actualSplitView ? m_actualSplitView->sizes() : QList<int>();
    QVariantMap state;
    state.insert(QStringLiteral("WindowSize"), TabuloAppStateHelper::stringFromRect(frame));
    state.insert(QStringLiteral("TreeViewPosition"), static_cast<qint64>(sizes.isEmpty() ? 0 : sizes.first()));
    state.insert(QStringLiteral("Tabs"), QVariantList());
    return state;
}
