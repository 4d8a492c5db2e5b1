#pragma once

#include <QFileDialog>
#include <QPointer>

class VTFilePanelDelegate;

// An open or save panel with room for an accessory view under the file list and a
// delegate that follows the selection and may refuse the chosen file. Always the
// non-native dialog, since only that one can carry the accessory.
class VTFilePanel : public QFileDialog
{
    Q_OBJECT
public:
    explicit VTFilePanel(QWidget* parent = nullptr, const QString& title = QString());

    // The view is shown under the file list; the panel takes ownership.
    void setAccessoryView(QWidget* view);
    [[nodiscard]] QWidget* accessoryView() const { return m_accessoryView; }

    // Not owned; the owner clears it before the delegate goes away.
    void setDelegate(VTFilePanelDelegate* delegate) { m_delegate = delegate; }
    [[nodiscard]] VTFilePanelDelegate* delegate() const { return m_delegate; }

    // The file the user is on now, empty when none.
    [[nodiscard]] const QString& currentFile() const { return m_currentFile; }

    void accept() override;

private:
    QPointer<QWidget> m_accessoryView;
    VTFilePanelDelegate* m_delegate = nullptr;
    QString m_currentFile;
};
