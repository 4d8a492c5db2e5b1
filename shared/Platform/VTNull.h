#pragma once

#include <QVariant>

// A database NULL travels as an invalid QVariant; values read back from SQL may also carry it
// as a variant of std::nullptr_t. Either is NULL; an empty string never is.
namespace VTNull {

inline bool isNull(const QVariant& value)
{
    return !value.isValid() || value.isNull();
}

} // namespace VTNull
