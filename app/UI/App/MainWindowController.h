#pragma once

#include <QPointer>
#include <QWidget>

class QFileDialog;
class QLabel;
class QListView;
class QPushButton;
class RecentFilesTableModel;
class VTViewColoredBackground;

// The welcome window, shown while no document is open: the program's icon, title and
// version beside the recent database files and a row that makes a fresh copy of the
// sample database "Sakila"; New Database, Open Other… and Cancel.
//
// Opening a file asks the shared document controller. A document that opens closes the
// welcome window once its schema has loaded; one that fails reports it (the document's
// own alert, or an alert here when no document could be made) and the window stays.
class MainWindowController : public QWidget
{
    Q_OBJECT
public:
    explicit MainWindowController(QWidget* parent = nullptr);
    ~MainWindowController() override;

    // Reads the recent files again and shows the first row.
    void windowDidLoad();

    // The row's recent file, or for the row after them, the sample copy (queued).
    void openAtIndex(int row);
    void openFileURL(const QString& path);
    // What a double click does: `row` and `column` are -1 below the last row.
    void onDoubleClickRecentFile(int row, int column);
    void onOpen();
    void onNewDatabase();
    void onOpenOther();
    void onCancel();
    // Asks where to put a copy of the sample, in a save panel on this window, then
    // replaces whatever is there with a fresh copy and opens it.
    void copySampleDatabase();

    [[nodiscard]] QListView* recentFilesTableView() const { return m_recentFilesTableView; }
    [[nodiscard]] RecentFilesTableModel* recentFilesModel() const { return m_model; }
    [[nodiscard]] QLabel* imageView() const { return m_imageView; }
    [[nodiscard]] QLabel* appTitleTextField() const { return m_appTitleTextField; }
    [[nodiscard]] QLabel* versionTextField() const { return m_versionTextField; }
    [[nodiscard]] QPushButton* newDatabaseButton() const { return m_newDatabaseButton; }
    [[nodiscard]] QPushButton* openOtherButton() const { return m_openOtherButton; }
    [[nodiscard]] QPushButton* openButton() const { return m_openButton; }
    [[nodiscard]] QPushButton* cancelButton() const { return m_cancelButton; }
    // The sample's save panel while it is shown.
    [[nodiscard]] QFileDialog* samplePanel() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildWindow();
    void recentSelectionDidChange();

    RecentFilesTableModel* m_model = nullptr;
    QListView* m_recentFilesTableView = nullptr;
    QLabel* m_imageView = nullptr;
    QLabel* m_appTitleTextField = nullptr;
    QLabel* m_versionTextField = nullptr;
    VTViewColoredBackground* m_firstBackgroundView = nullptr;
    VTViewColoredBackground* m_coloredBackgroundView = nullptr;
    QPushButton* m_newDatabaseButton = nullptr;
    QPushButton* m_openOtherButton = nullptr;
    QPushButton* m_openButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPointer<QFileDialog> m_samplePanel;
};
