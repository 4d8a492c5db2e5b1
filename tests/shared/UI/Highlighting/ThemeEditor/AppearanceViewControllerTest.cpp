/*
 * Drives the theme preferences pane through its real widgets, with synthetic mouse clicks, button
 * clicks and the shared colour and font panels, and checks what ends up in the theme objects, the
 * detail table and the theme files. A test first writes the user themes it needs, then calls
 * openPane(), because the pane takes its list when it is initialised. The pane edits copies of the
 * loaded themes: an edit shows in the selected copy at once, while files change only on
 * applyChanges() or applyDefaults(). The colour and font panels are shared by the whole process
 * and outlive the pane, so tear-down closes them before it destroys the pane.
 */
#include "AppearanceViewController.h"
#include "AppearanceViewControllerDelegate.h"
#include "NSTableViewWithSingleClick.h"
#include "TestSupport.h"
#include "ThemeEditorTestSupport.h"
#include "VTColorPanel.h"
#include "VTColorWell.h"
#include "VTFontManager.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QColorDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

using namespace ThemeEditorTestSupport;

namespace {

// Keeps the announced names in call order, so comparing with a one-element list checks both which
// theme was announced and that it was announced exactly once.
class DelegateRecorder : public AppearanceViewControllerDelegate
{
public:
    void themeHasChanged(const QString& themeName) override { names << themeName; }
    QStringList names;
};

// Delivers the events synchronously, so their effects can be checked on the next line. The point
// is in the widget's own coordinates. For a table the widget has to be the viewport, because item
// views take their mouse events there and visualRect() is in viewport coordinates.
void clickAt(QWidget* widget, QPoint point)
{
    const QPointF local(point);
    const QPointF global = widget->mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    // On release the left button is still the one that caused the event but is no longer held,
    // hence LeftButton followed by NoButton.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

class AppearanceViewControllerTest : public ThemeFolderTest
{
protected:
    void SetUp() override
    {
        ThemeFolderTest::SetUp();
        // A failed ASSERT in the base SetUp() returns from that function only. Without this check
        // the themes would be loaded from a folder that was not set up.
        if (HasFatalFailure())
            return;
        // Puts Default in force before any pane opens. The tests count on it as the first
        // selection and as the theme that stays in force when nothing is selected.
        CoderTheme::initializeWithThemeName(QStringLiteral("Default"));
    }

    void TearDown() override
    {
        // The pane is null if a test never opened it or has already reset it. Otherwise the shared
        // panels are closed while the pane still exists, and the pane goes before the window it
        // was built with.
        if (pane)
            pane->closePanels();
        pane.reset();
        window.reset();
        ThemeFolderTest::TearDown();
    }

    // Creates the pane as the preferences window does and initialises it.
    void openPane()
    {
        // Assigning here destroys a window left from an earlier call, so a test that opens the
        // pane more than once has to reset the pane first.
        window = std::make_unique<QWidget>();
        window->resize(760, 480);
        pane = std::make_unique<AppearanceViewController>(window.get());
        pane->setWindowForSheet(window.get());
        pane->setDelegate(&delegate);
        pane->resize(760, 480);
        window->show();
        pane->initialize();
    }

    // Reads the table's model and not CoderTheme, so the position of a name in the result is also
    // its row in the table. selectNamed() relies on that.
    [[nodiscard]] QStringList listedNames() const
    {
        QStringList names;
        QAbstractItemModel* model = pane->themeTable()->model();
        for (int row = 0; row < model->rowCount(); ++row)
            names << model->data(model->index(row, 0)).toString();
        return names;
    }

    // Gives an empty string when no theme is selected, so a comparison fails cleanly where a null
    // theme would crash.
    [[nodiscard]] QString selectedName() const
    {
        const CoderTheme::Pointer theme = pane->selectedTheme();
        return theme ? theme->displayName() : QString();
    }

    // Selects with a click, as a user would, so the pane's own selection handling runs. The row
    // has to lie inside the visible part of the table, since nothing is scrolled. A failed ASSERT
    // leaves only this helper: the failure is recorded, but the calling test runs on.
    void selectNamed(const QString& name)
    {
        const int row = int(listedNames().indexOf(name));
        ASSERT_GE(row, 0) << name.toStdString();
        QTableView* table = pane->themeTable();
        clickAt(table->viewport(), table->visualRect(table->model()->index(row, 0)).center());
        ASSERT_EQ(selectedName(), name);
    }

    // The segment is the button's id in its group. As with a real click, a disabled button ignores
    // click().
    void pressSegment(int segment) { pane->segmentedControl()->button(segment)->click(); }

    // Column 0 holds the label and column 1 the colour. Only a click in column 1 opens the colour
    // panel.
    void clickColorCell(int row, int column)
    {
        NSTableViewWithSingleClick* table = pane->themeDetailsTable();
        clickAt(table->viewport(), table->visualRect(table->model()->index(row, column)).center());
    }

    // With the default role, column 0 yields the label text and column 1 a QColor. The other roles
    // give the preview's colours and font.
    [[nodiscard]] QVariant detailData(int row, int column, int role = Qt::DisplayRole) const
    {
        QAbstractItemModel* model = pane->themeDetailsTable()->model();
        return model->data(model->index(row, column), role);
    }

    // Members are destroyed in reverse order, so the delegate, to which the pane holds a plain
    // pointer, outlives both the window and the pane.
    DelegateRecorder delegate;
    std::unique_ptr<QWidget> window;
    std::unique_ptr<AppearanceViewController> pane;
};

} // namespace

TEST_F(AppearanceViewControllerTest, InitialisingListsThemesByNameAndSelectsTheThemeInForce)
{
    saveUserTheme(QStringLiteral("zebra"));
    saveUserTheme(QStringLiteral("apple"));
    saveUserTheme(QStringLiteral("Banana"));
    // Has to exist before openPane(), because the line it should catch is logged during
    // initialisation.
    LogLines log;
    openPane();

    EXPECT_TRUE(log.lines.contains(QStringLiteral("AppearanceViewController - initialize")));
    // The mixed cases show that sorting ignores letter case. A case-sensitive sort would put
    // Banana, Default and Midnight ahead of apple.
    EXPECT_EQ(listedNames(), (QStringList{"apple", "Banana", "Default", "Midnight", "zebra"}));
    EXPECT_EQ(selectedName(), QStringLiteral("Default"));
    EXPECT_NE(pane->selectedTheme(), CoderTheme::currentTheme()) << "the pane edits copies, not the theme in force";

    const CoderTheme::Pointer theme = pane->selectedTheme();
    ASSERT_TRUE(theme->font());
    EXPECT_EQ(pane->themeDetailsTable()->model()->rowCount(), 10);
    // The size is shown with one decimal even when it is whole, so 12 points reads "12.0pt".
    EXPECT_EQ(pane->themeFontTextField()->text(),
              QStringLiteral("%1, %2pt").arg(theme->font()->family()).arg(theme->font()->pointSizeF(), 0, 'f', 1));
    // The field's own font stays at 10 points whatever size the theme has. The font test checks
    // this again with a theme at 24 points.
    EXPECT_EQ(pane->themeFontTextField()->font().pointSizeF(), 10);
    EXPECT_TRUE(pane->themeFontSelectionButton()->isEnabled());
    EXPECT_EQ(pane->backgroundColorWell()->color(), theme->backgroundColor());
    EXPECT_EQ(pane->selectionColorWell()->color(), theme->selectionColor());
    EXPECT_EQ(pane->themeDetailsTable()->palette().color(QPalette::Base), theme->backgroundColor());
    EXPECT_EQ(pane->currentEditingColorRow(), VTNotFound);

    // Each label previews its colour on the theme's background in the theme's font.
    const QStringList labels = {"Plain Text", "Comments", "Functions", "Keywords", "Schema",
                                "Tables",     "Columns",  "Strings",   "Numbers",  "Variables"};
    // Has to stay in step with the labels above, entry by entry: row 4, for instance, pairs
    // "Schema" with schemaColor().
    const QColor colors[] = {theme->plainTextColor(), theme->commentColor(),   theme->functionColor(),
                             theme->keywordColor(),   theme->schemaColor(),    theme->tableNameColor(),
                             theme->columnNameColor(), theme->stringColor(),   theme->numberColor(),
                             theme->variableColor()};
    for (int row = 0; row < 10; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(detailData(row, 0).toString(), labels[row]);
        EXPECT_EQ(detailData(row, 0, Qt::ForegroundRole).value<QColor>(), colors[row]);
        EXPECT_EQ(detailData(row, 0, Qt::BackgroundRole).value<QColor>(), theme->backgroundColor());
        EXPECT_EQ(detailData(row, 0, Qt::FontRole).value<QFont>().family(), theme->font()->family());
        EXPECT_EQ(detailData(row, 1).value<QColor>(), colors[row]);
        // Qt row heights are whole pixels while themeRowHeight() may be fractional, so a height of
        // 17.6 gives a row of 18.
        EXPECT_EQ(pane->themeDetailsTable()->rowHeight(row), qRound(pane->themeRowHeight()));
    }
    // The rows run from 0 to 9, so 10 and -1 are the nearest values outside on either side. Both
    // fall back to black.
    EXPECT_EQ(AppearanceViewController::colorForRow(10, theme), QColor(Qt::black));
    EXPECT_EQ(AppearanceViewController::colorForRow(-1, theme), QColor(Qt::black));
    EXPECT_DOUBLE_EQ(pane->themeRowHeight(), pane->themeFontHeight() + 2);
}

TEST_F(AppearanceViewControllerTest, AddingNamesNewThemesPastNamesTakenInAnyLetterCase)
{
    struct Case
    {
        const char* name;
        QStringList existing;
        QStringList added;
    };
    // In the last case the first press finds 1 free, and the second has to step over the existing
    // 2 and arrives at 3. In the second case the lower-case "new theme 2" blocks the number 2 just
    // as an exact match would.
    const Case cases[] = {
        {"after New Theme 1", {"New Theme 1"}, {"New Theme 2", "New Theme 3"}},
        {"new theme 2 blocks New Theme 2", {"New Theme 1", "new theme 2"}, {"New Theme 3", "New Theme 4"}},
        {"a gap is filled first", {"New Theme 2"}, {"New Theme 1", "New Theme 3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears out the user themes of the round before. Left in place, "New Theme 1" and "new
        // theme 2" would push the first name of the last case from 1 to 3.
        QDir(CoderTheme::userThemesPath()).removeRecursively();
        CoderTheme::initializeAllThemes();
        for (const QString& name : c.existing)
            saveUserTheme(name);
        openPane();
        // The second press has to count the theme added by the first, although that one exists
        // only in the pane and has no file.
        for (const QString& expected : c.added) {
            pressSegment(AppearanceViewController::AddSegment);
            EXPECT_EQ(selectedName(), expected);
            const CoderTheme::Pointer added = pane->selectedTheme();
            EXPECT_TRUE(added->file().isEmpty()) << "nothing is written before apply";
            EXPECT_EQ(added->backgroundColor(), QColor(Qt::white));
        }
        QStringList sorted = listedNames();
        // Names that differ only in case compare as equal here, and the stable sort leaves them as
        // listed, so the check demands no particular order between them.
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
        EXPECT_EQ(listedNames(), sorted);
        // The pane has to be gone before the next round's openPane() replaces the window under it.
        pane->closePanels();
        pane.reset();
    }
}

TEST_F(AppearanceViewControllerTest, DuplicatingDefaultGivesDefault1InSortedPlaceAndSelected)
{
    // Gives the copy a neighbour on each side: "Default 1" belongs after "Default" and before
    // "Default Dark", so appending it at the end would be noticed.
    saveUserTheme(QStringLiteral("Default Dark"));
    openPane();
    const CoderTheme::Pointer original = pane->selectedTheme();
    ASSERT_EQ(original->displayName(), QStringLiteral("Default"));

    pressSegment(AppearanceViewController::DuplicateSegment);

    EXPECT_EQ(listedNames(), (QStringList{"Default", "Default 1", "Default Dark", "Midnight"}));
    EXPECT_EQ(selectedName(), QStringLiteral("Default 1"));
    const CoderTheme::Pointer copy = pane->selectedTheme();
    // The copy is an object of its own with the same look. Its file name stays empty because, as
    // with an added theme, nothing is written before apply.
    EXPECT_NE(copy, original);
    EXPECT_TRUE(copy->file().isEmpty());
    EXPECT_EQ(copy->keywordColor(), original->keywordColor());
    EXPECT_EQ(copy->backgroundColor(), original->backgroundColor());
    EXPECT_EQ(copy->font(), original->font());
    EXPECT_EQ(pane->themeDetailsTable()->model()->rowCount(), 10);
}

TEST_F(AppearanceViewControllerTest, RemovingSelectsTheFirstThemeAndDeletesTheFileOnlyOnApply)
{
    const QString mine = saveUserTheme(QStringLiteral("Mine"));
    openPane();
    selectNamed(QStringLiteral("Mine"));

    pressSegment(AppearanceViewController::RemoveSegment);

    EXPECT_EQ(listedNames(), (QStringList{"Default", "Midnight"}));
    // Mine stood in row 2, so the selection jumps to the top of the list and does not move to the
    // neighbouring row.
    EXPECT_EQ(pane->selectedThemeRow(), 0);
    EXPECT_EQ(selectedName(), QStringLiteral("Default"));
    // The removed theme leaves the list at once but waits here, which is how applyChanges() can
    // still find the file to delete.
    ASSERT_EQ(pane->themesToDelete().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(mine)) << "removal waits for apply";

    pane->applyChanges();
    EXPECT_FALSE(QFileInfo::exists(mine));
    for (const CoderTheme::Pointer& theme : CoderTheme::allThemes())
        EXPECT_NE(theme->displayName(), QStringLiteral("Mine"));
}

TEST_F(AppearanceViewControllerTest, RemovingTheLastThemeShowsTheAlertAndChangesNothing)
{
    openPane();
    selectNamed(QStringLiteral("Midnight"));
    pressSegment(AppearanceViewController::RemoveSegment);
    // Makes sure a single theme is left, so that the next press really meets the refusal. The
    // removal before it was allowed and must not have raised an alert.
    ASSERT_EQ(listedNames(), QStringList{"Default"});
    ASSERT_EQ(alertOn(window.get()), nullptr);

    pressSegment(AppearanceViewController::RemoveSegment);

    // The press has already returned although the alert is still open, so the alert can be
    // examined and dismissed from the test itself.
    QMessageBox* alert = alertOn(window.get());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(alert->text(), QStringLiteral("Cannot remove the last theme"));
    EXPECT_EQ(alert->informativeText(),
              QStringLiteral("The last theme cannot be removed. You must always have at least one theme."));
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().first()->text(), QStringLiteral("OK"));
    EXPECT_EQ(listedNames(), QStringList{"Default"});
    EXPECT_EQ(selectedName(), QStringLiteral("Default"));
    // The one entry is Midnight from the first removal. The refused theme must not be queued, or
    // applying would delete its file.
    EXPECT_EQ(pane->themesToDelete().size(), 1);

    alert->buttons().first()->click();
    // The alert need not vanish within the click itself, so events are processed until it can no
    // longer be found.
    EXPECT_TRUE(TestSupport::pumpUntil([this] { return alertOn(window.get()) == nullptr; }));
}

TEST_F(AppearanceViewControllerTest, ColourPickedForARowShowsAtOnceAndIsWrittenOnlyOnApply)
{
    openPane();
    const CoderTheme::Pointer theme = pane->selectedTheme();
    const QString file = theme->file();
    // The reference for the check after the pick: the file has to hold this same text until apply.
    const QString savedKeyword = readObject(file).value(QStringLiteral("keywordColor")).toString();
    VTColorPanel& panel = VTColorPanel::sharedColorPanel();

    // The label column does not open the panel.
    clickColorCell(AppearanceViewController::KeywordsRow, 0);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(pane->currentEditingColorRow(), VTNotFound);

    int rowsReloaded = 0;
    QObject::connect(pane->themeDetailsTable()->model(), &QAbstractItemModel::dataChanged, pane.get(),
                     [&](const QModelIndex& from, const QModelIndex& to) {
                         // Counts only changes that span both columns, since the label preview and
                         // the colour cell both show the picked colour and have to be repainted
                         // together.
                         if (from.row() == AppearanceViewController::KeywordsRow && from.column() == 0 &&
                             to.column() == 1)
                             ++rowsReloaded;
                     });
    clickColorCell(AppearanceViewController::KeywordsRow, 1);
    EXPECT_TRUE(panel.isVisible());
    EXPECT_EQ(pane->currentEditingColorRow(), AppearanceViewController::KeywordsRow);
    EXPECT_EQ(panel.color(), theme->keywordColor());
    EXPECT_EQ(pane->themeDetailsTable()->selectionModel()->selectedRows().first().row(),
              AppearanceViewController::KeywordsRow);

    const QColor picked(0x12, 0x34, 0x56);
    // Setting the colour on the dialog stands for a pick by the user. Calling setColor() on the
    // panel would only show the colour and notify no one.
    panel.dialog()->setCurrentColor(picked);

    EXPECT_EQ(theme->keywordColor(), picked);
    EXPECT_EQ(detailData(AppearanceViewController::KeywordsRow, 0, Qt::ForegroundRole).value<QColor>(), picked);
    EXPECT_EQ(detailData(AppearanceViewController::KeywordsRow, 1).value<QColor>(), picked);
    // How many times the row is reloaded for one pick is left open. It only has to happen.
    EXPECT_GE(rowsReloaded, 1);
    EXPECT_EQ(readObject(file).value(QStringLiteral("keywordColor")).toString(), savedKeyword);

    pane->applyChanges();
    // Colours are stored as lower-case hex text, so 0x12, 0x34, 0x56 becomes "#123456".
    EXPECT_EQ(readObject(file).value(QStringLiteral("keywordColor")).toString(), QStringLiteral("#123456"));
}

TEST_F(AppearanceViewControllerTest, SelectingAnotherThemeReleasesTheColourPanel)
{
    openPane();
    const CoderTheme::Pointer defaultTheme = pane->selectedTheme();
    const QColor comment = defaultTheme->commentColor();
    clickColorCell(AppearanceViewController::CommentsRow, 1);
    VTColorPanel& panel = VTColorPanel::sharedColorPanel();
    // For a colour row the pane itself is the panel's target, whereas a colour well registers
    // itself. Without this check the later null target would prove nothing.
    ASSERT_EQ(panel.target(), pane.get());

    selectNamed(QStringLiteral("Midnight"));

    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(panel.target(), nullptr);
    EXPECT_EQ(pane->currentEditingColorRow(), VTNotFound);
    EXPECT_TRUE(pane->themeDetailsTable()->selectionModel()->selectedRows().isEmpty());
    // Read before the next pick, so that the checks below can show that the pick reaches neither
    // the theme left behind nor the one now selected.
    const QColor midnightComment = pane->selectedTheme()->commentColor();
    panel.dialog()->setCurrentColor(QColor(0x65, 0x43, 0x21));
    EXPECT_EQ(defaultTheme->commentColor(), comment);
    EXPECT_EQ(pane->selectedTheme()->commentColor(), midnightComment);
}

TEST_F(AppearanceViewControllerTest, ColourWellTakesThePanelAwayFromTheColourRow)
{
    openPane();
    const CoderTheme::Pointer theme = pane->selectedTheme();
    const QColor comment = theme->commentColor();
    clickColorCell(AppearanceViewController::CommentsRow, 1);
    VTColorPanel& panel = VTColorPanel::sharedColorPanel();
    ASSERT_EQ(panel.target(), pane.get());

    LogLines log;
    VTColorWell* well = pane->backgroundColorWell();
    // The click makes the well the panel's target in place of the pane, so from here on picks
    // change the background and no longer the Comments row.
    clickAt(well, well->rect().center());
    EXPECT_TRUE(log.lines.contains(QStringLiteral("Color well mouse down")));
    EXPECT_EQ(panel.target(), well);
    EXPECT_TRUE(well->isActive());
    EXPECT_EQ(panel.color(), theme->backgroundColor());

    const QColor picked(0x20, 0x20, 0x28);
    panel.dialog()->setCurrentColor(picked);
    EXPECT_EQ(theme->backgroundColor(), picked);
    EXPECT_EQ(theme->commentColor(), comment) << "the colour row no longer hears the panel";
    // The background is shown in two places, the table's base colour and the background of each
    // label, and both have to follow the pick.
    EXPECT_EQ(pane->themeDetailsTable()->palette().color(QPalette::Base), picked);
    EXPECT_EQ(detailData(0, 0, Qt::BackgroundRole).value<QColor>(), picked);

    // The same handover between two wells: the first is deactivated, and its background colour has
    // to survive a pick meant for the selection.
    VTColorWell* selectionWell = pane->selectionColorWell();
    clickAt(selectionWell, selectionWell->rect().center());
    EXPECT_FALSE(well->isActive());
    const QColor selection(0x44, 0x55, 0x66);
    panel.dialog()->setCurrentColor(selection);
    EXPECT_EQ(theme->selectionColor(), selection);
    EXPECT_EQ(theme->backgroundColor(), picked);
}

TEST_F(AppearanceViewControllerTest, SwappingBackgroundAndSelectionTwiceRestoresBoth)
{
    openPane();
    const CoderTheme::Pointer theme = pane->selectedTheme();
    const QColor background = theme->backgroundColor();
    const QColor selection = theme->selectionColor();
    // With two equal colours a swap would change nothing, and the test would pass even if the
    // button did no work.
    ASSERT_NE(background, selection);

    pane->swapButton()->click();
    EXPECT_EQ(theme->backgroundColor(), selection);
    EXPECT_EQ(theme->selectionColor(), background);
    EXPECT_EQ(pane->backgroundColorWell()->color(), selection);
    EXPECT_EQ(pane->selectionColorWell()->color(), background);
    EXPECT_EQ(pane->themeDetailsTable()->palette().color(QPalette::Base), selection);

    pane->swapButton()->click();
    EXPECT_EQ(theme->backgroundColor(), background);
    EXPECT_EQ(theme->selectionColor(), selection);
    EXPECT_EQ(pane->backgroundColorWell()->color(), background);
    EXPECT_EQ(pane->selectionColorWell()->color(), selection);
}

TEST_F(AppearanceViewControllerTest, FontFamilyChosenWithoutASizeGivesTenPoints)
{
    openPane();
    const CoderTheme::Pointer theme = pane->selectedTheme();
    ASSERT_TRUE(theme->font());
    // If the theme already had 10 points, the size after picking a family could not be told from
    // the theme's old size.
    ASSERT_NE(theme->font()->pointSizeF(), 10);
    QString otherFamily;
    for (const QString& family : QFontDatabase::families()) {
        if (family != theme->font()->family() && !QFontDatabase::isPrivateFamily(family)) {
            otherFamily = family;
            break;
        }
    }
    // Without a second family there is nothing to switch to. The skip returns from the test, and
    // TearDown() still runs.
    if (otherFamily.isEmpty())
        GTEST_SKIP() << "only one font family is installed";

    pane->themeFontSelectionButton()->click();
    VTFontManager& fontManager = VTFontManager::sharedFontManager();
    EXPECT_TRUE(fontManager.isFontPanelVisible());
    EXPECT_EQ(fontManager.target(), pane.get());
    QFontDialog* panel = fontManager.fontPanel();
    // The panel opens on the font it converts: the theme's family, plain, at 10 points.
    EXPECT_EQ(panel->currentFont().family(), theme->font()->family());
    EXPECT_EQ(panel->currentFont().pointSizeF(), 10);
    EXPECT_EQ(panel->currentFont().style(), QFont::StyleNormal);

    // The user picks a family and leaves the size alone.
    QFont family = panel->currentFont();
    family.setFamily(otherFamily);
    panel->setCurrentFont(family);

    ASSERT_TRUE(theme->font());
    EXPECT_EQ(theme->font()->family(), otherFamily);
    EXPECT_EQ(theme->font()->pointSizeF(), 10);
    EXPECT_EQ(pane->themeFontTextField()->text(), otherFamily + QStringLiteral(", 10.0pt"));
    // Kept as the reference for the larger size: at 24 points the rows have to be taller than
    // this.
    const double tenPointRows = pane->themeRowHeight();

    // Then a size alone.
    QFont sized = panel->currentFont();
    // Only the size differs from what the panel shows, so the family picked in the step before has
    // to be kept. Each conversion builds on the theme's current font.
    sized.setPointSizeF(24);
    panel->setCurrentFont(sized);
    EXPECT_EQ(theme->font()->family(), otherFamily);
    EXPECT_EQ(theme->font()->pointSizeF(), 24);
    EXPECT_EQ(pane->themeFontTextField()->text(), otherFamily + QStringLiteral(", 24.0pt"));
    EXPECT_EQ(pane->themeFontTextField()->font().pointSizeF(), 10);
    EXPECT_GT(pane->themeRowHeight(), tenPointRows);
    EXPECT_DOUBLE_EQ(pane->themeRowHeight(), pane->themeFontHeight() + 2);
    EXPECT_EQ(pane->themeDetailsTable()->rowHeight(0), qRound(pane->themeRowHeight()));
    EXPECT_EQ(detailData(0, 0, Qt::FontRole).value<QFont>().pointSizeF(), 24);

    pane->closePanels();
    EXPECT_FALSE(fontManager.isFontPanelVisible());
}

TEST_F(AppearanceViewControllerTest, ApplyingSavesEveryThemeAndPutsTheSelectedOneInForce)
{
    // A user copy of Default from before schema names had a colour of their own.
    const QString defaultFile = userFile(QStringLiteral("Default.theme"));
    QJsonObject old = readObject(defaultFile);
    // Taken before the key is removed, because the colour filled in for the old file is expected
    // to equal the shipped one.
    const QString resourceSchema = old.value(QStringLiteral("schemaColor")).toString();
    old.remove(QStringLiteral("schemaColor"));
    writeObject(defaultFile, old);
    const QString mine = saveUserTheme(QStringLiteral("Mine"));
    openPane();

    pressSegment(AppearanceViewController::AddSegment);
    const CoderTheme::Pointer added = pane->selectedTheme();
    ASSERT_EQ(added->displayName(), QStringLiteral("New Theme 1"));
    // The edit goes straight to the object the pane holds, so applying has to write this very
    // theme and not a fresh one.
    added->setStringColor(QColor(0xab, 0xcd, 0xef));

    pane->applyChanges();

    ASSERT_FALSE(added->file().isEmpty());
    EXPECT_EQ(readObject(added->file()).value(QStringLiteral("stringColor")).toString(), QStringLiteral("#abcdef"));
    EXPECT_EQ(readObject(defaultFile).value(QStringLiteral("schemaColor")).toString(), resourceSchema)
        << "the schema colour shown is written back";
    EXPECT_TRUE(QFileInfo::exists(mine));
    // Compares the objects and not the names: the edited theme itself is put in force, not a copy
    // loaded again from its file.
    EXPECT_EQ(CoderTheme::currentTheme(), added);
    EXPECT_EQ(delegate.names, QStringList{"New Theme 1"});
    QStringList loaded;
    for (const CoderTheme::Pointer& theme : CoderTheme::allThemes())
        loaded << theme->displayName();
    // Sorted because the order of the loaded themes does not matter here, only which ones there
    // are.
    loaded.sort();
    EXPECT_EQ(loaded, (QStringList{"Default", "Midnight", "Mine", "New Theme 1"}));
}

TEST_F(AppearanceViewControllerTest, RenamingARowRenamesItsThemeButNeverToNothing)
{
    openPane();
    QAbstractItemModel* model = pane->themeTable()->model();
    const QModelIndex midnight = model->index(int(listedNames().indexOf(QStringLiteral("Midnight"))), 0);
    ASSERT_TRUE(model->flags(midnight) & Qt::ItemIsEditable);
    // Row numbers of the model are also positions in themes(), which ties the edited row to the
    // theme that should be renamed.
    const CoderTheme::Pointer theme = pane->themes().at(midnight.row());

    EXPECT_TRUE(model->setData(midnight, QStringLiteral("Night Owl")));
    EXPECT_EQ(theme->displayName(), QStringLiteral("Night Owl"));
    // A name of blanks alone counts as empty. The edit is refused with false, and the earlier name
    // stays in both the theme and the row.
    EXPECT_FALSE(model->setData(midnight, QStringLiteral("  ")));
    EXPECT_EQ(theme->displayName(), QStringLiteral("Night Owl"));
    EXPECT_EQ(model->data(midnight).toString(), QStringLiteral("Night Owl"));
}

TEST_F(AppearanceViewControllerTest, RestoringBringsBackTheShippedThemesAndSelectsDefault)
{
    const QString mine = saveUserTheme(QStringLiteral("Aardvark"));
    openPane();
    // Selects a theme that restoring will delete, so the selection has to move to Default and
    // cannot simply stay where it was.
    selectNamed(QStringLiteral("Aardvark"));

    pane->applyDefaults();

    EXPECT_FALSE(QFileInfo::exists(mine));
    EXPECT_EQ(delegate.names, QStringList{"Default"});
    EXPECT_EQ(selectedName(), QStringLiteral("Default"));
    QStringList folderOrder;
    for (const CoderTheme::Pointer& theme : CoderTheme::allThemes())
        folderOrder << theme->displayName();
    EXPECT_EQ(listedNames(), folderOrder) << "the list is in folder order until initialised again";
    EXPECT_EQ(pane->themeDetailsTable()->model()->rowCount(), 10);
}

TEST_F(AppearanceViewControllerTest, ThemeEditedAfterRestoringSurvivesApplyingEarlierRemovals)
{
    openPane();
    pressSegment(AppearanceViewController::RemoveSegment); // removes Default, the selected theme
    ASSERT_FALSE(listedNames().contains(QStringLiteral("Default")));

    // Restoring writes Default.theme again and has to drop the removal queued above. If that entry
    // survived, applyChanges() would delete the restored file along with the edit made below.
    pane->applyDefaults();
    const CoderTheme::Pointer restored = pane->selectedTheme();
    ASSERT_EQ(restored->displayName(), QStringLiteral("Default"));
    restored->setKeywordColor(QColor(0x0a, 0x0b, 0x0c));
    pane->applyChanges();

    EXPECT_EQ(readObject(userFile(QStringLiteral("Default.theme"))).value(QStringLiteral("keywordColor")).toString(),
              QStringLiteral("#0a0b0c"));
}

TEST_F(AppearanceViewControllerTest, ApplyingWithTheSelectionClearedKeepsTheThemeInForce)
{
    openPane();
    selectNamed(QStringLiteral("Midnight"));
    // No selection is a valid state: selectedTheme() is null, the controls are disabled and the
    // detail table has no rows.
    pane->themeTable()->clearSelection();
    ASSERT_EQ(pane->selectedTheme(), nullptr);
    EXPECT_FALSE(pane->themeFontSelectionButton()->isEnabled());
    EXPECT_FALSE(pane->backgroundColorWell()->isEnabled());
    EXPECT_EQ(pane->themeDetailsTable()->model()->rowCount(), 0);
    pane->swapButton()->click(); // disabled: nothing happens

    // With nothing selected, applying falls back to the theme in force. That is Default, although
    // Midnight was the last one selected, and the delegate is still told.
    pane->applyChanges();

    ASSERT_TRUE(CoderTheme::currentTheme());
    EXPECT_EQ(CoderTheme::currentTheme()->displayName(), QStringLiteral("Default"));
    // The theme in force has to be one of the loaded objects, not one left over from before the
    // apply.
    EXPECT_TRUE(CoderTheme::allThemes().contains(CoderTheme::currentTheme()));
    EXPECT_EQ(delegate.names, QStringList{"Default"});
}

TEST_F(AppearanceViewControllerTest, LoadingTheViewLogsAndListensToClicks)
{
    LogLines log;
    openPane();
    EXPECT_TRUE(log.lines.contains(QStringLiteral("AppearanceViewController - loadView")));
    // The table passes its clicks to this delegate, and that is how a click on a colour cell
    // reaches the pane.
    EXPECT_EQ(pane->themeDetailsTable()->extendedDelegate(), pane.get());
    EXPECT_EQ(AppearanceViewController::detailColumnIdentifier(0), QStringLiteral("colorName"));
    EXPECT_EQ(AppearanceViewController::detailColumnIdentifier(1), QStringLiteral("color"));
}

TEST_F(AppearanceViewControllerTest, ThemeWhoseFontIsMissingKeepsNoneUntilTheUserPicksOne)
{
    // Builds a full copy of Default that differs only in its name and in a font family that is not
    // installed, so the missing font is the only cause of what follows.
    QJsonObject object = readObject(userFile(QStringLiteral("Default.theme")));
    object.insert(QStringLiteral("displayName"), QStringLiteral("Fontless"));
    object.insert(QStringLiteral("fontName"), QStringLiteral("No Such Font Family 42"));
    writeObject(userFile(QStringLiteral("Fontless.theme")), object);
    openPane();
    selectNamed(QStringLiteral("Fontless"));
    const CoderTheme::Pointer theme = pane->selectedTheme();
    ASSERT_FALSE(theme->font());

    EXPECT_TRUE(pane->themeFontTextField()->text().isEmpty());
    EXPECT_TRUE(pane->themeFontSelectionButton()->isEnabled());
    EXPECT_EQ(pane->themeDetailsTable()->model()->rowCount(), 10);
    // The row height is the font height plus 2, so anything above 2 shows that some font was
    // measured although the theme has none.
    EXPECT_GT(pane->themeRowHeight(), 2);
    EXPECT_FALSE(theme->font()) << "showing the pane gives the theme no font";

    pane->themeFontSelectionButton()->click();
    QFontDialog* panel = VTFontManager::sharedFontManager().fontPanel();
    QFont sized = panel->currentFont();
    // Changing the size alone is enough to give the theme a font, even with none of its own to
    // convert.
    sized.setPointSizeF(14);
    panel->setCurrentFont(sized);
    ASSERT_TRUE(theme->font());
    EXPECT_EQ(theme->font()->pointSizeF(), 14);
}
