#pragma once

#include "SheetController.h"
#include "VTError.h"

#include <QPointer>
#include <QStringList>

#include <memory>

class DatabaseConnectionDetails;
class ProgressWindowController;
class QLabel;
class QPushButton;
class SQLHighligherDelegate;
class SQLMetadataTokenizerOptions;
class VTQueryLoader;
class VTQueryLoaderDelegate;
class VTTextView;
class VTTextViewCompletionDelegateHelper;

// The sheet that previews generated SQL and runs it once the user confirms. A query
// loader produces the text; the sheet shows it highlighted and read-only and enables
// Accept only once the text has loaded (never after a failed load). Accept runs the
// statements on a global queue through the connection pool, behind a progress sheet, in
// one transaction: the first failing statement rolls every earlier one back, the error
// is shown as an alert on the sheet, and the sheet stays open to accept again or cancel.
// The sheet ends with 1 only after every statement ran; a text without statements is
// an error, not a success. Cancel ends it with 0.
//
// Callers: obtain it from the connection details (details, keywords and tokenizer
// options already set), setTitle, setQueryLoader, then beginSheetModalForWindow.
class VTSQLPreviewSQLConfirmWindowController : public SheetController
{
    Q_OBJECT
public:
    static inline const QString ErrorDomain = QStringLiteral("VTSQLPreview");
    static constexpr qint64 NothingToRunErrorCode = 1;

    explicit VTSQLPreviewSQLConfirmWindowController(QWidget* parent = nullptr);
    ~VTSQLPreviewSQLConfirmWindowController() override;

    void setDatabaseConnectionDetails(const std::shared_ptr<DatabaseConnectionDetails>& details);
    [[nodiscard]] const std::shared_ptr<DatabaseConnectionDetails>& databaseConnectionDetails() const { return m_details; }

    void setKeywords(const QStringList& keywords, const QStringList& functions,
                     const std::shared_ptr<SQLMetadataTokenizerOptions>& sqlParsingOptions);
    [[nodiscard]] const QStringList& keywords() const { return m_keywords; }
    [[nodiscard]] const QStringList& functions() const { return m_functions; }
    [[nodiscard]] const std::shared_ptr<SQLMetadataTokenizerOptions>& sqlParsingOptions() const { return m_options; }

    // The question, the explanation under it, the accept button's title and the text of
    // the progress sheet while the statements run.
    void setTitle(const QString& title, const QString& information, const QString& acceptTitle,
                  const QString& progressTitle);
    [[nodiscard]] const QString& titleString() const { return m_titleString; }
    [[nodiscard]] const QString& informationString() const { return m_informationString; }
    [[nodiscard]] const QString& acceptTitleString() const { return m_acceptTitleString; }
    [[nodiscard]] const QString& progressTitleString() const { return m_progressTitleString; }

    // Started when the window loads.
    void setQueryLoader(const std::shared_ptr<VTQueryLoader>& loader) { m_queryLoader = loader; }
    [[nodiscard]] const std::shared_ptr<VTQueryLoader>& queryLoader() const { return m_queryLoader; }
    // The highlighter's source of names; not owned. Without one the sheet's completion
    // helper answers.
    void setHighlighterDelegate(SQLHighligherDelegate* delegate) { m_highlighterDelegate = delegate; }

    // Whether the loader has delivered the text.
    [[nodiscard]] bool isQueryLoaded() const { return m_loaded; }
    [[nodiscard]] bool isRunning() const { return m_running; }

    // Null until the window is loaded.
    [[nodiscard]] QLabel* titleTextField() const { return m_titleTextField; }
    [[nodiscard]] QLabel* detailsTextField() const { return m_detailsTextField; }
    [[nodiscard]] QLabel* iconImageView() const { return m_iconImageView; }
    [[nodiscard]] QPushButton* acceptButton() const { return m_acceptButton; }
    [[nodiscard]] QPushButton* cancelButton() const { return m_cancelButton; }
    [[nodiscard]] VTTextView* queryTextView() const { return m_queryTextView; }
    [[nodiscard]] ProgressWindowController* progressWindowController() const;

    // While the statements run the sheet cannot be cancelled: they are being applied.
    void reject() override;

public slots:
    void onAccept();
    void onCancel();

protected:
    void buildWindow() override;
    void windowDidLoad() override;

private:
    class LoaderDelegate;

    void queryLoaded(const QString& query);
    void queryFailedToLoad(const VTError& error);
    void statementsDidRun(const VTError& error);
    void applyThemeFont();

    std::shared_ptr<DatabaseConnectionDetails> m_details;
    QStringList m_keywords;
    QStringList m_functions;
    std::shared_ptr<SQLMetadataTokenizerOptions> m_options;
    std::shared_ptr<VTQueryLoader> m_queryLoader;
    std::shared_ptr<LoaderDelegate> m_loaderDelegate;
    std::unique_ptr<VTTextViewCompletionDelegateHelper> m_completionHelper;
    SQLHighligherDelegate* m_highlighterDelegate = nullptr;
    QString m_titleString;
    QString m_informationString;
    QString m_acceptTitleString;
    QString m_progressTitleString;
    bool m_loaded = false;
    bool m_running = false;

    QLabel* m_titleTextField = nullptr;
    QLabel* m_detailsTextField = nullptr;
    QLabel* m_iconImageView = nullptr;
    QPushButton* m_acceptButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    VTTextView* m_queryTextView = nullptr;
    QPointer<ProgressWindowController> m_progressWindowController;
};
