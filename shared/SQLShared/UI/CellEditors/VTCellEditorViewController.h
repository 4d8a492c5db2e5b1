#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

// What the popover editors of one grid cell share. An editor only holds the value: the
// opener hands it in, shows the editor in a popover, and in the save block (run by
// Accept) closes the popover, asks hasChanged() and only then reads the value back and
// writes it through its own path. Editors never touch a database.
//
// The opener sets isReadOnly before the view loads; the view loads once, on the first
// loadView() (or when the editor is first shown), and reads the switch then.
class VTCellEditorViewController : public QWidget
{
    Q_OBJECT
public:
    using SaveBlock = std::function<void()>;

    explicit VTCellEditorViewController(QWidget* parent = nullptr);
    ~VTCellEditorViewController() override;

    [[nodiscard]] bool isReadOnly() const { return m_readOnly; }
    void setIsReadOnly(bool readOnly) { m_readOnly = readOnly; }
    // Why a read-only editor's value cannot be changed, said in its label in place of the
    // general words; empty for those.
    [[nodiscard]] const QString& readOnlyReason() const { return m_readOnlyReason; }
    void setReadOnlyReason(const QString& reason) { m_readOnlyReason = reason; }
    [[nodiscard]] const SaveBlock& saveBlock() const { return m_saveBlock; }
    void setSaveBlock(SaveBlock block) { m_saveBlock = std::move(block); }
    // Whether the user changed the value.
    [[nodiscard]] virtual bool hasChanged() const { return m_hasChanged; }

    [[nodiscard]] bool isViewLoaded() const { return m_viewLoaded; }
    // Builds the widgets once, then lets the editor apply what the opener set.
    void loadView();

    // Null until the view is loaded.
    [[nodiscard]] QLabel* labelTextField() const { return m_labelTextField; }
    [[nodiscard]] QPushButton* acceptButton() const { return m_acceptButton; }

public slots:
    // Runs the save block; nothing when there is none.
    virtual void onAccept();

protected:
    // Builds the editor's own widgets into `content`, above the label and Accept.
    virtual void buildView(QWidget* content) = 0;
    // Runs after the widgets exist, to apply the opener's values and the read-only switch.
    virtual void viewDidLoad() = 0;
    void setHasChanged(bool changed) { m_hasChanged = changed; }
    // What the two text editors share. Read-only: the label, centred, says the field
    // cannot be modified and Accept is hidden; otherwise the label is empty.
    void setUpTextLabel();
    // Connected to the text document's undoCommandAdded: setting the whole text adds no
    // undo step, every edit of the user does, so only the user's first edit sets
    // hasChanged and says in the label that Accept is needed.
    void textDidChange();
    void showEvent(QShowEvent* event) override;

private:
    bool m_readOnly = false;
    QString m_readOnlyReason;
    bool m_hasChanged = false;
    bool m_viewLoaded = false;
    SaveBlock m_saveBlock;
    QLabel* m_labelTextField = nullptr;
    QPushButton* m_acceptButton = nullptr;
};
