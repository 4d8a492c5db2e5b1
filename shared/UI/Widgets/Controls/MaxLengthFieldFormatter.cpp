/*
 * Judges a field's text by its length alone and passes values through as plain strings.
 */
#include "MaxLengthFieldFormatter.h"

MaxLengthFieldFormatter::MaxLengthFieldFormatter(QObject* parent)
    : QValidator(parent)
{
}

QString MaxLengthFieldFormatter::stringForObjectValue(const QVariant& value) const
{
    return value.toString();
}

bool MaxLengthFieldFormatter::getObjectValue(QVariant* value, const QString& string, QString*) const
{
    if (value)
        *value = string;
    return true;
}

bool MaxLengthFieldFormatter::isPartialStringValid(const QString& partialString) const
{
    return partialString.size() <= m_maxLength;
}

QValidator::State MaxLengthFieldFormatter::validate(QString& input, int&) const
{
    // Intermediate is not used: text within the limit counts as finished, and Invalid makes a line
    // edit refuse the change.
    return isPartialStringValid(input) ? Acceptable : Invalid;
}
