#pragma once

#include "VTQueryDetails.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class DatabaseConnectionDetails;
class QAction;
class QMenu;
class QWidget;
class VTQueryFavoriteDesignerWindowController;
class VTTextView;

// A query tab's favourites menu: four fixed items (the button's title, "Add current
// query as favorite", "Edit favorites..." and a separator) followed by one item per
// stored favourite, rebuilt from the store each time the menu opens and after the
// favourites sheet stored a list, so that it never holds more than the fixed items and
// the favourites. Choosing a favourite replaces the editor text with its SQL; the two
// commands open the favourites sheet. Main thread.
class QueryTabFavoritesMenu : public QObject
{
    Q_OBJECT
public:
    static constexpr int FixedFavoriteMenuItems = 4;

    using DetailsGetter = std::function<std::shared_ptr<DatabaseConnectionDetails>()>;
    // The text "Add current query as favorite" offers: the statements a run would
    // execute now; a null text when there is nothing to run.
    using CurrentQueryGetter = std::function<QString()>;

    // The menu is made here, as a child of `menuParent` (the favourites button).
    QueryTabFavoritesMenu(VTTextView* editor, DetailsGetter details, CurrentQueryGetter currentQuery,
                          QWidget* menuParent, QObject* parent = nullptr);
    ~QueryTabFavoritesMenu() override;

    [[nodiscard]] QMenu* favoriteQueryMenu() const { return m_favoriteQueryMenu; }
    [[nodiscard]] QAction* favoriteAddCurrentMenuItem() const { return m_favoriteAddCurrentMenuItem; }
    [[nodiscard]] QAction* favoriteEditMenuItem() const { return m_favoriteEditMenuItem; }
    [[nodiscard]] QAction* favoriteSeperatorMenuItem() const { return m_favoriteSeperatorMenuItem; }
    [[nodiscard]] VTQueryFavoriteDesignerWindowController* favoriteDesignerWindowController() const
    {
        return m_favoriteDesignerWindowController;
    }

    // Drops every item after the fixed ones and appends one per stored favourite.
    void updateFavoritesMenu();
    // Pops the menu up under `sender` (a button that has no menu of its own).
    void onFavoritesButton(QWidget* sender);
    // Replaces the editor text with the favourite's SQL (one undoable change) and
    // selects it all.
    void onFavoriteItem(QAction* item);
    // The favourites sheet with the current query as a new favourite; nothing when
    // there is nothing to run.
    void onAddCurrentAsFavorites();
    void onEditFavorites();

    // The text from the first statement's start to the last one's end, trimmed (a run's
    // statements carry the line breaks before them); null without statements.
    [[nodiscard]] static QString favoriteTextForQueries(const QString& text, const QList<VTQueryDetails>& queries);

private:
    void beginFavoritesSheet(const QString& added);

    QPointer<VTTextView> m_editor;
    DetailsGetter m_details;
    CurrentQueryGetter m_currentQuery;
    QPointer<QMenu> m_favoriteQueryMenu;
    QPointer<QAction> m_favoriteAddCurrentMenuItem;
    QPointer<QAction> m_favoriteEditMenuItem;
    QPointer<QAction> m_favoriteSeperatorMenuItem;
    QPointer<VTQueryFavoriteDesignerWindowController> m_favoriteDesignerWindowController;
};
