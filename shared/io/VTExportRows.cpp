#include "VTExportRows.h"

#include "CSVWriter.h"

VTExportRows::VTExportRows(qint64 count, Next next)
    : m_count(count)
    , m_next(std::move(next))
{
}

VTExportRows VTExportRows::fromList(QList<QVariantList> rows)
{
    auto list = std::make_shared<const QList<QVariantList>>(std::move(rows));
    auto position = std::make_shared<qsizetype>(0);
    return VTExportRows(list->size(), [list, position](QVariantList& row, VTError*) {
        if (*position >= list->size())
            return false;
        row = list->at((*position)++);
        return true;
    });
}

QString VTExportRows::defaultText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return NullText;
    return CSVWriter::valueDescription(value);
}
