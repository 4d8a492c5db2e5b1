// The favourites sheet: adding, removing, renaming and editing in its own copy of the
// list, and what its caller stores (in the real keychain) on OK and on Cancel.
#include "TestSupport.h"
#include "VTFavoriteQuery.h"
#include "VTKeychainStringStore.h"
#include "VTQueryFavoriteDesignerWindowController.h"
#include "VTTextView.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The third favourite has a null SQL string, so tests that select row 2 also cover a favourite
// without a statement. Each call builds a fresh list, which lets a test compare the sheet's copy
// with an unedited one.
QList<VTFavoriteQuery> threeFavorites()
{
    return {VTFavoriteQuery(QStringLiteral("One"), QStringLiteral("SELECT 1")),
            VTFavoriteQuery(QStringLiteral("Two"), QStringLiteral("SELECT 2")),
            VTFavoriteQuery(QStringLiteral("Three"), QString())};
}

class FavoriteDesignerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The window the sheet is opened on. It is a fixture member, so it still exists when
        // TearDown deletes the sheet.
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        window->show();
    }

    void TearDown() override
    {
        // The sheet is held through a QPointer, which turns null when the sheet is deleted. A test
        // that deletes its own sheet therefore causes no second delete here.
        if (sheet)
            delete sheet;
    }

    // The sheet as the query tab opens it, on `favorites`; `added` as its current query
    // when given. Records the code it ends with.
    void open(const QList<VTFavoriteQuery>& favorites, const QString& added = QString())
    {
        sheet = new VTQueryFavoriteDesignerWindowController;
        sheet->setDatabaseConnectionDetails(nullptr);
        sheet->setFavorites(favorites);
        // Tests for null, not for empty: the default argument means no current query, while an
        // empty but non-null string would still add a favourite. The call comes after
        // setFavorites, so the new favourite lands behind the given ones, at row 3 when there are
        // three.
        if (!added.isNull())
            sheet->addAndSelectFavorite(added);
        // The handler captures the fixture and writes the end code into endedWith.
        sheet->beginSheetModalForWindow(window.get(), [this](qint64 code) { endedWith = code; });
    }

    [[nodiscard]] QStringList names() const
    {
        // Reads the names through the table's model and not from favorites(), so the tests see
        // what the list displays.
        QStringList list;
        for (int row = 0; row < sheet->favoritesTableView()->model()->rowCount(); ++row)
            list << sheet->favoritesTableView()->model()->index(row, 0).data().toString();
        return list;
    }

    void typeName(const QString& name)
    {
        // Selecting the whole text first makes the first typed key replace the old name. With an
        // empty name no key is sent and the old text stays, merely selected.
        sheet->favoriteNameTextField()->selectAll();
        QTest::keyClicks(sheet->favoriteNameTextField(), name);
    }

    [[nodiscard]] QAbstractButton* removeSegment() const
    {
        return sheet->favoriteSegmentedControl()->button(VTQueryFavoriteDesignerWindowController::RemoveSegment);
    }

    std::unique_ptr<QWidget> window;
    QPointer<VTQueryFavoriteDesignerWindowController> sheet;
    // Starts at -1, which is neither the code for OK (1) nor for Cancel (0), so a handler that
    // never ran can't pass for either.
    qint64 endedWith = -1;
};

} // namespace

TEST_F(FavoriteDesignerTest, WithoutSelectionRemoveIsOffAndTheFieldsAreEmptyAndLocked)
{
    open(threeFavorites());
    EXPECT_EQ(names(), (QStringList{"One", "Two", "Three"}));
    EXPECT_EQ(sheet->selectedRow(), -1);
    EXPECT_FALSE(removeSegment()->isEnabled());
    EXPECT_TRUE(sheet->favoriteNameTextField()->text().isEmpty());
    EXPECT_FALSE(sheet->favoriteNameTextField()->isEnabled());
    EXPECT_TRUE(sheet->queryTextView()->string().isEmpty());
    EXPECT_TRUE(sheet->queryTextView()->isReadOnly());
    // Row 3 is one past the last of the rows 0 to 2 and gives an invalid value.
    EXPECT_FALSE(sheet->objectValueForRow(3).isValid());

    sheet->selectRow(2);
    EXPECT_TRUE(removeSegment()->isEnabled());
    EXPECT_EQ(sheet->favoriteNameTextField()->text(), QStringLiteral("Three"));
    EXPECT_TRUE(sheet->queryTextView()->string().isEmpty()) << "no SQL shows as an empty text";
    EXPECT_FALSE(sheet->queryTextView()->isReadOnly());
}

