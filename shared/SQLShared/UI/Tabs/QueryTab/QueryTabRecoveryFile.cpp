/*
 * Keeps a copy of a tab's name and text on disk as compact JSON. Text changes only ask for a
 * debounced save; saveTabState fetches name and text through the getters when it runs, then writes
 * the file or removes it. The requests share one key per object, so a direct save or a removal
 * also withdraws the pending one.
 */
#include "QueryTabRecoveryFile.h"

#include "MachTimer.h"
#include "TabuloAppStateHelper.h"
#include "VTAssert.h"
#include "VTDebounce.h"
#include "VTLogHelper.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

const QString SaveRequest = QStringLiteral("QueryTabRecoveryFile.saveTabState");

constexpr QFileDevice::Permissions PrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
// A folder needs the execute bit too, or the owner could not reach the files in it.
constexpr QFileDevice::Permissions PrivateFolder = PrivateFile | QFileDevice::ExeOwner;

} // namespace

QueryTabRecoveryFile::QueryTabRecoveryFile(std::function<QString()> tabName, std::function<QString()> text,
                                           QObject* parent)
    : QObject(parent)
    , m_tabName(std::move(tabName))
    , m_text(std::move(text))
    , m_uuid(QUuid::createUuid())
{
}

QueryTabRecoveryFile::~QueryTabRecoveryFile() = default;

void QueryTabRecoveryFile::textDidChange()
{
    VTDebounce::perform(this, SaveRequest, SaveDelay, [this] { saveTabState(); });
}

bool QueryTabRecoveryFile::isSavePending() const
{
    return VTDebounce::isPending(this, SaveRequest);
}

QString QueryTabRecoveryFile::pathForRecoveryFile()
{
    // Worked out once and kept, so later saves replace the same file. While the base directory is
    // empty nothing is kept, and the next call tries again.
    if (m_tabRecoveryPath.isEmpty()) {
        const QString folder = TabuloAppStateHelper::sharedInstance().recoverPathBaseDirectory();
        if (!folder.isEmpty())
            m_tabRecoveryPath = QDir(folder).filePath(m_uuid.toString(QUuid::WithoutBraces) + QStringLiteral(".sql"));
    }
    return m_tabRecoveryPath;
}

void QueryTabRecoveryFile::saveTabState()
{
    VT_ASSERT_MAIN_THREAD();
    VTDebounce::cancel(this, SaveRequest);
    const QString path = pathForRecoveryFile();
    if (path.isEmpty())
        return;
    const QString text = m_text ? m_text() : QString();
    // Removing the file keeps an older copy from passing for the current text once the editor is
    // emptied or its text grows too long.
    if (text.isEmpty() || text.size() > MaximumTextLength) {
        removeRecoveryFile();
        return;
    }
    MachTimer timer;
    const QJsonObject object{{QStringLiteral("tabName"), m_tabName ? m_tabName() : QString()},
                             {QStringLiteral("fileContents"), text}};
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // The folder may have been removed since the state helper made it.
    const QString folder = QFileInfo(path).absolutePath();
    // Only a folder made here gets its permissions set; an existing one keeps its own.
    if (!QDir(folder).exists() && QDir().mkpath(folder))
        QFile::setPermissions(folder, PrivateFolder);
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
    // leaves the previous copy whole.
    QSaveFile file(path);
    // A save failure only costs the copy: the text is still in the editor.
    if (file.open(QIODevice::WriteOnly)) {
        // Set before the write, so that the text does not first land in a file with default
        // permissions.
        file.setPermissions(PrivateFile);
        file.write(bytes);
        file.commit();
    }
    VTLogHelper::sharedInstance().logErrorMessage(QStringLiteral("QueryTabViewController-SaveTabState"),
                                                  QStringLiteral("com.veltrano.tabulo.slow.queryTabeSaveState"),
                                                  QVariantMap{{QStringLiteral("Length"), qint64(text.size())}},
                                                  timer.elapsedSeconds(), SlowSaveSeconds);
}

void QueryTabRecoveryFile::removeRecoveryFile()
{
    // Cancelled first, or the pending save could bring the file back after its removal.
    VTDebounce::cancel(this, SaveRequest);
    if (!m_tabRecoveryPath.isEmpty())
        QFile::remove(m_tabRecoveryPath);
}
