#pragma once
// The rules by which the user-side grid model predicts what a grid shows and what a typed
// text writes. They come from what a user sees and from SQLite, not from the program: where
// the model had to assume, the rule is named here, so that a difference can be judged
// against the rule as much as against the program.
//
// Shown texts
//   RuleShownNull      NULL shows "NULL".
//   RuleShownInteger   an INTEGER shows its decimal digits.
//   RuleShownReal      a REAL shows its shortest round-trip text ("2.5", "3", "1e+20") or
//                      SQLite's own text of it ("3.0", "1.0e+20").
//   RuleShownText      a TEXT shows as stored; a line break (LF, or CR LF) may show as " ¶ ".
//   RuleShownNotUtf8   a TEXT that is not UTF-8 shows its bytes decoded as UTF-8 with
//                      replacement characters, or as Latin-1; never as "NULL".
//   RuleShownBlob      a BLOB's text is not judged (a description, a hex dump or a UUID).
//   RuleShownDate      in the Data tab, with "Show timestamps as dates" on, a column declared
//                      DATETIME or TIMESTAMP (the whole declared type, in any case; for a
//                      view's column the type SQLite reports for it) shows an INTEGER or REAL
//                      n as the local time, in the document's zone, of 2001-01-01 00:00:00 UTC
//                      plus n seconds, "yyyy/MM/dd HH:mm:ss" (a REAL's seconds truncated or
//                      rounded); other values, and numbers outside the years 1 to 9999, show as
//                      the rules above. DATE columns are never converted.
//   RuleQueryTabRaw    the Query tab shows every stored value by the rules above, never as a
//                      date.
// Typed texts
//   RuleTypedText      a typed text is written as text and SQLite's column affinity (or a
//                      STRICT table's rule) applies to it.
//   RuleTypedNull      exactly "NULL" typed in the cell editor or the value popover writes
//                      NULL where the column allows NULL, else the four letters.
//   RuleTypedDate      Data tab, cell editor and value popover, DATETIME or TIMESTAMP column:
//                      an integer text is written as that integer; "yyyy/MM/dd HH:mm:ss" or
//                      "yyyy-MM-dd HH:mm:ss" is written as the integer seconds from 2001-01-01
//                      00:00:00 UTC to that local time (either instant where the local time
//                      occurs twice), whatever the preference, so that it shows back as typed;
//                      any other text is written as text, or refused with nothing changed.
//   RuleTypedDateLoose the edit-row sheet, "+" and the Query tab may do as RuleTypedDate or
//                      write a typed date as the text typed.
//   RuleUnchanged      typing exactly the text a cell shows may write nothing (Done) or write
//                      the typed text by the rules above.
#include "GridUserSchema.h"

#include <QStringList>
#include <QTimeZone>

#include <optional>

namespace GridUserModel {

class Rules
{
public:
    // Seconds from 1970-01-01 to 2001-01-01, both UTC.
    static constexpr qint64 secondsBefore2001 = 978307200;

    // The texts a grid may show for one value; `any` where the text is not judged.
    struct Shown
    {
        bool any = false;
        QStringList texts;

        bool accepts(const QString& text) const { return any || texts.contains(text); }
        QString first() const { return texts.value(0); }
        QString describe() const;
    };

    // What a typed text may write: one of `values`, or a refusal where `mayRefuse`.
    struct Written
    {
        QList<StoredValue> values;
        bool mayRefuse = false;
    };

    enum class DateTyping
    {
        None,   // no date rule: RuleTypedText
        Strict, // RuleTypedDate
        Loose,  // RuleTypedDateLoose
    };

    // A column declared DATETIME or TIMESTAMP.
    static bool isDateColumn(const ColumnInfo& column);
    // RuleShown*: `asDate` where RuleShownDate applies to the cell.
    static Shown shown(const StoredValue& value, bool asDate, const QTimeZone& zone);
    // The shown date of n seconds after 2001 in `zone`; empty outside the years 1 to 9999.
    static QString dateText(qint64 secondsSince2001, const QTimeZone& zone);
    // The instants (seconds since 2001) whose local time in `zone` is the typed date; empty
    // for a text in neither typed date form and for a local time that does not occur.
    static QList<qint64> typedDateSeconds(const QString& typed, const QTimeZone& zone);
    // RuleTyped*: the values a typed text may write into `column`.
    static Written written(const QString& typed, const ColumnInfo& column, DateTyping dates, bool nullWord,
                           const QTimeZone& zone);
    // The order of two stored values in a sorted grid: NULL first, numbers by value, texts
    // by their UTF-16 code units; nothing for pairs whose order the model does not judge.
    static std::optional<int> compareStored(const StoredValue& a, const StoredValue& b);
};

} // namespace GridUserModel
