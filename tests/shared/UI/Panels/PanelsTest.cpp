/*
 * Checks the option panels used when tables are exported or imported: the check list of table
 * names, the first states of the options, the separator boxes and the place of a panel inside a
 * file panel. Each test builds its own panels, drives them through the widgets they hand out and
 * reads the result from the widgets or from the panel. The list test goes both ways, from a click
 * in the list to the panel's flags and from a panel call back to the list.
 */
#include "ExportPanelCSVViewController.h"
#include "ExportPanelMySQLViewController.h"
#include "ExportPanelObjectiveCViewController.h"
#include "ImportPanelCSVViewController.h"
#include "VTFilePanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

TEST(ExportImportViewController, TogglingChangesOnlyThatTable)
{
    ExportPanelObjectiveCViewController panel;
    panel.setTableNames({"a", "b", "c"});
    panel.setExportCheckItems({true, false, true});
    ASSERT_EQ(panel.exportTableView()->count(), 3);
    EXPECT_EQ(panel.exportTableView()->item(1)->text(), "b");
    EXPECT_EQ(panel.exportTableView()->item(2)->checkState(), Qt::Checked);

    // The user clicks the box of the second row.
    panel.exportTableView()->item(1)->setCheckState(Qt::Checked);
    EXPECT_EQ(panel.exportCheckItems(), (QList<bool>{true, true, true}));
    // Delivers whatever the click has queued before the next change comes from the panel's side.
    QCoreApplication::processEvents();
    panel.setCheckedAtRow(0, false);
    EXPECT_EQ(panel.exportCheckItems(), (QList<bool>{false, true, true}));
    EXPECT_EQ(panel.exportTableView()->item(0)->checkState(), Qt::Unchecked);

    panel.setTableNames({});
    EXPECT_EQ(panel.exportTableView()->count(), 0);
    EXPECT_EQ(panel.numberOfRows(), 0);
}

TEST(ExportPanels, OptionsAndTheirFirstStates)
{
    ExportPanelMySQLViewController mysql;
    EXPECT_TRUE(mysql.includeDropStatement()->isChecked());
    EXPECT_TRUE(mysql.includeCreateStatement()->isChecked());
    EXPECT_TRUE(mysql.includeInsertStatement()->isChecked());

    ImportPanelCSVViewController import;
    const QStringList encodings{import.exportCSVEncodingComboBox()->itemText(0),
                                import.exportCSVEncodingComboBox()->itemText(1),
                                import.exportCSVEncodingComboBox()->itemText(2),
                                import.exportCSVEncodingComboBox()->itemText(3)};
    EXPECT_EQ(encodings, (QStringList{"Automatic", "ASCII", "UTF-8", "UTF-16"}));
    EXPECT_EQ(import.csvSeperatorComboBox()->currentText(), "<Auto>");
    EXPECT_GE(import.csvSeperatorComboBox()->findText("Tab"), 0);
    EXPECT_GE(import.csvSeperatorComboBox()->findText("Semicolon"), 0);
    EXPECT_TRUE(import.csvFirstRowContainsColumnNames()->isChecked());
}

TEST(ExportPanels, SeparatorBoxesTakeOneTypedCharacterOrAnEntry)
{
    ExportPanelCSVViewController exportPanel;
    ImportPanelCSVViewController importPanel;
    for (QComboBox* box : {exportPanel.csvSeperatorComboBox(), importPanel.csvSeperatorComboBox()}) {
        box->lineEdit()->clear();
        // Typed key by key because a validator acts on keystrokes, while setText() passes it by.
        // The ";" is taken and the "x" refused, yet a longer entry can still be chosen from the
        // list.
        QTest::keyClicks(box->lineEdit(), ";x");
        EXPECT_EQ(box->currentText(), ";") << "a second typed character is refused";
        box->setCurrentIndex(box->findText("Semicolon"));
        EXPECT_EQ(box->currentText(), "Semicolon");
    }
    struct Case
    {
        QString text;
        QChar separator;
    };
    // Entry names match in either letter case, another single character stands for itself, and
    // empty text or "<Auto>" falls back to a comma.
    for (const Case& c : QList<Case>{{";", ';'}, {"x", 'x'}, {"tab", '\t'}, {"TAB", '\t'}, {"semicolon", ';'},
                                     {"", ','}, {"<Auto>", ','}})
        EXPECT_EQ(ExportPanelCSVViewController::separatorForText(c.text), c.separator) << c.text.toStdString();
}

TEST(ExportPanels, SitInAFilePanel)
{
    VTFilePanel panel(nullptr, "Choose a location to export files.");
    auto* accessory = new ExportPanelCSVViewController;
    accessory->setTableNames({"t"});
    panel.setAccessoryView(accessory);
    panel.show();
    // The accessory is never shown by itself, so it can only be visible by coming up along with
    // the panel.
    EXPECT_TRUE(accessory->isVisible());
    panel.reject();
}
