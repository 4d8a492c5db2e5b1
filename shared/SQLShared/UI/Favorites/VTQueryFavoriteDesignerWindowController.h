#pragma once

#include "HighligherDelegate.h"
#include "SheetController.h"
#include "VTFavoriteQuery.h"

#include <QList>
#include <QVariant>

#include <memory>

class DatabaseConnectionDetails;
class QAbstractListModel;
class QButtonGroup;
class QLineEdit;
class QListView;
class VTTextView;
class VTTextViewCompletionDelegateHelper;

// The sheet in which the user adds, renames, edits and removes favourite queries. It
// edits its own copy of the list and hands it back: on code 1 (OK) the caller stores
// favorites() with VTFavoriteQuery::saveFavorites; on code 0 (Cancel) nothing is stored.
//
// The name field and the SQL text belong to the selected favourite: they are written
// into it when the selection moves, on Add and on OK, and the name also while it is
// typed (so that the list shows it). Set it up in this order: the connection details,
// the favourites, optionally addAndSelectFavorite(), then beginSheetModalForWindow().
// Main thread only.
class VTQueryFavoriteDesignerWindowController : public SheetController, public HighligherDelegate
{
    Q_OBJECT
public:
    // The segments of the add / remove control.
    enum Segment { AddSegment = 0, RemoveSegment = 1 };
    static inline const QString NewFavoriteName = QStringLiteral("New Favorite Query");

    explicit VTQueryFavoriteDesignerWindowController(QWidget* parent = nullptr);
    ~VTQueryFavoriteDesignerWindowController() override;

    // A copy is kept; it supplies the keywords, functions and dialect of the highlighting.
    void setDatabaseConnectionDetails(const std::shared_ptr<DatabaseConnectionDetails>& details);
    [[nodiscard]] const std::shared_ptr<DatabaseConnectionDetails>& databaseConnectionDetails() const
    {
        return m_databaseConnectionDetails;
    }
    [[nodiscard]] const QList<VTFavoriteQuery>& favorites() const { return m_favorites; }
    void setFavorites(const QList<VTFavoriteQuery>& favorites);
    // Appends a favourite named "New Favorite Query" holding `sql` and selects it (also
    // before the sheet is shown: it is selected when the window loads).
    void addAndSelectFavorite(const QString& sql);

    // Writes the name field and the SQL text into the favourite at `index`; nothing for
    // -1 or an index past the end.
    void updateFavorite(qsizetype index);
    // Remove is possible only with a selection; the fields are editable only then.
    void updateUI();
    [[nodiscard]] qsizetype previouslySelectedIndex() const { return m_previouslySelectedIndex; }
    // The selected row; -1 for none.
    [[nodiscard]] qsizetype selectedRow() const;
    void selectRow(qsizetype row);
    void deselectAll();

    // The list's data source.
    [[nodiscard]] qsizetype numberOfRowsInTableView() const { return m_favorites.size(); }
    [[nodiscard]] QVariant objectValueForRow(qsizetype row) const;

    // Parts, for tests (made when the window loads).
    [[nodiscard]] QListView* favoritesTableView() const { return m_favoritesTableView; }
    [[nodiscard]] QLineEdit* favoriteNameTextField() const { return m_favoriteNameTextField; }
    [[nodiscard]] VTTextView* queryTextView() const { return m_queryTextView; }
    [[nodiscard]] QButtonGroup* favoriteSegmentedControl() const { return m_favoriteSegmentedControl; }
    [[nodiscard]] VTTextViewCompletionDelegateHelper* completionHelper() const { return m_completionHelper.get(); }

public slots:
    // The add / remove control; other segments do nothing.
    void onSegment(int segment);
    void onOK();
    void onCancel();

protected:
    void buildWindow() override;
    void windowDidLoad() override;

private:
    void tableViewSelectionDidChange();
    void controlTextDidChange();
    void applyPreferences();
    void reloadTable();

    std::shared_ptr<DatabaseConnectionDetails> m_databaseConnectionDetails;
    QList<VTFavoriteQuery> m_favorites;
    std::unique_ptr<VTTextViewCompletionDelegateHelper> m_completionHelper;
    qsizetype m_previouslySelectedIndex = -1;
    // While the list is reloaded its selection is put back without counting as a change.
    bool m_reloading = false;

    QListView* m_favoritesTableView = nullptr;
    QAbstractListModel* m_favoritesModel = nullptr;
    QLineEdit* m_favoriteNameTextField = nullptr;
    VTTextView* m_queryTextView = nullptr;
    QButtonGroup* m_favoriteSegmentedControl = nullptr;
};
