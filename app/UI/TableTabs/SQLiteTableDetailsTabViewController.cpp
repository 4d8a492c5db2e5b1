/*
 * Puts the column designer above a stack of three lists (indexes, foreign keys, triggers) and
 * passes the table and document on to all four child controllers. The children exist only once
 * loadView has run, and it hands them what was set before. setTable and reloadData therefore make
 * the view first, while setDocument leaves the children to loadView if there is no view yet. The
 * tab bar turns the stack's pages by position, so its items and the pages must keep the same
 * order.
 */
#include "SQLiteTableDetailsTabViewController.h"

#include "SQLiteDocument.h"
#include "SQLiteForeignKeysViewController.h"
#include "SQLiteIndexDesignerViewController.h"
#include "SQLiteTableColumnDesignerViewController.h"
#include "SQLiteTriggersViewController.h"
#include "VTIconTabBar.h"
#include "VTResourceLoader.h"

#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

SQLiteTableDetailsTabViewController::SQLiteTableDetailsTabViewController(QObject* parent)
    : SQLiteTableTabViewController(parent)
{
}

SQLiteTableDetailsTabViewController::~SQLiteTableDetailsTabViewController() = default;

QWidget* SQLiteTableDetailsTabViewController::loadView()
{
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("SQLiteTableDetailsTabViewController"));
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(0, 0, 0, 0);

    m_mainSplitView = new QSplitter(Qt::Vertical, view);
    m_mainSplitView->setObjectName(QStringLiteral("mainSplitView"));
    layout->addWidget(m_mainSplitView);
    m_topView = new QWidget(m_mainSplitView);
    m_topView->setObjectName(QStringLiteral("topView"));
    auto* topLayout = new QVBoxLayout(m_topView);
    topLayout->setContentsMargins(0, 0, 0, 0);
    auto* bottom = new QWidget(m_mainSplitView);
    bottom->setObjectName(QStringLiteral("bottomView"));
    auto* bottomLayout = new QVBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->setSpacing(0);
    m_tabBar = new VTIconTabBar(bottom);
    m_tabBar->setObjectName(QStringLiteral("tabBar"));
    bottomLayout->addWidget(m_tabBar);
    m_tabView = new QStackedWidget(bottom);
    m_tabView->setObjectName(QStringLiteral("tabView"));
    bottomLayout->addWidget(m_tabView, 1);
    // The order fixes the indexes used below: 0 is the designer's half, 1 the half with the lists.
    m_mainSplitView->addWidget(m_topView);
    m_mainSplitView->addWidget(bottom);
    // Each half keeps 100 pixels while the user drags; only the lower one closes.
    m_topView->setMinimumHeight(100);
    bottom->setMinimumHeight(100);
    m_mainSplitView->setCollapsible(0, false);
    m_mainSplitView->setCollapsible(1, true);
    // These factors weigh the halves when the splitter is resized; the starting heights come from
    // setSizes.
    m_mainSplitView->setStretchFactor(0, 3);
    m_mainSplitView->setStretchFactor(1, 2);
    // The lists get about a third of the height to start with.
    m_mainSplitView->setSizes({500, 260});

    // The controllers are children of this object and are deleted with it.
    m_tableDesignerViewController = new SQLiteTableColumnDesignerViewController(this);
    m_tableIndexDesignerViewController = new SQLiteIndexDesignerViewController(this);
    m_tableForeignKeyViewController = new SQLiteForeignKeysViewController(this);
    m_tableTriggersViewController = new SQLiteTriggersViewController(this);

    topLayout->addWidget(m_tableDesignerViewController->view());
    // Page order must match the descriptors in initializeTabs: 0 indexes, 1 foreign keys, 2
    // triggers.
    m_tabView->addWidget(m_tableIndexDesignerViewController->view());
    m_tabView->addWidget(m_tableForeignKeyViewController->view());
    m_tabView->addWidget(m_tableTriggersViewController->view());
    m_tableDesignerViewController->setDelegate(this);

    // On a first setTable call this runs from its view() call, before the new table is stored: the
    // children get the former table here and the new one right after.
    m_tableDesignerViewController->setTable(table());
    m_tableIndexDesignerViewController->setTable(table());
    m_tableForeignKeyViewController->setTable(table());
    m_tableTriggersViewController->setTable(table());
    if (SQLiteDocument* owner = document())
        handDocumentToLists(owner);

    initializeTabs();
    // Needs the items and the selection handler that initializeTabs sets, or the stack would not
    // follow the selection.
    m_tabBar->selectItemAtIndex(IndexesTab);
    // Has to follow setSizes above, which would give the lower half its height back.
    collapseForConvertedDocument();
    return view;
}

