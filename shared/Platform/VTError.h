#pragma once

#include <QString>
#include <QVariantMap>

// A failure that a user can meet: it travels through an out-parameter next to a
// success flag or a result, and ends up in an alert or a message line.
class VTError
{
public:
    VTError() = default;
    VTError(QString domain, qint64 code, QString localizedDescription, QVariantMap userInfo = {});

    [[nodiscard]] const QString& domain() const { return m_domain; }
    [[nodiscard]] qint64 code() const { return m_code; }
    [[nodiscard]] const QString& localizedDescription() const { return m_description; }
    [[nodiscard]] const QVariantMap& userInfo() const { return m_userInfo; }

    void setUserInfo(const QVariantMap& userInfo) { m_userInfo = userInfo; }
    void setUserInfoValue(const QString& key, const QVariant& value) { m_userInfo.insert(key, value); }

    // True once the error has been filled in (a default-made error is empty).
    [[nodiscard]] bool isSet() const { return m_set; }

    // Stores `value` through the nullable out-parameter `error`.
    static void assign(VTError* error, const VTError& value)
    {
        if (error)
            *error = value;
    }

    [[nodiscard]] QString toString() const;

    friend bool operator==(const VTError& a, const VTError& b)
    {
        return a.m_domain == b.m_domain && a.m_code == b.m_code && a.m_description == b.m_description;
    }

private:
    QString m_domain;
    qint64 m_code = 0;
    QString m_description;
    QVariantMap m_userInfo;
    bool m_set = false;
};
