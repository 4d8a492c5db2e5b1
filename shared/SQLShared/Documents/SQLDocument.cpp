#include "SQLDocument.h"

#include "TabModel.h"
#include "TabViewController.h"
#include "VTLogHelper.h"
#include "VTNotificationCenter.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringDecoder>

#include <atomic>

namespace {

std::atomic<qint64> documentIndex{0};

QString decodeDetectingEncoding(const QByteArray& bytes)
{
    if (const auto bom = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*bom);
        return decoder.decode(bytes);
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

} // namespace

SQLDocument::SQLDocument(QObject* parent)
    : TabDocument(parent)
{
    connect(this, &VTDocument::filePathChanged, this, &SQLDocument::updateTabTitle);
}

SQLDocument::~SQLDocument() = default;

QString SQLDocument::titleForUntitledDocument()
{
    return QStringLiteral("Untitled %1.sql").arg(++documentIndex);
}

TabViewController* SQLDocument::queryTabViewController() const
{
    return m_queryTabViewController.data();
}

void SQLDocument::setQueryTabViewController(TabViewController* controller)
{
    m_queryTabViewController = controller;
}

void SQLDocument::makeWindowControllers()
{
    VTNotificationCenter::defaultCenter().post(NeedWindowNotification, this);
}

bool SQLDocument::readFromURL(const QString&, const QString&, VTError*)
{
    return true;
}

std::optional<QString> SQLDocument::loadQuery() const
{
    if (filePath().isEmpty())
        return QString();
    return readQueryFile(filePath());
}

std::optional<QString> SQLDocument::readQueryFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return decodeDetectingEncoding(bytes);
}

QString SQLDocument::proposedSaveName() const
{
    if (!filePath().isEmpty())
        return QFileInfo(filePath()).fileName();
    const QString name = displayName();
    return name.endsWith(QLatin1String(".sql")) ? name : name + QStringLiteral(".sql");
}

QString SQLDocument::askForSavePath()
{
    return QFileDialog::getSaveFileName(windowForSheet(), QStringLiteral("Save"), proposedSaveName(),
                                        QStringLiteral("SQL (*.sql)"));
}

void SQLDocument::printDocument()
{
    VTLogHelper::sharedInstance().logMessage(QStringLiteral("Print document"));
}

void SQLDocument::updateTabTitle(const QString& path)
{
    if (m_queryTabViewController && m_queryTabViewController->tabModel() && !path.isEmpty())
        m_queryTabViewController->tabModel()->setTitle(QFileInfo(path).fileName());
}

void SQLDocument::close()
{
    if (isClosed())
        return;
    if (m_queryTabViewController)
        m_queryTabViewController->cleanup();
    m_queryTabViewController = nullptr;
    TabDocument::close();
}

void SQLDocument::hasLostFocus()
{
    if (m_queryTabViewController)
        m_queryTabViewController->hasLostFocus();
}

void SQLDocument::hasReceivedFocus()
{
    if (m_queryTabViewController)
        m_queryTabViewController->hasReceivedFocus();
}

QString SQLDocument::tabTitle() const
{
    return m_queryTabViewController && m_queryTabViewController->tabModel()
               ? m_queryTabViewController->tabModel()->title()
               : QString();
}

std::shared_ptr<DatabaseConnectionDetails> SQLDocument::databaseConnectionDetails() const
{
    return m_queryTabViewController ? m_queryTabViewController->databaseConnectionDetails() : nullptr;
}
