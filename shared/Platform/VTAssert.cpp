/*
 * Logs the failed check with its file and line, then throws; an empty text falls back to the
 * condition's source.
 */
#include "VTAssert.h"

namespace VTAssertDetail {

void fail(const char* condition, const QString& text, const char* file, int line)
{
    Q_UNUSED(condition);
    const QString reason = text.isEmpty() ? QString::fromLatin1(condition) : text;
    qCritical("Assertion failure in %s:%d: %s", file, line, qPrintable(reason));
    throw VTException(VTException::InternalInconsistency, reason);
}

} // namespace VTAssertDetail
