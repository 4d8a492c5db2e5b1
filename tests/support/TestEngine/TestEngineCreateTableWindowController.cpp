/*
 * Asks for a table name and creates that table with a fixed set of default columns. The form shows
 * the columns, and onCreate() builds the statement from the same list, runs it on a connection of
 * its own and ends the sheet with 1.
 */
#include "TestEngineCreateTableWindowController.h"

#include "SQLiteClient.h"
#include "VTDatabaseClientClass.h"
#include "SQLiteConnection.h"
#include "SheetButtonBox.h"
#include "TestEngineConnectionDetails.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TestEngineCreateTableWindowController::TestEngineCreateTableWindowController(QWidget* parent)
    : CreateTableWindowController(parent)
{
}

void TestEngineCreateTableWindowController::buildWindow()
{
    auto* layout = new QVBoxLayout(this);
    m_nameField = new QLineEdit(this);
    m_nameField->setObjectName(QStringLiteral("nameField"));
    layout->addWidget(m_nameField);
    layout->addWidget(new QLabel(defaultColumns().join(QLatin1Char('\n')), this));
    SheetButtonBox::add(layout, this, QStringLiteral("Create"), [this] { onCreate(); },
                        [this] { endSheetWithReturnCode(0); }, true);
}

void TestEngineCreateTableWindowController::onCreate()
{
    const auto details = std::dynamic_pointer_cast<TestEngineConnectionDetails>(databaseConnectionDetails());
    const QString name = m_nameField ? m_nameField->text() : QString();
    // The statement is kept in the member before it runs, so it can be read after a failure too.
    m_createStatement = QStringLiteral("CREATE TABLE %1 (%2)")
                            .arg(SQLiteClient::clientClass().escapeTableNameIfRequired(name),
                                 defaultColumns().join(QStringLiteral(", ")));
    SQLiteConnection connection(details ? details->databasePath() : QString());
    // The statement runs only if the open succeeded. On failure the message is kept, the sheet
    // stays open for another try and m_createdTableName isn't touched.
    if (!connection.open() || !connection.executeUpdate(m_createStatement)) {
        m_lastError = connection.lastErrorMessage();
        return;
    }
    connection.close();
    m_createdTableName = name;
    endSheetWithReturnCode(1);
}
