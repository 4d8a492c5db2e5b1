/*
 * Builds a hash from key names to key codes at the first lookup and answers every later one from
 * it. The printable and named keys are listed outright, and the function keys are added by a loop.
 */
#include "KeyNameTable.h"

#include <QHash>

namespace {

QHash<QString, int> makeTable()
{
    // Codes need not be unique: "RETURN", "\\r" and "\\n" all give 36, the last two being a
    // backslash and a letter and not control characters. "ENTER" is a different key, 52. Letters
    // are listed in lower case and named keys in capitals, so "A" or "return" is not found.
    QHash<QString, int> table{
        {QStringLiteral("a"), 0},    {QStringLiteral("s"), 1},     {QStringLiteral("d"), 2},
        {QStringLiteral("f"), 3},    {QStringLiteral("h"), 4},     {QStringLiteral("g"), 5},
        {QStringLiteral("z"), 6},    {QStringLiteral("x"), 7},     {QStringLiteral("c"), 8},
        {QStringLiteral("v"), 9},    {QStringLiteral("b"), 11},    {QStringLiteral("q"), 12},
        {QStringLiteral("w"), 13},   {QStringLiteral("e"), 14},    {QStringLiteral("r"), 15},
        {QStringLiteral("y"), 16},   {QStringLiteral("t"), 17},    {QStringLiteral("1"), 18},
        {QStringLiteral("2"), 19},   {QStringLiteral("3"), 20},    {QStringLiteral("4"), 21},
        {QStringLiteral("6"), 22},   {QStringLiteral("5"), 23},    {QStringLiteral("="), 24},
        {QStringLiteral("9"), 25},   {QStringLiteral("7"), 26},    {QStringLiteral("-"), 27},
        {QStringLiteral("8"), 28},   {QStringLiteral("0"), 29},    {QStringLiteral("]"), 30},
        {QStringLiteral("o"), 31},   {QStringLiteral("u"), 32},    {QStringLiteral("["), 33},
        {QStringLiteral("i"), 34},   {QStringLiteral("p"), 35},    {QStringLiteral("l"), 37},
        {QStringLiteral("j"), 38},   {QStringLiteral("'"), 39},    {QStringLiteral("k"), 40},
        {QStringLiteral(";"), 41},   {QStringLiteral("\\"), 42},   {QStringLiteral(","), 43},
        {QStringLiteral("/"), 44},   {QStringLiteral("n"), 45},    {QStringLiteral("m"), 46},
        {QStringLiteral("."), 47},   {QStringLiteral("`"), 50},    {QStringLiteral("*"), 67},
        {QStringLiteral("+"), 69},
        {QStringLiteral("RETURN"), 36}, {QStringLiteral("\\r"), 36}, {QStringLiteral("\\n"), 36},
        {QStringLiteral("TAB"), 48},    {QStringLiteral("SPACE"), 49}, {QStringLiteral("DELETE"), 51},
        {QStringLiteral("ENTER"), 52},  {QStringLiteral("ESCAPE"), 53}, {QStringLiteral("CLEAR"), 71},
        {QStringLiteral("HELP"), 114},  {QStringLiteral("HOME"), 115},  {QStringLiteral("PGUP"), 116},
        {QStringLiteral("END"), 119},   {QStringLiteral("PGDN"), 121},  {QStringLiteral("LEFT"), 123},
        {QStringLiteral("RIGHT"), 124}, {QStringLiteral("DOWN"), 125},  {QStringLiteral("UP"), 126},
    };
    // Ordered by key number, since the codes follow no sequence: index 0 is F1 with 122, index 4
    // is F5 with 96 and index 14 is F15 with 113. The loop's bound must match the number of
    // entries.
    const int functionKeys[] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111, 105, 107, 113};
    for (int index = 0; index < 15; ++index)
        table.insert(QStringLiteral("F%1").arg(index + 1), functionKeys[index]);
    return table;
}

} // namespace

std::optional<int> KeyNameTable::keyCodeForName(const QString& name)
{
    static const QHash<QString, int> table = makeTable();
    const auto found = table.constFind(name);
    // Absence needs a value of its own, because 0 is a real code, that of "a".
    if (found == table.constEnd())
        return std::nullopt;
    return *found;
}
