/*
 * Loads the library at construction and keeps the error text at once, for errorText() to report
 * later.
 */
#include "VTRuntimeLibrary.h"

VTRuntimeLibrary::VTRuntimeLibrary(const QString& name, int majorVersion)
    : m_library(name, majorVersion)
{
    m_loaded = m_library.load();
    if (!m_loaded)
        m_loadError = m_library.errorString();
}

QString VTRuntimeLibrary::errorText() const
{
    if (!m_loaded)
        return m_loadError;
    // Missing functions are reported ahead of a set-up failure.
    if (!m_missing.isEmpty())
        return QStringLiteral("%1 lacks %2.").arg(m_library.fileName(), m_missing.join(QStringLiteral(", ")));
    return m_failure;
}
