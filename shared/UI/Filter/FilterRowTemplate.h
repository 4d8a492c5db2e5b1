#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What one kind of row of a FilterRowsEditor offers. A simple template offers one or more
// columns (left key paths), its operators and a value of one type; a compound template
// offers the ways the rows below it combine (All, Any). The editor merges the column
// menus of all simple templates into one menu, so a row can move from one template to
// another by picking a column of the other.
class FilterRowTemplate
{
public:
    enum class Operator {
        LessThan,
        LessThanOrEqualTo,
        GreaterThan,
        GreaterThanOrEqualTo,
        EqualTo,
        NotEqualTo,
        Matches,
        Like,
        BeginsWith,
        EndsWith,
        In,
        Contains,
    };
    enum class ValueType { Undefined, String, Date, Boolean, Integer64, Double };
    enum class CompoundType { Not, And, Or };
    enum Option { NoOptions = 0, CaseInsensitive = 1, DiacriticInsensitive = 2 };

    // One entry of the column menu: a column, or a separator line.
    struct MenuItem
    {
        QString keyPath;
        bool separator = false;
    };

    static constexpr int DefaultValueWidth = 150;

    FilterRowTemplate(QStringList leftKeyPaths, ValueType rightType, QList<Operator> operators,
                      int options = NoOptions);
    explicit FilterRowTemplate(QList<CompoundType> compoundTypes);
    virtual ~FilterRowTemplate();
    FilterRowTemplate(const FilterRowTemplate&) = default;
    FilterRowTemplate& operator=(const FilterRowTemplate&) = default;

    [[nodiscard]] bool isCompound() const { return m_compound; }
    [[nodiscard]] const QStringList& leftKeyPaths() const { return m_leftKeyPaths; }
    [[nodiscard]] ValueType rightType() const { return m_rightType; }
    [[nodiscard]] const QList<Operator>& operators() const { return m_operators; }
    [[nodiscard]] int options() const { return m_options; }
    [[nodiscard]] const QList<CompoundType>& compoundTypes() const { return m_compoundTypes; }
    // The views of a row: column, operator and value for a simple row; the combination
    // menu and its label for a compound row.
    [[nodiscard]] int viewCount() const { return m_compound ? 2 : 3; }
    // How wide the value view of a row of this template is.
    [[nodiscard]] int valueWidth() const { return m_valueWidth; }
    void setValueWidth(int width) { m_valueWidth = width; }

    // The column menu of this template: one item per key path, in order.
    [[nodiscard]] virtual QList<MenuItem> columnMenuItems() const;

    // The English titles of the menus ("contains", "is less than", "All", "Any").
    [[nodiscard]] static QString operatorTitle(Operator op);
    [[nodiscard]] static QString compoundTitle(CompoundType type);

private:
    bool m_compound = false;
    QStringList m_leftKeyPaths;
    ValueType m_rightType = ValueType::Undefined;
    QList<Operator> m_operators;
    int m_options = NoOptions;
    QList<CompoundType> m_compoundTypes;
    int m_valueWidth = DefaultValueWidth;
};
