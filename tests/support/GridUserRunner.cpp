/*
 * Plays seeded sequences of grid acts through a driver on one file and has an oracle judge them
 * against a second copy. run() generates a sequence per seed and hands it to attempt(), which
 * starts from fresh files each time, so that any subset of the steps can be played by itself. When
 * a sequence differs, run() shrinks it by repeated attempts and report() turns the last differing
 * trial into text. replay() plays chosen steps of one seed again without shrinking. The driver is
 * shared by all attempts, so each one that opens a document also closes it.
 */
#include "GridUserRunner.h"

#include "GridUserOracle.h"

#include <QDir>
#include <QTemporaryDir>

namespace GridUserModel {

Runner::Runner(GridUserDriver& driver, RunnerOptions options)
    : m_driver(driver)
    , m_options(std::move(options))
{
}

// Plays the steps of `sequence` named by the indexes in `kept`, in that order, and stops at the
// first difference. The indexes must lie within sequence.steps.
Runner::Trial Runner::attempt(const Sequence& sequence, const QList<int>& kept)
{
    Trial trial;
    QTemporaryDir folder;
    const QString documentFile = folder.filePath(QStringLiteral("document.sqlite"));
    const QString secondFile = folder.filePath(QStringLiteral("plain-sql.sqlite"));
    {
        // The scope ends this connection before the file is copied and handed to the driver.
        Database start(documentFile, false);
        QString error;
        if (!start.execute(sequence.scenario.sql(), &error)) {
            trial.difference = QStringLiteral("the starting file could not be made: %1").arg(error);
            // failedStep stays -1 here, since no step is to blame.
            return trial;
        }
    }
    Database::copy(documentFile, secondFile);
    Oracle oracle(secondFile, documentFile, sequence.scenario, Oracle::Options{m_options.foreignKeys, m_options.staleRowsAllowed, m_options.keyRefusalNamesColumn});
    m_driver.setShowTimestampsAsDates(sequence.scenario.datesShown);
    m_driver.open(documentFile, sequence.scenario.zone);
    m_driver.setShowTimestampsAsDates(sequence.scenario.datesShown);
    QByteArray zone = sequence.scenario.zone;
    for (int i = 0; i < kept.size() && trial.difference.isEmpty(); ++i) {
        const auto act = oracle.resolve(sequence.steps.at(kept[i]));
        // A step that resolves to no act is passed over without a transcript line or a count, so
        // stepsRun can be smaller than kept.size().
        if (!act)
            continue;
        // The oracle is told of the act before the driver performs it; judge() below then compares
        // the result.
        oracle.expect(*act);
        Outcome outcome;
        QString difference;
        switch (act->kind) {
        case StepKind::ShowObject: m_driver.showTable(act->object); break;
        case StepKind::RunQuery: m_driver.runQuery(act->sql); break;
        case StepKind::EditCell: outcome = m_driver.editCell(act->row, act->column, act->typed, act->way); break;
        case StepKind::DeleteRow: outcome = m_driver.deleteRow(act->row); break;
        case StepKind::AddRow: outcome = m_driver.addRow(act->typedRow); break;
        case StepKind::SortBy: m_driver.sortBy(act->column); break;
        case StepKind::SwitchDates: m_driver.setShowTimestampsAsDates(act->datesShown); break;
        case StepKind::Save: m_driver.save(); break;
        case StepKind::OutsideChange:
            m_driver.outsideChange(act->sql);
            if (!act->rerunQuery.isEmpty())
                m_driver.runQuery(act->rerunQuery);
            break;
        case StepKind::Reopen:
            m_driver.close();
            // The file is checked between close and open, while the driver has no document open. A
            // difference found here stands, and judge() is not called for this step.
            difference = oracle.checkSavedFile();
            zone = act->zone;
            m_driver.open(documentFile, zone);
            m_driver.setShowTimestampsAsDates(act->datesShown);
            // A query to run again takes precedence over an object to show again.
            if (!act->rerunQuery.isEmpty())
                m_driver.runQuery(act->rerunQuery);
            else if (!act->reshowObject.isEmpty())
                m_driver.showTable(act->reshowObject);
            break;
        }
        const bool answers = act->kind == StepKind::EditCell || act->kind == StepKind::DeleteRow || act->kind == StepKind::AddRow;
        // Both texts go into one arg() call, so a %1 or %2 inside a description is not taken for a
        // placeholder.
        trial.transcript << QStringLiteral("%1%2").arg(act->description,
                                                        answers ? QStringLiteral(" \u2192 ") + outcomeText(outcome) : QString());
        ++trial.stepsRun;
        if (difference.isEmpty())
            difference = oracle.judge(*act, outcome, m_driver);
        if (!difference.isEmpty()) {
            trial.difference = difference;
            // An index into `kept`, not into the transcript, which lacks the passed-over steps.
            trial.failedStep = i;
        }
    }
    m_driver.close();
    // Closing is judged as one more step, but only if the steps themselves held. Its index is one
    // past the last kept step, so shrinking cuts nothing off for it.
    if (trial.difference.isEmpty()) {
        const QString saved = oracle.checkSavedFile();
        if (!saved.isEmpty()) {
            trial.transcript << QStringLiteral("close the window");
            trial.difference = saved;
            trial.failedStep = int(kept.size());
        }
    }
    return trial;
}

RunReport Runner::report(const Sequence& sequence, const QList<int>& kept, const Trial& trial) const
{
    RunReport report;
    report.differs = !trial.difference.isEmpty();
    report.seed = sequence.seed;
    report.keptSteps = kept;
    if (!report.differs)
        return report;
    QStringList places;
    for (const int step : kept)
        places << QString::number(step);
    QStringList lines;
    // arg() fills every occurrence of a placeholder, so seed 7 with steps 0 and 4 of 12 reads
    // "seed 7, steps 0, 4 of 12 (Runner::replay(7, {0, 4}))", ready to paste into a call.
    lines << QStringLiteral("A grid differs from plain SQL on a second file.")
          << QStringLiteral("seed %1, steps %2 of %3 (Runner::replay(%1, {%2}))")
                 .arg(sequence.seed)
                 .arg(places.join(QStringLiteral(", ")))
                 .arg(sequence.steps.size())
          << QStringLiteral("focus %1").arg(m_options.focus == Focus::Replace ? QStringLiteral("replace")
                                             : m_options.focus == Focus::All ? QStringLiteral("all")
                                                                              : QStringLiteral("catalogue"))
          << QStringLiteral("zone %1; \"Show timestamps as dates\" %2 at the start")
                 .arg(QString::fromLatin1(sequence.scenario.zone), sequence.scenario.datesShown ? "on" : "off")
          << QStringLiteral("starting file:");
    for (const QString& statement : sequence.scenario.statements)
        lines << QStringLiteral("  %1;").arg(statement);
    lines << QStringLiteral("steps:");
    for (int i = 0; i < trial.transcript.size(); ++i)
        lines << QStringLiteral("  %1. %2").arg(i + 1).arg(trial.transcript[i]);
    // Counts the transcript's lines, so a difference found on closing is placed after "close the
    // window".
    lines << QStringLiteral("difference after step %1:").arg(trial.transcript.size()) << trial.difference;
    report.text = lines.join(QLatin1Char('\n'));
    return report;
}

RunReport Runner::replay(quint64 seed, const QList<int>& kept)
{
    // maxSteps and focus feed the generator along with the seed; use the options of the reported
    // run, or the step indexes may name other steps.
    const Sequence sequence = Generator::sequence(seed, m_options.maxSteps, m_options.focus);
    QList<int> steps = kept;
    if (steps.isEmpty())
        for (int i = 0; i < sequence.steps.size(); ++i)
            steps << i;
    const Trial trial = attempt(sequence, steps);
    RunReport result = report(sequence, steps, trial);
    result.sequences = 1;
    result.steps = trial.stepsRun;
    return result;
}

RunReport Runner::run(quint64 firstSeed, int count)
{
    RunReport total;
    for (int n = 0; n < count; ++n) {
        const quint64 seed = firstSeed + quint64(n);
        const Sequence sequence = Generator::sequence(seed, m_options.maxSteps, m_options.focus);
        QList<int> kept;
        for (int i = 0; i < sequence.steps.size(); ++i)
            kept << i;
        Trial trial = attempt(sequence, kept);
        // Totals count the full sequences only; attempts made while shrinking are left out.
        total.steps += trial.stepsRun;
        ++total.sequences;
        if (trial.difference.isEmpty()) {
            if (m_options.progress)
                m_options.progress(seed, trial.stepsRun);
            continue;
        }
        // Shrink: drop the steps after the difference, then ever smaller chunks of the rest
        // while the sequence still differs.
        int budget = m_options.shrinkRuns;
        // Steps after the failing one cannot matter. An index of -1 or one past the end leaves the
        // list whole.
        const auto cut = [](const QList<int>& steps, const Trial& t) {
            return t.failedStep >= 0 && t.failedStep < steps.size() ? steps.mid(0, t.failedStep + 1) : steps;
        };
        kept = cut(kept, trial);
        // Chunks halve down to single steps: 6 kept steps are tried in chunks of 3, then 1, after
        // which 0 ends the loop. A single remaining step is not shrunk.
        for (int chunk = int(kept.size()) / 2; chunk >= 1 && budget > 0; chunk = chunk > 1 ? chunk / 2 : 0) {
            bool removed = true;
            while (removed && budget > 0) {
                removed = false;
                // After a successful removal the scan starts over at the same chunk size, since a
                // step needed before may now be droppable.
                for (int start = 0; start < kept.size() && budget > 0; start += chunk) {
                    QList<int> fewer = kept;
                    // The last chunk may be shorter than the others.
                    fewer.remove(start, std::min<int>(chunk, int(fewer.size()) - start));
                    if (fewer.isEmpty())
                        continue;
                    --budget;
                    const Trial shorter = attempt(sequence, fewer);
                    // Any difference counts, not just the first one found, so the reported
                    // difference can be another than the one that started the shrinking.
                    if (!shorter.difference.isEmpty()) {
                        // kept and trial change together, so the transcript in the report belongs
                        // to the steps it lists.
                        kept = cut(fewer, shorter);
                        trial = shorter;
                        removed = true;
                        break;
                    }
                }
            }
        }
        // The kept steps once more, for the transcript (a driver of a real window may differ
        // once in a while for reasons of its own: the last difference seen stands then).
        if (const Trial last = attempt(sequence, kept); !last.difference.isEmpty())
            trial = last;
        RunReport result = report(sequence, kept, trial);
        // The sequence that differed is included in this count.
        result.sequences = total.sequences;
        result.steps = total.steps;
        return result;
    }
    return total;
}

} // namespace GridUserModel
