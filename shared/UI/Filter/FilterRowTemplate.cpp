/*
 * Describes what a filter row offers, as a condition or as a combination depending on the
 * constructor used, and supplies the fixed English menu titles. The titles are pure functions of
 * the enumerators and share no state with the templates.
 */
#include "FilterRowTemplate.h"

FilterRowTemplate::FilterRowTemplate(QStringList leftKeyPaths, ValueType rightType, QList<Operator> operators,
                                     int options)
    : m_leftKeyPaths(std::move(leftKeyPaths))
    , m_rightType(rightType)
    , m_operators(std::move(operators))
    , m_options(options)
{
}

// Key paths and operators stay empty and the value type Undefined, so code that reads those must
// check isCompound first.
FilterRowTemplate::FilterRowTemplate(QList<CompoundType> compoundTypes)
    : m_compound(true), m_compoundTypes(std::move(compoundTypes))
{
}

FilterRowTemplate::~FilterRowTemplate() = default;

QList<FilterRowTemplate::MenuItem> FilterRowTemplate::columnMenuItems() const
{
    QList<MenuItem> items;
    for (const QString& keyPath : m_leftKeyPaths)
        items.append({keyPath, false});
    return items;
}

// These titles are also the keys by which FilterRowsEditor finds its formats, so a changed word
// here no longer matches a dictionary written for the old one.
QString FilterRowTemplate::operatorTitle(Operator op)
{
    switch (op) {
    case Operator::LessThan:
        return QStringLiteral("is less than");
    case Operator::LessThanOrEqualTo:
        return QStringLiteral("is less than or equal to");
    case Operator::GreaterThan:
        return QStringLiteral("is greater than");
    case Operator::GreaterThanOrEqualTo:
        return QStringLiteral("is greater than or equal to");
    case Operator::EqualTo:
        return QStringLiteral("is");
    case Operator::NotEqualTo:
        return QStringLiteral("is not");
    case Operator::Matches:
        return QStringLiteral("matches");
    case Operator::Like:
        return QStringLiteral("is like");
    case Operator::BeginsWith:
        return QStringLiteral("begins with");
    case Operator::EndsWith:
        return QStringLiteral("ends with");
    case Operator::In:
        return QStringLiteral("in");
    case Operator::Contains:
        return QStringLiteral("contains");
    }
    // Reached only by a value outside the enumeration; without a default case, compilers can warn
    // about an enumerator that was left out.
    return {};
}

QString FilterRowTemplate::compoundTitle(CompoundType type)
{
    switch (type) {
    case CompoundType::Not:
        return QStringLiteral("None");
    case CompoundType::And:
        return QStringLiteral("All");
    case CompoundType::Or:
        return QStringLiteral("Any");
    }
    return {};
}
