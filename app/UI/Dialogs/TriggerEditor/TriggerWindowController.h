#pragma once

#include "SheetController.h"
#include "VTTextView.h"

#include <QPointer>

#include <memory>

class SQLiteDocument;
class SQLiteTableTrigger;
class VTTextViewCompletionDelegateHelper;

// The sheet that edits one trigger of a working copy of a table or view: its whole
// CREATE TRIGGER statement in an SQL editor. Accepting stores the text and the name read
// from it (none when the text names no trigger) and ends with 1; nothing checks the text
// before the caller rebuilds the table.
class TriggerWindowController : public SheetController
{
    Q_OBJECT
public:
    explicit TriggerWindowController(QWidget* parent = nullptr);
    ~TriggerWindowController() override;

    [[nodiscard]] SQLiteDocument* document() const;
    // Once the editor exists, the document becomes the source of its names and
    // completions and the editor preferences are applied again.
    void setDocument(SQLiteDocument* document);
    [[nodiscard]] const std::shared_ptr<SQLiteTableTrigger>& trigger() const { return m_trigger; }
    void setTrigger(const std::shared_ptr<SQLiteTableTrigger>& trigger) { m_trigger = trigger; }

    void onAccept();
    void onCancel();
    // Line numbers, colouring and theme from the preferences; also on every change of them.
    void applicationPreferencesChanged();

    [[nodiscard]] VTTextView* triggerQueryTextView() const { return m_triggerQueryTextView; }

protected:
    void buildWindow() override;
    void windowDidLoad() override;

private:
    void connectEditorToDocument();

    QPointer<VTTextView> m_triggerQueryTextView;
    std::shared_ptr<SQLiteTableTrigger> m_trigger;
    QPointer<SQLiteDocument> m_document;
    std::unique_ptr<VTTextViewCompletionDelegateHelper> m_names;
    bool m_observesPreferences = false;
};