TEST_F(FavoriteDesignerTest, RenamingShowsInTheListWhileTypingAndSQLMovesWithTheSelection)
{
    open(threeFavorites());
    sheet->selectRow(0);
    typeName(QStringLiteral("First"));
    // No selection change and no OK comes between typing and this check, so the name must reach
    // the list as the keys arrive.
    EXPECT_EQ(names().first(), QStringLiteral("First"));
    EXPECT_EQ(sheet->selectedRow(), 0) << "the reload keeps the selection";
    // Changes only the text view. The favourite at row 0 keeps SELECT 1 until selectRow(1) below
    // writes the edited text back to it.
    sheet->queryTextView()->setPlainText(QStringLiteral("SELECT 'edited'"));
    EXPECT_EQ(sheet->favorites().at(0).favoriteQuerySQL(), QStringLiteral("SELECT 1")) << "SQL goes in when the selection moves";
    sheet->selectRow(1);
    EXPECT_EQ(sheet->favorites().at(0).favoriteQuerySQL(), QStringLiteral("SELECT 'edited'"));
    EXPECT_EQ(sheet->favoriteNameTextField()->text(), QStringLiteral("Two"));
    EXPECT_EQ(sheet->queryTextView()->string(), QStringLiteral("SELECT 2"));
}

TEST_F(FavoriteDesignerTest, AddSavesTheVisibleEditsThenAddsAnEmptyNewFavouriteAndSelectsIt)
{
    open(threeFavorites());
    sheet->selectRow(1);
    sheet->queryTextView()->setPlainText(QStringLiteral("SELECT 22"));
    // Adding moves the selection from row 1 to the new row 3, so the edited SQL of row 1 has to be
    // stored on the way.
    sheet->favoriteSegmentedControl()->button(VTQueryFavoriteDesignerWindowController::AddSegment)->click();
    ASSERT_EQ(sheet->favorites().size(), 4);
    EXPECT_EQ(sheet->favorites().at(1).favoriteQuerySQL(), QStringLiteral("SELECT 22"));
    EXPECT_EQ(sheet->favorites().at(3), VTFavoriteQuery(QStringLiteral("New Favorite Query"), QStringLiteral("")));
    EXPECT_EQ(sheet->selectedRow(), 3);
    EXPECT_EQ(sheet->favoriteNameTextField()->text(), QStringLiteral("New Favorite Query"));
    EXPECT_TRUE(sheet->queryTextView()->string().isEmpty());
    // Names need not be unique and may be empty.
    sheet->favoriteSegmentedControl()->button(VTQueryFavoriteDesignerWindowController::AddSegment)->click();
    typeName(QString());
    // typeName with a null string has only selected the text, so this call is what empties the
    // name.
    sheet->favoriteNameTextField()->clear();
    sheet->onOK();
    EXPECT_EQ(endedWith, 1);
    ASSERT_EQ(sheet->favorites().size(), 5);
    // The second added favourite is at index 4, behind the three given ones and the first added
    // one. Its empty name is kept and not replaced by the default.
    EXPECT_EQ(sheet->favorites().at(4).favoriteName(), QString());
}

