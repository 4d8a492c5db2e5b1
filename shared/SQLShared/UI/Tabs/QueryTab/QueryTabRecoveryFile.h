#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>

// Keeps a query tab's text on disk while it is edited, so that a crash loses nothing:
// a compact JSON object {"tabName", "fileContents"} in the recovery folder, which the
// UI-state saver reopens at the next start. The file is named by a UUID made once per
// tab (a name made of addresses could be reused by a later tab and overwrite a file not
// yet restored), written atomically as 0600 inside the 0700 folder, two seconds after
// the last edit. An empty text, or one above 5,242,880 characters, removes the file
// instead. Main thread.
class QueryTabRecoveryFile : public QObject
{
    Q_OBJECT
public:
    static constexpr int SaveDelay = 2000;
    static constexpr qsizetype MaximumTextLength = 5'242'880;
    // A save slower than this is reported to the log helper.
    static constexpr double SlowSaveSeconds = 0.5;

    // `tabName` and `text` are asked when a save runs, not when it is scheduled, so that
    // no keystroke pays for a copy of the text.
    QueryTabRecoveryFile(std::function<QString()> tabName, std::function<QString()> text, QObject* parent = nullptr);
    ~QueryTabRecoveryFile() override;

    // The editor's text changed: saves two seconds after the last of a burst of calls.
    void textDidChange();
    [[nodiscard]] bool isSavePending() const;
    // Saves (or removes) now, cancelling a pending save.
    void saveTabState();
    // Deletes the file, if any (errors ignored); a later save writes it at the same path.
    // The tab's clean-up calls it, and a pending save is cancelled.
    void removeRecoveryFile();

    // Where this tab's file goes; empty while there is no recovery folder. Made on
    // first use and kept for the tab's life.
    [[nodiscard]] QString pathForRecoveryFile();
    [[nodiscard]] const QUuid& uuid() const { return m_uuid; }

private:
    std::function<QString()> m_tabName;
    std::function<QString()> m_text;
    const QUuid m_uuid;
    QString m_tabRecoveryPath;
};
