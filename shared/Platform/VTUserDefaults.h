#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <mutex>

class QSettings;

// Per-user preferences over QSettings. Keys are kept exactly as given (slashes
// included); a stored value wins over a registered default. The file is readable by its
// owner only (0600): it holds the queries run on each connection. Safe to use from any
// thread.
class VTUserDefaults
{
public:
    // The store in the application's configuration folder.
    static VTUserDefaults& standardUserDefaults();

    explicit VTUserDefaults(const QString& filePath);
    ~VTUserDefaults();

    void registerDefaults(const QVariantMap& defaults);
    // Registers the JSON object of the resource `name` (the "Defaults" resource).
    bool registerDefaultsFromResource(const QString& name = QStringLiteral("Defaults"));
    [[nodiscard]] QVariantMap registeredDefaults() const;

    [[nodiscard]] QVariant objectForKey(const QString& key) const;
    [[nodiscard]] QString stringForKey(const QString& key) const;
    [[nodiscard]] bool boolForKey(const QString& key) const;
    [[nodiscard]] qint64 integerForKey(const QString& key) const;
    [[nodiscard]] double doubleForKey(const QString& key) const;
    [[nodiscard]] QVariantList arrayForKey(const QString& key) const;
    [[nodiscard]] QStringList stringArrayForKey(const QString& key) const;
    [[nodiscard]] QVariantMap dictionaryForKey(const QString& key) const;
    [[nodiscard]] QByteArray dataForKey(const QString& key) const;
    [[nodiscard]] bool hasStoredValue(const QString& key) const;
    [[nodiscard]] QStringList storedKeys() const;

    void setObject(const QVariant& value, const QString& key);
    void setString(const QString& value, const QString& key) { setObject(value, key); }
    void setBool(bool value, const QString& key) { setObject(value, key); }
    void setInteger(qint64 value, const QString& key) { setObject(value, key); }
    void setDouble(double value, const QString& key) { setObject(value, key); }
    void removeObjectForKey(const QString& key);

    bool synchronize();
    [[nodiscard]] QString filePath() const;

private:
    mutable std::mutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
    QVariantMap m_defaults;
};
