/*
 * Checks two view helpers against live Qt widgets: one gives a menu a smaller font, the other fits
 * a table column to its contents. The column tests share a fixture that puts a one-column model
 * into a view. The model records the rows whose text is read, so a test can check how many cells
 * were measured as well as the final width. Expected widths come from the view's own size hints,
 * not fixed pixels, so they hold under different fonts.
 */
#include "NSMenuMakeSmall.h"
#include "NSTableColumnresize.h"

#include <QAbstractTableModel>
#include <QFontDatabase>
#include <QHeaderView>
#include <QMenu>
#include <QSet>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

TEST(MakeSmall, GivesMenuWithItemsTheSmallSystemFont)
{
    QMenu menu;
    menu.addAction(QStringLiteral("Copy"));
    menu.addAction(QStringLiteral("Paste"));
    MakeSmall::makeSmall(&menu);

    const QFont regular = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    EXPECT_TRUE(menu.testAttribute(Qt::WA_SetFont));
    EXPECT_EQ(menu.font().family(), regular.family());
    EXPECT_LT(menu.font().pointSizeF(), regular.pointSizeF());
    // pointSizeF() is -1 for a font sized in pixels, which would pass the less-than check above.
    EXPECT_GT(menu.font().pointSizeF(), 0);
}

TEST(MakeSmall, LeavesEmptyMenuUnchanged)
{
    QMenu menu;
    const QFont before = menu.font();
    MakeSmall::makeSmall(&menu);
    // Qt sets this attribute when a widget gets a font of its own, so it shows more than the equal
    // fonts below.
    EXPECT_FALSE(menu.testAttribute(Qt::WA_SetFont));
    EXPECT_EQ(menu.font(), before);
}

// One column of texts; remembers which rows were asked for their display text.
class TextColumnModel : public QAbstractTableModel
{
public:
    TextColumnModel(QStringList texts, QString header) : m_texts(std::move(texts)), m_header(std::move(header)) {}

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_texts.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // Size hints ask for other roles too; only a read of the text counts as measuring a row.
        if (role != Qt::DisplayRole)
            return {};
        askedRows.insert(index.row());
        return m_texts[index.row()];
    }
    QVariant headerData(int, Qt::Orientation orientation, int role) const override
    {
        return role == Qt::DisplayRole && orientation == Qt::Horizontal ? QVariant(m_header) : QVariant();
    }

    mutable QSet<int> askedRows;

private:
    QStringList m_texts;
    QString m_header;
};

class ResizeToFitContents : public ::testing::Test
{
protected:
    // Not the framework's SetUp(): each test calls it with its own texts.
    void setUp(QStringList texts, QString header)
    {
        model = std::make_unique<TextColumnModel>(std::move(texts), std::move(header));
        view.setModel(model.get());
        view.resize(400, 300);
        // Drops reads made while the view was attached and resized.
        model->askedRows.clear();
    }
    // Reads the text through the model, so it adds to askedRows as well.
    int cellWidth(int row) const { return view.sizeHintForIndex(model->index(row, 0)).width(); }
    int headerWidth() const { return view.horizontalHeader()->sectionSizeHint(0); }

    QTableView view;
    std::unique_ptr<TextColumnModel> model;
};

TEST_F(ResizeToFitContents, MeasuresAtMostFiftyOfAThousandRows)
{
    QStringList texts(1000, QStringLiteral("x"));
    // Far below the measured rows; if it were read, the column would come out much wider than
    // expected.
    texts[700] = QString(200, QLatin1Char('W'));
    setUp(texts, QStringLiteral("H"));
    resize::resizeToFitContents(&view, 0, 100000);

    ASSERT_FALSE(model->askedRows.isEmpty());
    EXPECT_LT(*std::max_element(model->askedRows.begin(), model->askedRows.end()), 50);
    EXPECT_TRUE(model->askedRows.contains(49));
    EXPECT_EQ(view.columnWidth(0), std::max(headerWidth(), cellWidth(0)) + 5);
}

TEST_F(ResizeToFitContents, WidestCellPlusMarginWins)
{
    setUp({QStringLiteral("a"), QStringLiteral("WWWWWWWWWWWWWWWWWWWWWWWW"), QStringLiteral("bb")}, QStringLiteral("H"));
    ASSERT_GT(cellWidth(1), headerWidth());
    resize::resizeToFitContents(&view, 0, 100000);
    EXPECT_EQ(view.columnWidth(0), cellWidth(1) + 5);
}

TEST_F(ResizeToFitContents, HeaderPlusMarginWinsOverNarrowCells)
{
    setUp({QStringLiteral("a"), QStringLiteral("b")}, QStringLiteral("A rather long column header"));
    ASSERT_GT(headerWidth(), cellWidth(0));
    resize::resizeToFitContents(&view, 0, 100000);
    EXPECT_EQ(view.columnWidth(0), headerWidth() + 5);
}

TEST_F(ResizeToFitContents, LimitCapsWidthAndStopsMeasuring)
{
    setUp(QStringList(10, QString(80, QLatin1Char('W'))), QStringLiteral("H"));
    ASSERT_GT(cellWidth(0), 40);
    // The assertion above has already read row 0.
    model->askedRows.clear();
    resize::resizeToFitContents(&view, 0, 40);
    // The limit includes the margin: 40, not 45.
    EXPECT_EQ(view.columnWidth(0), 40);
    // Row 0 alone reaches the limit, so rows 1 to 9 stay unread.
    EXPECT_EQ(model->askedRows, QSet<int>{0});
}

TEST_F(ResizeToFitContents, EmptyTableFitsHeader)
{
    setUp({}, QStringLiteral("Header"));
    resize::resizeToFitContents(&view, 0, 100000);
    EXPECT_EQ(view.columnWidth(0), headerWidth() + 5);
}

} // namespace
