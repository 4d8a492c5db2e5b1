#include "VTUserDefaults.h"

#include "VTResourceLoader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

// Whether `stored`, as the file gives it back, is `value`. The file keeps text: a flag, a
// number or a list of one item written by an earlier run reads back as its text. Nothing
// stored reads as an invalid variant, which is no value.
bool storesAs(const QVariant& stored, const QVariant& value)
{
    if (stored == value)
        return true;
    if (stored.typeId() != QMetaType::QString && stored.typeId() != QMetaType::QStringList)
        return false;
    switch (value.typeId()) {
    case QMetaType::QStringList:
        return stored.toStringList() == value.toStringList();
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return stored.typeId() == QMetaType::QString && stored.toString() == value.toString();
    default:
        return false;
    }
}

// QSettings reads "/" as a group separator and mangles "\"; keys are escaped so that
// every key round-trips exactly.
QString encodeKey(const QString& key)
{
    QString out = key;
    out.replace(QLatin1Char('%'), QStringLiteral("%25"));
    out.replace(QLatin1Char('/'), QStringLiteral("%2F"));
    out.replace(QLatin1Char('\\'), QStringLiteral("%5C"));
    return out;
}

QString decodeKey(const QString& key)
{
    QString out = key;
    out.replace(QStringLiteral("%5C"), QStringLiteral("\\"));
    out.replace(QStringLiteral("%2F"), QStringLiteral("/"));
    out.replace(QStringLiteral("%25"), QStringLiteral("%"));
    return out;
}

} // namespace

VTUserDefaults& VTUserDefaults::standardUserDefaults()
{
    static VTUserDefaults defaults(
        QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/Preferences.ini"));
    return defaults;
}

VTUserDefaults::VTUserDefaults(const QString& filePath)
{
    QDir().mkpath(QFileInfo(filePath).absolutePath());
    // The defaults hold the queries the user ran: the file is the user's alone. QSettings
    // writes through QSaveFile, which gives each new copy the permissions of the file it
    // replaces, so the file is made private before the first write.
    QFile file(filePath);
    if (!file.exists())
        file.open(QIODevice::WriteOnly);
    file.close();
    QFile::setPermissions(filePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    m_settings = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
}

VTUserDefaults::~VTUserDefaults() = default;

void VTUserDefaults::registerDefaults(const QVariantMap& defaults)
{
    std::lock_guard lock(m_mutex);
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        m_defaults.insert(it.key(), it.value());
}

bool VTUserDefaults::registerDefaultsFromResource(const QString& name)
{
    const QVariant plist = VTResourceLoader::propertyList(name);
    if (plist.typeId() != QMetaType::QVariantMap)
        return false;
    registerDefaults(plist.toMap());
    return true;
}

QVariantMap VTUserDefaults::registeredDefaults() const
{
    std::lock_guard lock(m_mutex);
    return m_defaults;
}

QVariant VTUserDefaults::objectForKey(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    const QVariant stored = m_settings->value(encodeKey(key));
    if (stored.isValid())
        return stored;
    return m_defaults.value(key);
}

QString VTUserDefaults::stringForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    return v.isValid() ? v.toString() : QString();
}

bool VTUserDefaults::boolForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().toLower();
        return s == QLatin1String("true") || s == QLatin1String("yes") || s.toLongLong() != 0;
    }
    return v.toBool();
}

qint64 VTUserDefaults::integerForKey(const QString& key) const
{
    return objectForKey(key).toLongLong();
}

double VTUserDefaults::doubleForKey(const QString& key) const
{
    return objectForKey(key).toDouble();
}

QVariantList VTUserDefaults::arrayForKey(const QString& key) const
{
    const QVariant v = objectForKey(key);
    return v.canConvert<QVariantList>() && v.typeId() != QMetaType::QString ? v.toList() : QVariantList();
}

QStringList VTUserDefaults::stringArrayForKey(const QString& key) const
{
    // The settings file keeps a list of one text as that text alone.
    if (const QVariant v = objectForKey(key); v.typeId() == QMetaType::QString)
        return v.toString().isEmpty() ? QStringList() : QStringList{v.toString()};
    QStringList out;
    for (const QVariant& item : arrayForKey(key))
        out << item.toString();
    return out;
}

QVariantMap VTUserDefaults::dictionaryForKey(const QString& key) const
{
    return objectForKey(key).toMap();
}

QByteArray VTUserDefaults::dataForKey(const QString& key) const
{
    return objectForKey(key).toByteArray();
}

bool VTUserDefaults::hasStoredValue(const QString& key) const
{
    std::lock_guard lock(m_mutex);
    return m_settings->contains(encodeKey(key));
}

QStringList VTUserDefaults::storedKeys() const
{
    std::lock_guard lock(m_mutex);
    QStringList out;
    for (const QString& k : m_settings->allKeys())
        out << decodeKey(k);
    return out;
}

void VTUserDefaults::setObject(const QVariant& value, const QString& key)
{
    std::lock_guard lock(m_mutex);
    const QString stored = encodeKey(key);
    // A value that is already stored is not written again: every write rewrites the whole
    // file (locked, written and synced to disk), and launches store values that rarely change.
    if (!value.isValid()) {
        if (m_settings->contains(stored))
            m_settings->remove(stored);
    } else if (!storesAs(m_settings->value(stored), value)) {
        m_settings->setValue(stored, value);
    }
}

void VTUserDefaults::removeObjectForKey(const QString& key)
{
    std::lock_guard lock(m_mutex);
    m_settings->remove(encodeKey(key));
}

bool VTUserDefaults::synchronize()
{
    std::lock_guard lock(m_mutex);
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

QString VTUserDefaults::filePath() const
{
    std::lock_guard lock(m_mutex);
    return m_settings->fileName();
}
