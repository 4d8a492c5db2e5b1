// A query tab's favourites menu over the real keychain: its fixed entries, one item per
// favourite however often it is rebuilt, a favourite put into the editor, and the sheet's
// answers.
#include "QueryTabFavoritesMenu.h"
#include "QueryTabServicesTestSupport.h"
#include "TestSupport.h"
#include "VTFavoriteQuery.h"
#include "VTKeychainStringStore.h"
#include "VTQueryFavoriteDesignerWindowController.h"
#include "VTTextView.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Lists hidden entries too, with "--" for a separator, so visibility has to be checked on the
// action itself.
QStringList titles(const QMenu* menu)
{
    QStringList list;
    for (const QAction* item : menu->actions())
        list << (item->isSeparator() ? QStringLiteral("--") : item->text());
    return list;
}

// The editor and the button are children of the window, which deletes them. The menu object is
// declared after the window and so is destroyed while both still exist.
class QueryTabFavoritesMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        REQUIRE_SECRET_SERVICE();
        // Must come before any access to the store, so that the removal below and everything the
        // tests save stay within the tests' own service.
        TestSupport::useOwnKeychainService();
        VTKeychainStringStore().removeItemForKey(VTFavoriteQuery::KeychainKey);
        // Set only once the keychain is in use. TearDown() also runs when SetUp() ends early, and
        // then it must leave the store alone.
        usesKeychain = true;
        window.resize(500, 300);
        window.show();
    }

    void TearDown() override
    {
        if (usesKeychain)
            VTKeychainStringStore().removeItemForKey(VTFavoriteQuery::KeychainKey);
    }

    QWidget window;
    VTTextView* editor = new VTTextView(&window);
    QToolButton* button = new QToolButton(&window);
    std::shared_ptr<EditorServicesDetails> details = std::make_shared<EditorServicesDetails>();
    // The lambda below reads this on each call, so a test can change it after the menu has been
    // built.
    QString current; // what "Add current query as favorite" offers
    QueryTabFavoritesMenu favorites{editor, [this] { return details; }, [this] { return current; }, button};
    bool usesKeychain = false;
};

} // namespace

TEST_F(QueryTabFavoritesMenuTest, TheMenuHoldsItsFixedEntriesPlusTheFavouritesAfterEveryRebuild)
{
    QMenu* menu = favorites.favoriteQueryMenu();
    favorites.updateFavoritesMenu();
    // The separator is listed although it is hidden, because titles() reports all actions.
    EXPECT_EQ(titles(menu), (QStringList{"Favorites", "Add current query as favorite", "Edit favorites...", "--"}));
    EXPECT_FALSE(menu->actions().at(0)->isVisible()) << "the button's title is no entry";
    EXPECT_FALSE(favorites.favoriteSeperatorMenuItem()->isVisible()) << "no favourites, no separator";

    // Saving alone does not touch the menu; it reads the list on the next update or when it is
    // about to show.
    VTFavoriteQuery::saveFavorites({VTFavoriteQuery(QStringLiteral("Rows"), QStringLiteral("SELECT * FROM t")),
                                    VTFavoriteQuery(QStringLiteral("Count"), QStringLiteral("SELECT count(*) FROM t")),
                                    VTFavoriteQuery(QStringLiteral("Nothing"), QString())});
    const QStringList expected{"Favorites", "Add current query as favorite", "Edit favorites...", "--", "Rows", "Count", "Nothing"};
    // Rounds 0, 2 and 4 rebuild directly, 1 and 3 through the opening signal. Each must end with 4
    // fixed entries and 3 favourites, so a rebuild has to remove the old items before adding new
    // ones.
    for (int i = 0; i < 5; ++i) {
        if (i % 2)
            emit menu->aboutToShow(); // the menu reads the list as it opens
        else
            favorites.updateFavoritesMenu();
        ASSERT_EQ(titles(menu), expected) << "rebuild " << i;
    }
    EXPECT_TRUE(favorites.favoriteSeperatorMenuItem()->isVisible());

    VTFavoriteQuery::saveFavorites({VTFavoriteQuery(QStringLiteral("Only"), QStringLiteral("SELECT 1"))});
    emit menu->aboutToShow();
    EXPECT_EQ(titles(menu).mid(QueryTabFavoritesMenu::FixedFavoriteMenuItems), QStringList{"Only"});
    // Storing no value takes the list away, and the next opening leaves just the fixed entries.
    VTFavoriteQuery::saveFavorites(std::nullopt);
    emit menu->aboutToShow();
    EXPECT_EQ(menu->actions().size(), QueryTabFavoritesMenu::FixedFavoriteMenuItems);
}

