// The tree's cell views: their text fields are there to be filled, the main one first.

#include "ColumnDetailsTableCellView.h"
#include "SQLServerTableCellView.h"
#include "ServerDetailsSSHTableCellView.h"
#include "ServerDetailsTableCellView.h"
#include "UpgradeCellView.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// One entry of the table the test walks. The maker returns a fresh cell through the common base
// pointer, so a single loop can check different cell classes. The order of the field names counts,
// since they are compared as a list and the first is also the expected main text field.
struct CellCase
{
    const char* name;
    std::function<std::unique_ptr<VTTableCellView>()> make;
    QStringList fields; // object names of the text fields, top to bottom
};

// Reads the cell's direct child labels in the order of its child list, so the result shows how the
// cell was put together, not where the labels lie on screen. The image view is left out by
// pointer, whatever its object name is.
QStringList textFieldNames(const VTTableCellView& cell)
{
    QStringList names;
    for (const QLabel* label : cell.findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (label != cell.imageView())
            names << label->objectName();
    return names;
}

} // namespace

TEST(CellViews, EachCellHasItsTextFieldsWithTheMainOneFirst)
{
    const std::vector<CellCase> cases = {
        {"SQLServerTableCellView", [] { return std::make_unique<SQLServerTableCellView>(); },
         {"serverHostTextField", "serverVersionTextField", "federatedTextField"}},
        {"UpgradeCellView", [] { return std::make_unique<UpgradeCellView>(); },
         {"currentVersionTextField", "updateVersionTextField"}},
        {"ServerDetailsTableCellView", [] { return std::make_unique<ServerDetailsTableCellView>(); },
         {"serverHostTextField", "serverVersionTextField"}},
        {"ServerDetailsSSHTableCellView", [] { return std::make_unique<ServerDetailsSSHTableCellView>(); },
         {"serverHostTextField", "serverVersionTextField", "serverSSHTextField"}},
        {"ColumnDetailsTableCellView", [] { return std::make_unique<ColumnDetailsTableCellView>(); },
         {"columnNameTextField", "columnDetailsTextField"}},
    };
    for (const CellCase& c : cases) {
        // The cases share the same two expectations, so a failure needs the class name to be told
        // apart.
        SCOPED_TRACE(c.name);
        const auto cell = c.make();
        EXPECT_EQ(textFieldNames(*cell), c.fields);
        EXPECT_EQ(cell->textField()->objectName(), c.fields.first());
    }

    // Child order says nothing about position, so this cell is filled, sized and shown before its
    // geometry is read.
    ServerDetailsSSHTableCellView ssh;
    ssh.serverHostTextField()->setText(QStringLiteral("db1"));
    ssh.serverVersionTextField()->setText(QStringLiteral("8.0"));
    ssh.serverSSHTextField()->setText(QStringLiteral("SSH: jump"));
    ssh.resize(200, 60);
    ssh.show();
    EXPECT_LT(ssh.serverHostTextField()->geometry().top(), ssh.serverVersionTextField()->geometry().top());
    EXPECT_LT(ssh.serverVersionTextField()->geometry().top(), ssh.serverSSHTextField()->geometry().top());
    EXPECT_LT(ssh.imageView()->geometry().right(), ssh.serverHostTextField()->geometry().left());
}
