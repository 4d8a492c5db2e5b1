#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

class DatabaseConnectionDetails;
class SQLMetadataTokenizerOptions;
class VTQueryLoader;

// The sheet that previews generated SQL and runs it once the user confirms. It keeps
// its own copy of the connection details on which the statements run.
class VTSQLPreviewSQLConfirmWindowController : public QDialog
{
    Q_OBJECT
public:
    explicit VTSQLPreviewSQLConfirmWindowController(QWidget* parent = nullptr);
    ~VTSQLPreviewSQLConfirmWindowController() override;

    void setDatabaseConnectionDetails(const std::shared_ptr<DatabaseConnectionDetails>& details);
    [[nodiscard]] const std::shared_ptr<DatabaseConnectionDetails>& databaseConnectionDetails() const { return m_details; }

    void setKeywords(const QStringList& keywords, const QStringList& functions,
                     const std::shared_ptr<SQLMetadataTokenizerOptions>& sqlParsingOptions);
    [[nodiscard]] const QStringList& keywords() const { return m_keywords; }
    [[nodiscard]] const QStringList& functions() const { return m_functions; }
    [[nodiscard]] const std::shared_ptr<SQLMetadataTokenizerOptions>& sqlParsingOptions() const { return m_options; }

    void setQueryLoader(const std::shared_ptr<VTQueryLoader>& loader) { m_queryLoader = loader; }
    [[nodiscard]] const std::shared_ptr<VTQueryLoader>& queryLoader() const { return m_queryLoader; }

private:
    std::shared_ptr<DatabaseConnectionDetails> m_details;
    QStringList m_keywords;
    QStringList m_functions;
    std::shared_ptr<SQLMetadataTokenizerOptions> m_options;
    std::shared_ptr<VTQueryLoader> m_queryLoader;
};
