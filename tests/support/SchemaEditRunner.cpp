/*
 * Runs seeded cases through the judge until one fails, then makes that case smaller and describes
 * it in a report. run() draws each case and passes it to check(), and shrink() calls check() again
 * for each removal it tries. The verdict in the report comes from one last check() of the smaller
 * case, so the two belong together. Without a failure the report is just the tally. seeds() stands
 * apart and takes the range of seeds from the environment.
 */
#include "SchemaEditRunner.h"

#include "SchemaEditReference.h"
#include "SchemaEditSqlText.h"
#include "SchemaEditTableText.h"

#include <QDebug>

namespace SchemaEditOracle {

using Text = SchemaEditSqlText;

// The environment is read once, here, so setting the variable later has no effect. Being set is
// enough, even to an empty value.
SchemaEditRunner::SchemaEditRunner(SchemaEditDriver& driver, bool sessionTriggers)
    : m_driver(driver)
    , m_sessionTriggers(sessionTriggers)
    , m_verbose(qEnvironmentVariableIsSet("SCHEMA_EDIT_VERBOSE"))
{
}

// A seed names a case only together with these two switches; to repeat a case, both must be as
// they were.
SchemaCase SchemaEditRunner::draw(quint64 seed) const
{
    return m_twins ? SchemaEditCaseGenerator::makeTwins(seed, m_sessionTriggers)
                   : SchemaEditCaseGenerator::make(seed, m_sessionTriggers);
}

Verdict SchemaEditRunner::check(const SchemaCase& schemaCase)
{
    // The path is the same for each check of this runner, so its checks have to run one after
    // another.
    return SchemaEditJudge::judge(m_driver, schemaCase, m_folder.path() + "/case");
}

SchemaEditRunner::Summary SchemaEditRunner::run(quint64 firstSeed, int count)
{
    Summary summary;
    for (int i = 0; i < count; ++i) {
        // Case i depends on its own seed alone: with a first seed of 100, the third case is seed
        // 102 and can be run again by itself with a count of 1.
        const SchemaCase schemaCase = draw(firstSeed + quint64(i));
        const Verdict verdict = check(schemaCase);
        ++summary.cases;
        ++summary.tally[SchemaEditJudge::name(verdict.outcome)];
        if (m_verbose)
            qInfo().noquote() << QStringLiteral("seed %1: %2: %3%4")
                                     .arg(schemaCase.seed)
                                     .arg(SchemaEditJudge::name(verdict.outcome), describe(schemaCase.edit),
                                          verdict.reference.applied ? QString() : " (SQLite: " + verdict.reference.refusal + u')');
        // The first failure ends the run, and the failing case is already counted: a failure at i
        // = 4 leaves `cases` at 5.
        if (SchemaEditJudge::isFailure(verdict.outcome)) {
            summary.failed = true;
            summary.failing = shrink(schemaCase, verdict.outcome);
            // shrink() returns only the case, and the verdict at hand describes the larger one, so
            // the smaller case is judged again.
            summary.verdict = check(summary.failing);
            summary.report = report(summary.failing, summary.verdict);
            break;
        }
    }
    if (!summary.failed)
        summary.report = tallyText(summary);
    return summary;
}

SchemaCase SchemaEditRunner::shrink(const SchemaCase& schemaCase, Outcome outcome)
{
    SchemaCase best = schemaCase;
    best.statements = check(schemaCase).statements; // only what SQLite took
    // Each removal tried costs a full check, so this bounds the time. Both lists draw on the same
    // 600, over all rounds; the check just above is not counted.
    int budget = 600;
    // Removes each entry of `list` that the failure does not need, from the last on.
    auto entries = [](SchemaCase& c, bool session) -> QStringList& { return session ? c.edit.sessionStatements : c.statements; };
    auto trim = [&](bool session) {
        bool progress = false;
        // Later statements tend to depend on earlier ones, so an index goes before its table is
        // tried. Going down also keeps the indexes still to come valid after a removal.
        for (int i = int(entries(best, session).size()) - 1; i >= 0 && budget > 0; --i) {
            SchemaCase candidate = best;
            entries(candidate, session).removeAt(i);
            --budget;
            // Only the kind of outcome has to stay the same; the rule and the differences may
            // change along the way.
            if (check(candidate).outcome == outcome) {
                best = candidate;
                progress = true;
            }
        }
        return progress;
    };
    // Another round can pay off, since a statement needed only by a session trigger can go once
    // that trigger has gone. The loop ends when neither list got shorter or the budget is used up.
    while (budget > 0) {
        // Both results are stored first: with the calls inside the condition, progress in the
        // first list would skip the second.
        const bool statements = trim(false);
        const bool session = trim(true);
        if (!statements && !session)
            break;
    }
    return best;
}

QString SchemaEditRunner::describe(const Edit& edit)
{
    const QString table = "table " + Text::quoted(edit.table);
    const QString column = "column " + Text::quoted(edit.column) + " of " + table;
    // There is no default case, so a compiler that warns about unhandled enum values can point
    // here when a kind is added.
    switch (edit.kind) {
    case Edit::Kind::RenameTable:
        return "rename " + table + " to " + Text::quoted(edit.newName);
    case Edit::Kind::RenameColumn:
        return "rename " + column + " to " + Text::quoted(edit.newName);
    case Edit::Kind::AddColumn:
        return "add to " + table + " the column " + SchemaEditTableText::columnDefinition(edit);
    case Edit::Kind::DropColumn:
        return "drop " + column;
    case Edit::Kind::Retype:
        return "give " + column + " the type '" + edit.type + u'\'';
    case Edit::Kind::SetDefault:
        // An empty default text stands for taking the default away, not for a default of ''.
        return edit.defaultText.isEmpty() ? "remove the default of " + column
                                          : "give " + column + " the default " + edit.defaultText;
    case Edit::Kind::SetNotNull:
        return (edit.flag ? "make NOT NULL " : "make nullable ") + column;
    case Edit::Kind::MoveColumn:
        return "move " + column + " to position " + QString::number(edit.position);
    }
    return {};
}

QString SchemaEditRunner::report(const SchemaCase& schemaCase, const Verdict& verdict)
{
    QStringList lines;
    lines << QStringLiteral("Seed %1: %2%3")
                 .arg(schemaCase.seed)
                 .arg(SchemaEditJudge::name(verdict.outcome), verdict.rule.isEmpty() ? QString() : " (" + verdict.rule + u')');
    // Lists the verdict's statements, not those of the case, which may hold some that SQLite did
    // not take.
    lines << QStringLiteral("Schema (%1 statements):").arg(verdict.statements.size());
    for (const QString& s : verdict.statements)
        lines << "  " + s;
    if (!schemaCase.edit.sessionStatements.isEmpty()) {
        lines << QStringLiteral("Run in the Query tab first:");
        for (const QString& s : schemaCase.edit.sessionStatements)
            lines << "  " + s;
    }
    lines << "Edit: " + describe(schemaCase.edit);
    lines << "Program: "
                 + (verdict.program.applied ? QStringLiteral("made it") : "refused: " + verdict.program.refusal)
                 + "; the sheet named: [" + verdict.program.sheetObjects.join(QLatin1String(", ")) + u']';
    // Makes the same choice as SchemaEditReference::sqlite(): an empty ALTER means the 12 steps
    // were the reference.
    const QString alter = SchemaEditReference::alterStatement(schemaCase.edit);
    lines << "SQLite (" + (alter.isEmpty() ? QStringLiteral("the 12 steps") : alter) + "): "
                 + (verdict.reference.applied ? QStringLiteral("made it") : "refused: " + verdict.reference.refusal);
    // The fallback matters only when the program made an edit that SQLite refused; in other cases
    // the line is left out.
    if (!verdict.reference.applied && verdict.program.applied)
        lines << "Fallback: " + (verdict.fallback.applied ? "made it, giving up [" + verdict.fallback.givenUp.join(QLatin1String(", ")) + u']'
                                                          : "none: " + verdict.fallback.refusal);
    if (!verdict.differences.isEmpty()) {
        lines << QStringLiteral("Differences:");
        for (const QString& d : verdict.differences)
            lines << "  - " + d;
    }
    return lines.join(u'\n');
}

QString SchemaEditRunner::tallyText(const Summary& summary)
{
    QStringList parts;
    // run() adds one to a single outcome per case, so these counts add up to the number of cases.
    for (auto it = summary.tally.begin(); it != summary.tally.end(); ++it)
        parts << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
    return QStringLiteral("%1 cases: ").arg(summary.cases) + parts.join(QLatin1String(", "));
}

QPair<quint64, int> SchemaEditRunner::seeds(quint64 defaultFirst, int defaultCount)
{
    bool ok = false;
    const quint64 first = qEnvironmentVariable("SCHEMA_EDIT_FIRST_SEED").toULongLong(&ok);
    const int count = qEnvironmentVariableIntValue("SCHEMA_EDIT_SEEDS");
    // The two variables treat zero differently: a first seed of 0 is accepted, because `ok` tells
    // it from missing or unreadable text, while a count of 0 or less gives the default. With
    // defaults 1 and 200 and both variables set to 0, the result is 0 and 200.
    return {ok ? first : defaultFirst, count > 0 ? count : defaultCount};
}

} // namespace SchemaEditOracle