TEST_F(QueryTabFavoritesMenuTest, AFavouriteReplacesTheEditorTextAsOneUndoableChange)
{
    VTFavoriteQuery::saveFavorites({VTFavoriteQuery(QStringLiteral("Rows"), QStringLiteral("SELECT * FROM t")),
                                    VTFavoriteQuery(QStringLiteral("Nothing"), QString())});
    favorites.updateFavoritesMenu();
    editor->setPlainText(QStringLiteral("SELECT 'before'"));
    // Indexes 0 to 3 are the fixed entries, so 4 is the first favourite and 5 the second.
    favorites.favoriteQueryMenu()->actions().at(4)->trigger();
    EXPECT_EQ(editor->string(), QStringLiteral("SELECT * FROM t"));
    EXPECT_EQ(editor->selectedRange(), VTRange(0, editor->textLength()));
    // A single undo restores the old text, so the replacement must be one step in the undo
    // history.
    editor->undo();
    EXPECT_EQ(editor->string(), QStringLiteral("SELECT 'before'"));
    favorites.favoriteQueryMenu()->actions().at(5)->trigger();
    EXPECT_EQ(editor->string(), QString()) << "a favourite without SQL empties the editor";

    // An editor that refuses the change keeps its text; the selection still takes it all.
    editor->setPlainText(QStringLiteral("SELECT 'kept'"));
    editor->setReadOnly(true);
    favorites.favoriteQueryMenu()->actions().at(4)->trigger();
    EXPECT_EQ(editor->string(), QStringLiteral("SELECT 'kept'"));
    EXPECT_EQ(editor->selectedRange(), VTRange(0, editor->textLength()));
}

TEST_F(QueryTabFavoritesMenuTest, TheSheetStoresOnOKOnlyAndTheMenuFollows)
{
    current = QStringLiteral("SELECT x FROM t;");
    favorites.favoriteAddCurrentMenuItem()->trigger();
    VTQueryFavoriteDesignerWindowController* sheet = favorites.favoriteDesignerWindowController();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    ASSERT_NE(sheet->databaseConnectionDetails(), nullptr);
    // Compared by description, since the sheet need not hold the same object as the tab.
    EXPECT_EQ(sheet->databaseConnectionDetails()->description(), details->description());
    ASSERT_EQ(sheet->favorites().size(), 1);
    EXPECT_EQ(sheet->favorites().first().favoriteQuerySQL(), QStringLiteral("SELECT x FROM t;"));
    sheet->favoriteNameTextField()->setText(QStringLiteral("Rows of t"));
    sheet->onOK();
    // The menu is not opened here, so storing on OK has to rebuild it as well.
    EXPECT_EQ(titles(favorites.favoriteQueryMenu()).mid(4), QStringList{"Rows of t"});

    // Cancel changes nothing; nothing to run opens no sheet.
    favorites.favoriteEditMenuItem()->trigger();
    sheet = favorites.favoriteDesignerWindowController();
    ASSERT_NE(sheet, nullptr);
    // The remove button acts on the selected row, so a row has to be chosen first.
    sheet->selectRow(0);
    sheet->favoriteSegmentedControl()->button(VTQueryFavoriteDesignerWindowController::RemoveSegment)->click();
    sheet->onCancel();
    // The row was removed from the sheet's own list only; the stored list still has its one
    // favourite, and the menu its 4 + 1 entries.
    EXPECT_EQ(VTFavoriteQuery::allFavorites().size(), 1);
    EXPECT_EQ(favorites.favoriteQueryMenu()->actions().size(), 5);
    current = QString();
    // A QPointer turns null if the sheet is deleted, so the comparison below never touches a
    // dangling pointer.
    const QPointer<VTQueryFavoriteDesignerWindowController> last = favorites.favoriteDesignerWindowController();
    favorites.onAddCurrentAsFavorites();
    EXPECT_TRUE(favorites.favoriteDesignerWindowController() == last) << "no new sheet";
}

TEST(QueryTabFavoriteText, TakesTheTextFromTheFirstStatementToTheLast)
{
    auto statement = [](qsizetype location, qsizetype length) {
        VTQueryDetails details;
        details.setQueryRange(VTRange(location, length));
        return details;
    };
    const QString text = QStringLiteral("SELECT 1;\nSELECT 2;\nSELECT 3;");
    EXPECT_TRUE(QueryTabFavoritesMenu::favoriteTextForQueries(text, {}).isNull());
    // A statement without a location counts as no statement, and the null text tells the caller
    // that there is nothing to store.
    EXPECT_TRUE(QueryTabFavoritesMenu::favoriteTextForQueries(text, {statement(VTNotFound, 0)}).isNull());
    // The range (9, 10) begins with the line break before "SELECT 2;", so the result shows that
    // surrounding white space is trimmed.
    EXPECT_EQ(QueryTabFavoritesMenu::favoriteTextForQueries(text, {statement(9, 10)}), QStringLiteral("SELECT 2;"));
    // The text runs from the first start, 9, to the last end, 19 + 10 = 29. The line break between
    // the statements is kept, and only the outer one goes.
    EXPECT_EQ(QueryTabFavoritesMenu::favoriteTextForQueries(text, {statement(9, 10), statement(19, 10)}),
              QStringLiteral("SELECT 2;\nSELECT 3;"));
}
