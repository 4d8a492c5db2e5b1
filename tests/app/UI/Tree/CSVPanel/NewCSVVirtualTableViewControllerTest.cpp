/*
 * Drives a file panel for picking a CSV file, with extra import controls embedded in it. The
 * controller of those controls is both the panel's accessory view and its delegate: a change of
 * the current file proposes a table name, and accepting the panel first passes the controller's
 * check of that name. The tests act on the live Qt widgets, so they show the panel and let events
 * run until its file list is filled. Nothing is imported here; only the state of the panel and its
 * controls is checked.
 */
#include "NewCSVVirtualTableViewController.h"
#include "VTFilePanel.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QThread>

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

using TestSupport::pumpUntil;

// The members are destroyed in reverse order, so the panel goes before the folder it lists is
// removed.
class CSVPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The second name has an extra dot, to tell stripping the last suffix from cutting at the
        // first dot.
        for (const char* name : {"orders.csv", "customers.2024.csv"}) {
            QFile file(dir.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("id,total\n1,9.50\n");
        }
        panel = std::make_unique<VTFilePanel>(nullptr, QStringLiteral("Pick a CSV file"));
        panel->setFileMode(QFileDialog::ExistingFile);
        panel->setNameFilter(QStringLiteral("CSV files (*.csv)"));
        panel->setDirectory(dir.path());
        // Not held by a smart pointer: once embedded it is a descendant of the panel, and Qt
        // deletes it along with its parent.
        accessory = new NewCSVVirtualTableViewController;
        panel->setAccessoryView(accessory);
        panel->setDelegate(accessory);
        panel->show();
    }
    void TearDown() override
    {
        // TearDown also runs after a SetUp that failed before the panel was made, hence the check.
        // Detaching the delegate first means the panel has none while it and the accessory are
        // being destroyed.
        if (panel)
            panel->setDelegate(nullptr);
    }
    // Makes `name` the current file of the panel's list, as a click does, once the
    // panel has read the folder.
    void choose(const QString& name)
    {
        // Qt's own file dialog gives its list this object name; a native dialog would have no such
        // child.
        auto* list = panel->findChild<QAbstractItemView*>(QStringLiteral("listView"));
        ASSERT_NE(list, nullptr);
        QModelIndex index;
        // Qt reads the folder in the background and adds rows as events are handled, so the search
        // is repeated until the name turns up. The index is looked up below the list's root, which
        // is the folder shown.
        ASSERT_TRUE(pumpUntil([&] {
            QAbstractItemModel* model = list->model();
            for (int row = 0; row < model->rowCount(list->rootIndex()); ++row) {
                const QModelIndex candidate = model->index(row, 0, list->rootIndex());
                if (candidate.data().toString() == name) {
                    index = candidate;
                    return true;
                }
            }
            return false;
        })) << name.toStdString();
        list->setCurrentIndex(index);
        EXPECT_EQ(panel->currentFile(), dir.filePath(name));
    }
    // A dismissed box can remain a child of the panel, so only a visible one counts. Returns null
    // when no alert is up.
    QMessageBox* openAlert() const
    {
        for (QMessageBox* box : panel->findChildren<QMessageBox*>())
            if (box->isVisible())
                return box;
        return nullptr;
    }

    QTemporaryDir dir;
    std::unique_ptr<VTFilePanel> panel;
    NewCSVVirtualTableViewController* accessory = nullptr;
};

} // namespace

