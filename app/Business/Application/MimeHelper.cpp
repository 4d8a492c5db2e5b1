#include "MimeHelper.h"

#include "MagicLibrary.h"

#include <QCache>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUuid>

namespace {

const MagicLibrary& magic()
{
    return MagicLibrary::shared();
}

// A libmagic cookie is not safe to share between threads, so each thread keeps its own.
class MagicCookie
{
public:
    MagicCookie()
        : m_cookie(magic().loaded() ? magic().open(MAGIC_MIME) : nullptr)
    {
        if (m_cookie && magic().load(m_cookie, nullptr) != 0) {
            magic().close(m_cookie);
            m_cookie = nullptr;
        }
    }
    ~MagicCookie()
    {
        if (m_cookie)
            magic().close(m_cookie);
    }
    MagicCookie(const MagicCookie&) = delete;
    MagicCookie& operator=(const MagicCookie&) = delete;

    [[nodiscard]] magic_t get() const { return m_cookie; }

private:
    magic_t m_cookie;
};

} // namespace

qint32 MimeHelper::fileTypeForMime(const QString& mimeType)
{
    return mimeType.startsWith(QLatin1String("image/jpeg")) ? 1 : 0;
}

QString MimeHelper::mimeDescriptionForData(const QByteArray& data)
{
    thread_local MagicCookie cookie;
    if (!cookie.get())
        return {};
    // A grid asks again for every blob cell it paints, and libmagic takes up to a
    // millisecond for data it does not recognise: the answers for small blobs are kept
    // (keyed by their bytes, up to 4 MB of them a thread).
    constexpr qsizetype KeptSize = 64 * 1024;
    thread_local QCache<QByteArray, QString> answers(4 * 1024 * 1024);
    const bool keep = data.size() <= KeptSize;
    if (keep) {
        if (const QString* known = answers.object(data))
            return *known;
    }
    const char* description = magic().buffer(cookie.get(), data.constData(), size_t(data.size()));
    const QString answer = description && *description ? QString::fromUtf8(description) : QString();
    // A key of its own: `data` may point into memory that its owner frees.
    if (keep)
        answers.insert(QByteArray(data.constData(), data.size()), new QString(answer), data.size() + 64);
    return answer;
}

QString MimeHelper::mimeTypeForData(const QByteArray& data)
{
    const QString description = mimeDescriptionForData(data);
    if (description.isNull())
        return {};
    const qsizetype semicolon = description.indexOf(QLatin1Char(';'));
    return semicolon < 0 ? description : description.left(semicolon);
}

QString MimeHelper::temporaryFolder()
{
    // Blob files are left for the application that opens them, so the folder is kept.
    static const QString folder = [] {
        QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/TabuloBlobs-XXXXXX"));
        dir.setAutoRemove(false);
        return dir.isValid() ? dir.path() : QDir::tempPath();
    }();
    return folder;
}

QString MimeHelper::writeTemporaryFile(const QByteArray& data, const QString& extension, bool* ok)
{
    const QString fileName = QStringLiteral("%1.%2").arg(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(),
                                                         extension);
    const QString path = QDir(temporaryFolder()).filePath(fileName);
    QSaveFile file(path);
    bool written = file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit();
    if (written)
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    if (ok)
        *ok = written;
    return path;
}

QUrl MimeHelper::saveData(const QByteArray& data, const QString& mimeType)
{
    if (fileTypeForMime(mimeType) != 1)
        return {};
    return QUrl::fromLocalFile(writeTemporaryFile(data, QStringLiteral("png")));
}
