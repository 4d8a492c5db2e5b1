/*
 * Computes an edit script with dtl one UTF-16 unit at a time, then merges neighbouring units of
 * the same operation into runs.
 */
#include "VTTextDiff.h"

#include <dtl/dtl.hpp>

#include <string>

QList<VTTextDiff::Run> VTTextDiff::diff(const QString& before, const QString& after)
{
    const std::u16string first(reinterpret_cast<const char16_t*>(before.utf16()), size_t(before.size()));
    const std::u16string second(reinterpret_cast<const char16_t*>(after.utf16()), size_t(after.size()));
    dtl::Diff<char16_t, std::u16string> script(first, second);
    // The script is empty until compose() has run.
    script.compose();

    QList<Run> runs;
    for (const auto& [unit, info] : script.getSes().getSequence()) {
        const Operation operation = info.type == dtl::SES_DELETE ? Operation::Delete
                                    : info.type == dtl::SES_ADD  ? Operation::Insert
                                                                 : Operation::Equal;
        // A run starts only when the operation changes: "cat" to "cart" gives Equal "ca", Insert
        // "r", Equal "t". Two empty texts give no runs.
        if (runs.isEmpty() || runs.constLast().operation != operation)
            runs.append({operation, QString()});
        runs.last().text.append(QChar(unit));
    }
    return runs;
}
