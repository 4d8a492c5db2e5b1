#pragma once

#include "TabDocument.h"

#include <QPointer>

class TableDesignerViewController;

// A workspace tab that designs one server table: the table's name is the document's
// display name. Designs are applied by the engine's designer, never saved as files.
class TableDesignerDocument : public TabDocument
{
    Q_OBJECT
public:
    // The error of reading or writing a designer document: unimplemented.
    static inline const QString ErrorDomain = QStringLiteral("NSOSStatusErrorDomain");
    static constexpr int UnimplementedErrorCode = -4;

    explicit TableDesignerDocument(QObject* parent = nullptr);
    ~TableDesignerDocument() override;

    [[nodiscard]] TableDesignerViewController* viewController() const;
    void setViewController(TableDesignerViewController* controller);
    [[nodiscard]] const QString& schema() const { return m_schema; }
    void setSchema(const QString& schema) { m_schema = schema; }

    // No bytes, with the unimplemented error.
    QByteArray dataOfType(const QString& type, VTError* error) override;
    // Fails with the unimplemented error.
    bool readFromURL(const QString& path, const QString& type, VTError* error) override;

    [[nodiscard]] QString tabTitle() const override;
    [[nodiscard]] std::shared_ptr<DatabaseConnectionDetails> databaseConnectionDetails() const override;

private:
    QPointer<TableDesignerViewController> m_viewController;
    QString m_schema;
};
