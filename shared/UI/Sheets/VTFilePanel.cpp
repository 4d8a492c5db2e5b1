#include "VTFilePanel.h"

#include "VTFilePanelDelegate.h"

#include <QFileInfo>
#include <QGridLayout>

VTFilePanel::VTFilePanel(QWidget* parent, const QString& title)
    : QFileDialog(parent, title)
{
    setOption(QFileDialog::DontUseNativeDialog, true);
    connect(this, &QFileDialog::currentChanged, this, [this](const QString& path) {
        m_currentFile = QFileInfo(path).isFile() ? path : QString();
        if (m_delegate)
            m_delegate->panelSelectionDidChange(this);
    });
}

void VTFilePanel::setAccessoryView(QWidget* view)
{
    if (m_accessoryView == view)
        return;
    delete m_accessoryView;
    m_accessoryView = view;
    if (!view)
        return;
    // The non-native dialog lays itself out on a grid; the accessory takes a row of
    // its own under everything else.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(view, grid->rowCount(), 0, 1, grid->columnCount());
    else
        view->setParent(this);
}

void VTFilePanel::accept()
{
    // A folder confirmed in the panel is opened, not chosen, so the delegate is not asked.
    const QStringList files = selectedFiles();
    if (m_delegate && !files.isEmpty() && !QFileInfo(files.first()).isDir()
        && !m_delegate->panelIsValidFilename(this, files.first()))
        return;
    QFileDialog::accept();
}
