#pragma once

#include "SheetController.h"
#include "VTTextView.h"

#include <QLineEdit>
#include <QPointer>

#include <memory>

class SQLiteDocument;
class SQLiteTable;
class VTTextViewCompletionDelegateHelper;

// The sheet that alters a view: its name (shown, never read back) and its body (the
// SELECT after "AS") in an SQL editor. Accepting replaces the view through the
// document's structural edit with "CREATE VIEW <quoted name> AS" and the edited body,
// and ends with 1 only when that succeeded; a failure is shown on this sheet, which
// stays open with the user's text. The caller hands in a copy of the live view and reads
// the schema again after code 1.
class ViewDesignerWindowController : public SheetController
{
    Q_OBJECT
public:
    explicit ViewDesignerWindowController(QWidget* parent = nullptr);
    ~ViewDesignerWindowController() override;

    [[nodiscard]] const std::shared_ptr<SQLiteTable>& table() const { return m_table; }
    void setTable(const std::shared_ptr<SQLiteTable>& table) { m_table = table; }
    [[nodiscard]] SQLiteDocument* sqlDocument() const;
    // Once the editor exists, the document becomes the source of its names and
    // completions and the editor preferences are applied again.
    void setSqlDocument(SQLiteDocument* document);

    void onAccept();
    void onCancel();
    // Line numbers, colouring and theme from the preferences; also on every change of them.
    void applicationPreferencesChanged();

    // The statement that replaces the view: "CREATE VIEW %@ AS\r\n%@".
    [[nodiscard]] static QString createStatement(const SQLiteTable& view, const QString& body);

    [[nodiscard]] VTTextView* codeTextView() const { return m_codeTextView; }
    [[nodiscard]] QLineEdit* viewNameTextField() const { return m_viewNameTextField; }

protected:
    void buildWindow() override;
    void windowDidLoad() override;

private:
    void connectEditorToDocument();

    QPointer<VTTextView> m_codeTextView;
    QPointer<QLineEdit> m_viewNameTextField;
    std::shared_ptr<SQLiteTable> m_table;
    QPointer<SQLiteDocument> m_sqlDocument;
    std::unique_ptr<VTTextViewCompletionDelegateHelper> m_names;
    bool m_observesPreferences = false;
};
