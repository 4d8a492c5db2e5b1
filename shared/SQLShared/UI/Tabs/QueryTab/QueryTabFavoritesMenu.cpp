/*
 * Offers the stored favourites in a pull-down menu and puts the chosen one into the editor. The
 * store is read again for each rebuild, choice and sheet, so no list is kept here; a favourite's
 * menu item carries only its index. Both commands end in beginFavoritesSheet, whose completion
 * stores the edited list first and rebuilds the menu from the store afterwards.
 */
#include "QueryTabFavoritesMenu.h"

#include "CoderTheme.h"
#include "VTFavoriteQuery.h"
#include "VTLogHelper.h"
#include "VTQueryFavoriteDesignerWindowController.h"
#include "VTTextView.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QWidget>

QueryTabFavoritesMenu::QueryTabFavoritesMenu(VTTextView* editor, DetailsGetter details, CurrentQueryGetter currentQuery,
                                             QWidget* menuParent, QObject* parent)
    : QObject(parent)
    , m_editor(editor)
    , m_details(std::move(details))
    , m_currentQuery(std::move(currentQuery))
{
    // The menu belongs to `menuParent`, not to this object, and may be destroyed first; hence the
    // guarded pointer and the null checks before its use.
    m_favoriteQueryMenu = new QMenu(menuParent);
    // The first item is the title a pull-down button shows, not a menu entry.
    QAction* title = m_favoriteQueryMenu->addAction(tr("Favorites"));
    title->setVisible(false);
    m_favoriteAddCurrentMenuItem = m_favoriteQueryMenu->addAction(QStringLiteral("Add current query as favorite"));
    connect(m_favoriteAddCurrentMenuItem, &QAction::triggered, this, &QueryTabFavoritesMenu::onAddCurrentAsFavorites);
    m_favoriteEditMenuItem = m_favoriteQueryMenu->addAction(tr("Edit favorites..."));
    connect(m_favoriteEditMenuItem, &QAction::triggered, this, &QueryTabFavoritesMenu::onEditFavorites);
    // The last of the fixed items. updateFavoritesMenu deletes whatever follows the first
    // FixedFavoriteMenuItems actions, so an item added here needs that constant raised as well.
    m_favoriteSeperatorMenuItem = m_favoriteQueryMenu->addSeparator();
    // The favourites are read from the keychain as the menu opens, not with every tab:
    // the menu is always current, and opening a tab never waits for the keychain.
    connect(m_favoriteQueryMenu, &QMenu::aboutToShow, this, &QueryTabFavoritesMenu::updateFavoritesMenu);
}

QueryTabFavoritesMenu::~QueryTabFavoritesMenu() = default;

void QueryTabFavoritesMenu::updateFavoritesMenu()
{
    if (!m_favoriteQueryMenu)
        return;
    const QList<VTFavoriteQuery> favorites = VTFavoriteQuery::allFavorites();
    m_favoriteSeperatorMenuItem->setVisible(!favorites.isEmpty());
    QList<QAction*> items = m_favoriteQueryMenu->actions();
    // actions() lists the hidden title too, so it counts: with 3 old favourites there are 7
    // actions, and three are taken from the end until 4 are left.
    while (items.size() > FixedFavoriteMenuItems) {
        QAction* item = items.takeLast();
        m_favoriteQueryMenu->removeAction(item);
        // removeAction only takes the action out of the menu; it still has to be deleted.
        delete item;
    }
    for (qsizetype i = 0; i < favorites.size(); ++i) {
        QAction* item = m_favoriteQueryMenu->addAction(favorites.at(i).favoriteName());
        // The position in the list just read; onFavoriteItem applies it to a list it reads afresh,
        // so it checks the bounds first.
        item->setData(qint64(i));
        connect(item, &QAction::triggered, this, [this, item] { onFavoriteItem(item); });
    }
}

void QueryTabFavoritesMenu::onFavoritesButton(QWidget* sender)
{
    VTLogHelper::sharedInstance().logEvent(QStringLiteral("QueryTabViewController"),
                                           QVariantMap{{QStringLiteral("action"), QStringLiteral("onFavoritesButton")}});
    if (!m_favoriteQueryMenu)
        return;
    m_favoriteQueryMenu->popup(sender ? sender->mapToGlobal(QPoint(0, sender->height())) : QCursor::pos());
}

void QueryTabFavoritesMenu::onFavoriteItem(QAction* item)
{
    if (!item || !m_editor)
        return;
    m_editor->invalidateAutocomplete();
    const QList<VTFavoriteQuery> favorites = VTFavoriteQuery::allFavorites();
    const qint64 index = item->data().toLongLong();
    if (index < 0 || index >= favorites.size())
        return; // the list changed since the menu was made
    const QString sql = favorites.at(index).favoriteQuerySQL();
    m_editor->replaceCharactersInRange(VTRange(0, m_editor->textLength()), sql.isNull() ? QString(QLatin1String("")) : sql);
    m_editor->selectAll();
    if (const CoderTheme::Pointer theme = CoderTheme::currentTheme(); theme && theme->font())
        m_editor->setFont(*theme->font());
}

void QueryTabFavoritesMenu::beginFavoritesSheet(const QString& added)
{
    QWidget* window = m_editor ? m_editor->window() : nullptr;
    auto* sheet = new VTQueryFavoriteDesignerWindowController(window);
    m_favoriteDesignerWindowController = sheet;
    sheet->setDatabaseConnectionDetails(m_details ? m_details() : nullptr);
    sheet->setFavorites(VTFavoriteQuery::allFavorites());
    // Null, not empty, marks a sheet opened only for editing: an empty but non-null text would
    // still be added as a favourite.
    if (!added.isNull())
        sheet->addAndSelectFavorite(added);
    // The completion may run after this object is gone. The edited list is stored even then, and
    // only the menu rebuild is skipped.
    const QPointer<QueryTabFavoritesMenu> self(this);
    sheet->beginSheetModalForWindow(window, [self, sheet](qint64 code) {
        if (code == 1)
            VTFavoriteQuery::saveFavorites(sheet->favorites());
        if (self && code == 1)
            self->updateFavoritesMenu();
        // Deleted later for whatever code, not at once, as the sheet may still be executing the
        // call that led here.
        sheet->deleteLater();
    });
}

void QueryTabFavoritesMenu::onAddCurrentAsFavorites()
{
    if (m_editor)
        m_editor->invalidateAutocomplete();
    const QString current = m_currentQuery ? m_currentQuery() : QString();
    if (current.isNull())
        return;
    beginFavoritesSheet(current);
}

void QueryTabFavoritesMenu::onEditFavorites()
{
    if (m_editor)
        m_editor->invalidateAutocomplete();
    beginFavoritesSheet(QString());
}

QString QueryTabFavoritesMenu::favoriteTextForQueries(const QString& text, const QList<VTQueryDetails>& queries)
{
    // Only the first statement's location is tested for VTNotFound. If the first range starts at 5
    // and the last ends at 20, the 15 characters from 5 on are taken, including anything between
    // the statements.
    if (queries.isEmpty() || queries.first().queryRange().location == VTNotFound)
        return {};
    const qsizetype from = queries.first().queryRange().location;
    const qsizetype to = queries.last().queryRange().end();
    return text.mid(from, to - from).trimmed();
}
