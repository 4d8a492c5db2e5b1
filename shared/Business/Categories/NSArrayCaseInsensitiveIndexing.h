#pragma once

#include <QStringList>

namespace CaseInsensitiveIndexing {

// Index of the first element equal to `string` ignoring case; VTNotFound when none is.
[[nodiscard]] qsizetype indexOfCaseInsensitiveString(const QStringList& list, const QString& string);

} // namespace CaseInsensitiveIndexing
