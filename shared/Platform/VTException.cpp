/*
 * Builds the what() text at construction, from the members since the parameters are already moved
 * from, so that what() needs no allocation.
 */
#include "VTException.h"

VTException::VTException(QString name, QString reason)
    : m_name(std::move(name))
    , m_reason(std::move(reason))
    , m_what((m_name + QStringLiteral(": ") + m_reason).toStdString())
{
}

void VTException::mustOverride(const QString& operation)
{
    throw VTException(InternalInconsistency,
                      QStringLiteral("You must override %1 in a subclass").arg(operation));
}