TEST_F(CSVPanelTest, TheAccessorySitsInThePanel)
{
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Pick a CSV file"));
    EXPECT_TRUE(panel->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(panel->accessoryView(), accessory);
    EXPECT_TRUE(panel->isAncestorOf(accessory));
    EXPECT_TRUE(accessory->isVisible());
}

TEST_F(CSVPanelTest, ChoosingAFileProposesItsBaseName)
{
    // A typed name is replaced as soon as a file is chosen.
    accessory->tableNameTextField()->setText(QStringLiteral("typed"));
    choose(QStringLiteral("orders.csv"));
    EXPECT_EQ(accessory->tableNameTextField()->text(), QStringLiteral("orders"));
    choose(QStringLiteral("customers.2024.csv"));
    EXPECT_EQ(accessory->tableNameTextField()->text(), QStringLiteral("customers.2024"));

    // A cleared selection leaves the name alone.
    accessory->tableNameTextField()->setText(QStringLiteral("kept"));
    // The signal is emitted by hand with an empty path, which stands for a selection that was
    // cleared.
    emit panel->currentChanged(QString());
    EXPECT_TRUE(panel->currentFile().isEmpty());
    EXPECT_EQ(accessory->tableNameTextField()->text(), QStringLiteral("kept"));
}

TEST_F(CSVPanelTest, AnEmptyTableNameKeepsThePanelOpen)
{
    choose(QStringLiteral("orders.csv"));
    accessory->tableNameTextField()->clear();
    // accept() returns while the alert is still open, so the test itself can inspect the alert and
    // press its button.
    panel->accept();
    QMessageBox* alert = openAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("You must enter a table name."));
    ASSERT_EQ(alert->buttons().size(), 1);
    EXPECT_EQ(alert->buttons().first()->text(), QStringLiteral("OK"));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_NE(panel->result(), QDialog::Accepted);
    alert->buttons().first()->click();
    // Lets the dismissal finish before the second attempt looks for an alert.
    QCoreApplication::processEvents();

    accessory->tableNameTextField()->setText(QStringLiteral("orders"));
    panel->accept();
    EXPECT_EQ(openAlert(), nullptr);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(panel->result(), QDialog::Accepted);
    EXPECT_EQ(panel->selectedFiles(), QStringList{dir.filePath(QStringLiteral("orders.csv"))});
    // The controls stay readable after the panel has closed.
    EXPECT_EQ(accessory->tableNameTextField()->text(), QStringLiteral("orders"));
}

TEST_F(CSVPanelTest, SeparatorTakesOneTypedCharacterAndTheListedItems)
{
    QComboBox* separator = accessory->csvSeperatorComboBox();
    ASSERT_TRUE(separator->isEditable());
    EXPECT_EQ(separator->itemText(0), QStringLiteral("<Auto>"));
    EXPECT_GE(separator->findText(QStringLiteral("Tab")), 0);
    EXPECT_GE(separator->findText(QStringLiteral("Semicolon")), 0);

    QLineEdit* field = separator->lineEdit();
    field->clear();
    field->insert(QStringLiteral("|"));
    EXPECT_EQ(field->text(), QStringLiteral("|"));
    // The limit applies to the resulting text: "|" plus ";" would be two characters, so the
    // insertion is dropped and "|" stays.
    field->insert(QStringLiteral(";"));
    EXPECT_EQ(field->text(), QStringLiteral("|")) << "a second character is refused";
    field->selectAll();
    field->insert(QStringLiteral("ab"));
    EXPECT_EQ(field->text(), QStringLiteral("|")) << "pasting two characters is refused";

    // "Semicolon" is longer than one character, yet it is accepted because it is one of the listed
    // items.
    separator->setCurrentIndex(separator->findText(QStringLiteral("Semicolon")));
    EXPECT_EQ(separator->currentText(), QStringLiteral("Semicolon"));
}

TEST_F(CSVPanelTest, EncodingItemsAreInTheirAgreedPositions)
{
    QComboBox* encoding = accessory->exportCSVEncodingComboBox();
    // The enumerators serve as row numbers of the combo box, so reordering the items or the enum
    // alone would select a wrong encoding. The fourth entry, AutoDetect, is the one selected at
    // the start.
    ASSERT_EQ(encoding->count(), 4);
    EXPECT_EQ(encoding->itemText(NewCSVVirtualTableViewController::ASCII), QStringLiteral("ASCII"));
    EXPECT_EQ(encoding->itemText(NewCSVVirtualTableViewController::UTF8), QStringLiteral("UTF-8"));
    EXPECT_EQ(encoding->itemText(NewCSVVirtualTableViewController::UTF16), QStringLiteral("UTF-16"));
    EXPECT_EQ(encoding->currentIndex(), NewCSVVirtualTableViewController::AutoDetect);
}