// A descriptor's position serves as the item's tag, its shortcut digit and its page in the stack,
// so moving one means moving its page in loadView too.
void SQLiteTableDetailsTabViewController::initializeTabs()
{
    struct Descriptor
    {
        QString image;
        QString title;
    };
    const QList<Descriptor> descriptors{{QStringLiteral("Indexes"), QStringLiteral("Indexes")},
                                        {QStringLiteral("ForeignKeys"), QStringLiteral("Foreign Keys")},
                                        {QStringLiteral("Triggers"), QStringLiteral("Triggers")}};
    QList<VTIconTabBar::Item> items;
    for (int index = 0; index < descriptors.size(); ++index) {
        VTIconTabBar::Item item;
        item.image = VTResourceLoader::icon(descriptors.at(index).image);
        item.image.setIsMask(true);
        item.tag = index;
        item.title = descriptors.at(index).title;
        item.toolTip = descriptors.at(index).title;
        // Counts from zero: Ctrl+0 for the first tab, Ctrl+1 and Ctrl+2 for the others.
        item.keyEquivalent = QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + index));
        items << item;
    }
    m_tabBar->setItems(items);
    // The handler holds a guarded pointer because the tab bar may still call it when the stack is
    // gone.
    QPointer<QStackedWidget> tabView = m_tabView;
    m_tabBar->setSelectionHandler([tabView](VTIconTabBar::Phase phase, const VTIconTabBar::Item&, int index) {
        // The page turns in the WillSelect phase alone, so one selection does not set it twice.
        if (phase == VTIconTabBar::Phase::WillSelect && tabView)
            tabView->setCurrentIndex(index);
    });
}

// Closes the lower half for a document whose isMDB() is true. For any other it changes nothing, so
// a half closed earlier is not opened again.
void SQLiteTableDetailsTabViewController::collapseForConvertedDocument()
{
    if (!m_mainSplitView || !document() || !document()->isMDB())
        return;
    // Before the first layout the height can be 0; the minimum of 1 keeps the sizes from being {0,
    // 0}, which would favour neither half. The lower half can reach 0 despite its minimum height
    // because loadView made it collapsible.
    m_mainSplitView->setSizes({qMax(m_mainSplitView->height(), 1), 0});
}

void SQLiteTableDetailsTabViewController::setDocument(SQLiteDocument* document)
{
    SQLiteTableTabViewController::setDocument(document);
    // The lists are made with the view, which hands them the document then: a document
    // set earlier does not make the view before the tab is shown.
    if (isViewLoaded())
        handDocumentToLists(document);
}

// The four controllers must exist, so callers run this from loadView or after checking
// isViewLoaded(). The document may be null when it comes from setDocument.
void SQLiteTableDetailsTabViewController::handDocumentToLists(SQLiteDocument* document)
{
    m_tableDesignerViewController->setDocument(document);
    m_tableIndexDesignerViewController->setDocument(document);
    m_tableForeignKeyViewController->setDocument(document);
    m_tableTriggersViewController->setDocument(document);
}

void SQLiteTableDetailsTabViewController::setTable(const std::shared_ptr<SQLiteTable>& table)
{
    // Called for its effect: it makes the view, and with it the child controllers used below.
    view();
    SQLiteTableTabViewController::setTable(table);
    m_tableDesignerViewController->setTable(table);
    m_tableIndexDesignerViewController->setTable(table);
    m_tableForeignKeyViewController->setTable(table);
    m_tableTriggersViewController->setTable(table);
}

void SQLiteTableDetailsTabViewController::reloadData()
{
    // Makes the designer exist before it is used, as in setTable.
    view();
    m_tableDesignerViewController->reloadData();
}

void SQLiteTableDetailsTabViewController::restoredFromVersions()
{
    // A view not made yet has nothing to put back: it shows the document as it is then.
    if (!isViewLoaded()) {
        // The base class is called directly, since this class's own setTable would make the view.
        SQLiteTableTabViewController::setTable(nullptr);
        return;
    }
    // Clears the table in all four children before the designer is told of the restore.
    setTable(nullptr);
    m_tableDesignerViewController->restoredFromVersions();
    // Asked again here because the restored document may be of the kind that hides the lists.
    collapseForConvertedDocument();
}
