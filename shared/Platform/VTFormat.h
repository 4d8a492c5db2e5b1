#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <type_traits>

// Renders the printf family the system's messages are written in: %@ (any value as
// text), %d %i %ld %lld %lu %llu %u (integers), %f %0.2f %.3f (reals), %s, %x, %%.
// Width and precision are honoured; a missing argument renders as nothing.
class VTFormat
{
public:
    static QString format(const QString& pattern, const QVariantList& arguments);

    // The textual form of a value as %@ shows it: text as is, numbers plainly,
    // NULL as "<null>", lists as "(a, b)".
    static QString describe(const QVariant& value);
};

template<typename T>
QVariant vtFormatArgument(T&& value)
{
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, QVariant>)
        return value;
    else if constexpr (std::is_convertible_v<D, const char*>)
        return QString::fromUtf8(value);
    else if constexpr (std::is_same_v<D, long> || std::is_same_v<D, long long>)
        return QVariant(qint64(value));
    else if constexpr (std::is_same_v<D, unsigned long> || std::is_same_v<D, unsigned long long>)
        return QVariant(quint64(value));
    else
        return QVariant::fromValue(std::forward<T>(value));
}

// vtFormat("%@ took %0.2fms", name, 12.5)
template<typename... Args>
QString vtFormat(const QString& pattern, Args&&... args)
{
    return VTFormat::format(pattern, QVariantList{vtFormatArgument(std::forward<Args>(args))...});
}