TEST_F(FavoriteDesignerTest, RemoveTakesTheSelectedRowAndLeavesNoSelection)
{
    open(threeFavorites());
    sheet->selectRow(1);
    // Removes "Two"; "Three" moves up from row 2 to row 1.
    removeSegment()->click();
    EXPECT_EQ(names(), (QStringList{"One", "Three"}));
    EXPECT_EQ(sheet->selectedRow(), -1);
    // The remembered row must be reset along with the selection. Were it still 1, it would now
    // point at "Three", and the fields of the removed favourite could be written there.
    EXPECT_EQ(sheet->previouslySelectedIndex(), -1);
    EXPECT_FALSE(removeSegment()->isEnabled());
    EXPECT_FALSE(sheet->favoriteNameTextField()->isEnabled());
    // The fields of the removed favourite went nowhere.
    EXPECT_EQ(sheet->favorites().at(1).favoriteName(), QStringLiteral("Three"));
    sheet->onSegment(7); // no such segment
    EXPECT_EQ(sheet->favorites().size(), 2);
}

TEST_F(FavoriteDesignerTest, AFavouriteAddedBeforeTheWindowLoadsIsSelectedWithItsText)
{
    open(threeFavorites(), QStringLiteral("SELECT * FROM current"));
    ASSERT_EQ(sheet->favorites().size(), 4);
    EXPECT_EQ(sheet->selectedRow(), 3);
    // The remembered row agrees with the selected one, so a later write-back of the fields goes to
    // the added favourite.
    EXPECT_EQ(sheet->previouslySelectedIndex(), 3);
    EXPECT_EQ(sheet->favoriteNameTextField()->text(), QStringLiteral("New Favorite Query"));
    EXPECT_EQ(sheet->queryTextView()->string(), QStringLiteral("SELECT * FROM current"));
    // The empty fields of the window as it loaded went into no favourite.
    EXPECT_EQ(sheet->favorites().mid(0, 3), threeFavorites());
    EXPECT_EQ(sheet->favorites().at(3).favoriteQuerySQL(), QStringLiteral("SELECT * FROM current"));
}

TEST_F(FavoriteDesignerTest, OkStoresTheEditedListAndCancelLeavesTheStoredOneAsItWas)
{
    REQUIRE_SECRET_SERVICE();
    // Comes before the first save, so that the saves, the reads and the final removal all work on
    // the same keychain service.
    TestSupport::useOwnKeychainService();
    VTFavoriteQuery::saveFavorites(threeFavorites());

    // Cancel runs first because it leaves the stored list alone, and the second pass can start
    // from the same three favourites. After OK only two would be stored, and selectRow(2) would
    // have no row to select.
    for (const bool accept : {false, true}) {
        open(VTFavoriteQuery::allFavorites());
        sheet->selectRow(0);
        typeName(QStringLiteral("Renamed"));
        sheet->queryTextView()->setPlainText(QStringLiteral("SELECT 'changed'"));
        // Moving from row 0 to row 2 writes the edited SQL into "Renamed"; the removal then takes
        // "Three". The sheet's list is now "Renamed" and "Two", in that order.
        sheet->selectRow(2);
        removeSegment()->click();
        // The caller stores the sheet's list on code 1 only.
        sheet->setHandler([this](qint64 code) {
            // This handler takes the place of the one given in open(), so it has to record the
            // code itself.
            endedWith = code;
            if (code == 1)
                VTFavoriteQuery::saveFavorites(sheet->favorites());
        });
        if (accept)
            sheet->onOK();
        else
            sheet->onCancel();
        // In the second pass endedWith still holds 0 from the first, so a 1 can only come from
        // this pass's onOK.
        EXPECT_EQ(endedWith, accept ? 1 : 0);
        const QList<VTFavoriteQuery> stored = VTFavoriteQuery::allFavorites();
        if (accept) {
            EXPECT_EQ(stored, (QList<VTFavoriteQuery>{VTFavoriteQuery(QStringLiteral("Renamed"), QStringLiteral("SELECT 'changed'")),
                                                      VTFavoriteQuery(QStringLiteral("Two"), QStringLiteral("SELECT 2"))}));
        } else {
            EXPECT_EQ(stored, threeFavorites());
        }
        // The next open() overwrites the pointer without deleting what it pointed to, so each pass
        // has to delete its own sheet.
        delete sheet;
    }
    // The loop uses EXPECT checks only, which don't leave the test when they fail, so the stored
    // item is removed in that case too.
    VTKeychainStringStore().removeItemForKey(VTFavoriteQuery::KeychainKey);
}
