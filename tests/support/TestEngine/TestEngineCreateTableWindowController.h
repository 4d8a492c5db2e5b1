#pragma once

#include "CreateTableWindowController.h"

class QLineEdit;

// The test engine's create-table sheet: a name field over the proposed definitions;
// Create runs CREATE TABLE on the details' file and ends with 1, a failure leaves the
// sheet open with the reason in lastError().
class TestEngineCreateTableWindowController : public CreateTableWindowController
{
    Q_OBJECT
public:
    explicit TestEngineCreateTableWindowController(QWidget* parent = nullptr);

    [[nodiscard]] QLineEdit* nameField() const { return m_nameField; }
    [[nodiscard]] QString createdTableName() const override { return m_createdTableName; }
    // The engine has one schema.
    [[nodiscard]] QString createdTableSchemaName() const override { return QStringLiteral("main"); }
    [[nodiscard]] const QString& lastError() const { return m_lastError; }
    // The statement of the last Create.
    [[nodiscard]] const QString& createStatement() const { return m_createStatement; }

    void onCreate();

protected:
    void buildWindow() override;

private:
    QLineEdit* m_nameField = nullptr;
    QString m_createdTableName;
    QString m_createStatement;
    QString m_lastError;
};
