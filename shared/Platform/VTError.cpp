/*
 * Fills an error from its parts, which marks it as set even with code 0, and renders it without
 * its userInfo.
 */
#include "VTError.h"

VTError::VTError(QString domain, qint64 code, QString localizedDescription, QVariantMap userInfo)
    : m_domain(std::move(domain))
    , m_code(code)
    , m_description(std::move(localizedDescription))
    , m_userInfo(std::move(userInfo))
    , m_set(true)
{
}

QString VTError::toString() const
{
    return QStringLiteral("Error Domain=%1 Code=%2 \"%3\"").arg(m_domain).arg(m_code).arg(m_description);
}
