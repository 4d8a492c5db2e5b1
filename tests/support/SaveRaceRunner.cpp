/*
 * Plays rounds one after another against a SaveDriver until one fails or the count is reached. In
 * each round the plan shapes the files and the edit, the save's callback sets off the other
 * program's act, the other program then reads the files, and the oracle judges those facts against
 * the word the driver gave. A step has to be read before the act is undone, and the act finished
 * before anything is read. The report grows as the round goes on and is handed back only on
 * failure, while the tallies and excused texts add up over all rounds of the runner.
 */
#include "SaveRaceRunner.h"

#include "SaveRaceOracle.h"
#include "SaveRaceOtherProgram.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

namespace SaveRaceModel {

namespace {

QString wordText(const Word& word)
{
    // One arg call with all three values, rather than a chain, keeps a "%1" inside the word's text
    // from being taken for a place to fill.
    return QStringLiteral("%1 \"%2\" (changes kept: %3)")
        .arg(QLatin1String(wordName(word.kind)), word.text,
             word.changesKept ? QStringLiteral("yes") : QStringLiteral("no"));
}

qint64 microsFrom(qint64 originNs, qint64 atNs)
{
    return (atNs - originNs) / 1000;
}

qint64 numberFromEnvironment(const char* name, qint64 fallback)
{
    bool ok = false;
    // An unset variable, or one that is not wholly a decimal number such as "12x", leaves `ok`
    // false and the fallback in force.
    const qint64 value = qEnvironmentVariable(name).toLongLong(&ok);
    return ok ? value : fallback;
}

} // namespace

Runner::Runner(RunnerOptions runnerOptions) : options(std::move(runnerOptions))
{
    // The temporary folder belongs to the runner and goes away with it, so nothing in it outlasts
    // the runner.
    if (options.folder.isEmpty()) {
        ownFolder = std::make_unique<QTemporaryDir>();
        options.folder = ownFolder->path();
    }
}

// Defined here because the header only declares QTemporaryDir and OtherProgram, and destroying the
// unique_ptrs needs the whole types.
Runner::~Runner() = default;

Runner::Range Runner::rangeFromEnvironment(quint64 seed, int first, int count)
{
    // Each variable replaces its own value alone. The seed passes through a signed number and back
    // unchanged, but one given in the environment above 9223372036854775807 does not parse, and
    // the caller's seed stays.
    return {quint64(numberFromEnvironment("TABULO_SAVE_RACE_SEED", qint64(seed))),
            int(numberFromEnvironment("TABULO_SAVE_RACE_FIRST", first)),
            int(numberFromEnvironment("TABULO_SAVE_RACE_ROUNDS", count))};
}

RunResult Runner::run(SaveDriver& driver, quint64 seed, int firstRound, int count)
{
    RunResult result;
    for (int round = firstRound; round < firstRound + count && result.passed; ++round) {
        // One process serves round after round; it is replaced only once it has reported an error,
        // for instance when run is called again after the model failed.
        if (!other || !other->error().isEmpty())
            other = std::make_unique<OtherProgram>();
        const Plan plan = Plan::draw(seed, round, options.limits);
        ++result.rounds;
        QString broken;
        const QString failure = runRound(driver, plan, broken);
        if (failure.isEmpty())
            continue;
        result.passed = false;
        result.failure = failure;
        result.brokenRule = broken;
        if (options.print)
            std::fputs(qPrintable(failure + QLatin1Char('\n')), stderr);
    }
    // The table covers every run of this runner so far, not just this one.
    if (options.print)
        std::fputs(qPrintable(table()), stderr);
    return result;
}

QString Runner::runRound(SaveDriver& driver, const Plan& plan, QString& brokenRule)
{
    const QString dir = QStringLiteral("%1/round-%2-%3").arg(options.folder).arg(plan.seed).arg(plan.round);
    // A folder left by an earlier run of the same seed and round would bring old files into this
    // one.
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    const OtherProgram::Files files = other->prepare(plan, dir);
    QStringList report{QStringLiteral("Save race: round %1 of seed %2 failed (replay it alone: seed %2, first round %1, "
                                      "one round)")
                           .arg(plan.round).arg(plan.seed),
                       QStringLiteral("  plan: ") + plan.describe()};
    if (!other->error().isEmpty())
        return (report << QStringLiteral("  the model failed: ") + other->error()).join(QLatin1Char('\n'));

    driver.openAndEdit(files.name, plan.rows, plan.firstId);
    if (plan.userChange != UserChange::None)
        driver.runInDocument(plan.userStatements());

    MomentLog moments;
    bool triggered = false;
    const auto atMoment = [&](Moment moment) {
        const qint64 now = OtherProgram::nowNs();
        // Only the first entry into a moment is kept; 0 stands for a moment not reached.
        if (moments.entryNs[int(moment)] == 0)
            moments.entryNs[int(moment)] = now;
        // Sets the act off once, at the planned moment or the first one after it: planned for
        // JournalWritten (2), a save that goes straight to PagesWritten (3) meets it there, and 3
        // is what gets recorded.
        if (triggered || int(moment) < int(plan.moment))
            return;
        triggered = true;
        // With no delay, act() is given 0 and returns when the act is done, which holds the saving
        // thread in the callback. Otherwise the time counts from the entry into the callback: 200
        // us means now + 200000 ns.
        other->act(plan, files, plan.delayUs == 0 ? 0 : now + qint64(plan.delayUs) * 1000, int(moment));
    };
    moments.startNs = OtherProgram::nowNs();
    const Word saved = driver.save(atMoment);
    moments.endNs = OtherProgram::nowNs();
    // The save ended before the planned moment or any later one, so the act comes now and is
    // marked -1.
    if (!triggered)
        other->act(plan, files, 0, -1);
    // A delayed act may still be pending when the save returns; the files must not be read before
    // it is over.
    const ActRecord act = other->finishAct();
    Oracle oracle(plan, files, act, moments, options.finishMarginUs * 1000);

    QString reached;
    for (int m = 0; m < 6; ++m)
        if (moments.entryNs[m] != 0)
            reached += QStringLiteral("%1 +%2 us, ").arg(QLatin1String(momentName(Moment(m))))
                           .arg(microsFrom(moments.startNs, moments.entryNs[m]));
    report << QStringLiteral("  the save's moments: %1ended +%2 us")
                  .arg(reached).arg(microsFrom(moments.startNs, moments.endNs));
    // Tells where the act really fell, from its record, which may be a later moment than the
    // plan's.
    const QString setOff = act.triggeredAt < 0 ? QStringLiteral("after the save")
        : act.inCallback ? QStringLiteral("in the callback at %1").arg(QLatin1String(momentName(Moment(act.triggeredAt))))
                         : QStringLiteral("%1 us after %2").arg(plan.delayUs).arg(QLatin1String(momentName(Moment(act.triggeredAt))));
    report << QStringLiteral("  the act: %1, set off %2, from +%3 us to +%4 us: phase %5%6")
                  .arg(QLatin1String(statusName(act.status)), setOff)
                  .arg(microsFrom(moments.startNs, act.startNs)).arg(microsFrom(moments.startNs, act.endNs))
                  .arg(QLatin1String(phaseName(oracle.phase())))
                  .arg(act.detail.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(act.detail));

    QList<Finding> findings;
    // Reads the files as they stand after one step and replaces `findings` with the oracle's
    // verdict on it. Callers go on to judge a further step only while `findings` is empty, so the
    // report ends with the first step that broke a rule.
    const auto judgeStep = [&](Step step, const Word& word, qint64 endNs) {
        StepFacts facts;
        facts.step = step;
        facts.word = word;
        facts.endNs = endNs;
        facts.atName = other->inspect(files.name, plan, {});
        report << QStringLiteral("  %1: %2").arg(QLatin1String(stepName(step)), wordText(word))
               << QStringLiteral("    at the name: ") + facts.atName.describe();
        // Once the link points elsewhere, the name no longer leads to the user's file, so that
        // file is read by its own path as well.
        if (plan.act == Act::Retarget && act.status == ActRecord::Status::Done) {
            facts.original = other->inspect(files.file, plan, {});
            report << QStringLiteral("    the link's old target: ") + facts.original.describe();
        }
        // Grouping by path lets each file be inspected once for all of its rows, those from before
        // the save included.
        QMap<QString, QStringList> tagsByPath;
        for (const CommitRecord& row : files.standing + act.commits)
            tagsByPath[row.path].append(row.tag);
        for (auto it = tagsByPath.cbegin(); it != tagsByPath.cend(); ++it) {
            const FileFacts file = other->inspect(it.key(), plan, it.value());
            // A row counts as present only in a file that could be read and passed its integrity
            // check.
            for (const QString& tag : it.value())
                facts.commits.append({{tag, it.key()}, file.readable && file.sound && file.tags.contains(tag)});
            report << QStringLiteral("    the other program's rows %1 in %2").arg(it.value().join(QLatin1Char(',')), file.describe());
        }
        // Facts from a process that has failed prove nothing about the save, so they are not
        // judged; the error is reported at the end of the round.
        if (!other->error().isEmpty())
            return;
        findings = oracle.judge(facts);
        for (const Finding& finding : findings)
            report << QStringLiteral("  broke %1: %2").arg(finding.rule, finding.says);
    };

    judgeStep(Step::Save, saved, moments.endNs);
    // Only after the judging, which must see the file as the act left it, and before the next
    // save, which must be able to write.
    other->undo(files);
    QList<Word> words{saved};
    if (findings.isEmpty() && plan.saveAgain) {
        // An empty callback: the round's single act is already over.
        const Word again = driver.save([](Moment) {});
        words << again;
        judgeStep(Step::SaveAgain, again, OtherProgram::nowNs());
    }
    // Closes the document even after a broken rule, so that it is not still open when its folder
    // is removed; the word is then left unjudged.
    const Word closed = driver.close();
    words << closed;
    if (findings.isEmpty())
        judgeStep(Step::Close, closed, OtherProgram::nowNs());
    other->undo(files);
    QDir(dir).removeRecursively();

    Tally& tally = tallies[{int(plan.act), int(oracle.phase())}];
    ++tally.rounds;
    // Counts the first save's word only, by the value of its kind; table() prints the four counts
    // in that order under fixed headings.
    ++tally.words[int(saved.kind)];
    tally.excusedLosses += oracle.excusedLosses();
    // Keeps up to 12 different texts, taken from every step of a round with an excused loss, and
    // leaves out plain Saved words.
    if (oracle.excusedLosses() > 0)
        for (const Word& word : words)
            if (word.kind != Word::Kind::Saved && !excusedTexts.contains(word.text) && excusedTexts.size() < 12)
                excusedTexts << word.text;
    // Comes before the findings, so a failed model is never blamed on the save: brokenRule stays
    // empty and the round is not counted as failed.
    if (!other->error().isEmpty())
        return (report << QStringLiteral("  the model failed: ") + other->error()).join(QLatin1Char('\n'));
    if (findings.isEmpty())
        return {};
    ++tally.failed;
    brokenRule = findings.first().rule;
    return report.join(QLatin1Char('\n'));
}

QString Runner::table() const
{
    // A negative width aligns left, a positive one right. The rows below repeat these widths, so
    // the two must change together.
    QString text = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9\n")
                       .arg(QStringLiteral("act"), -16).arg(QStringLiteral("phase"), -12).arg(QStringLiteral("rounds"), 6)
                       .arg(QStringLiteral("Saved"), 6).arg(QStringLiteral("NotSaved"), 8).arg(QStringLiteral("Asked"), 6)
                       .arg(QStringLiteral("KeptAside"), 9).arg(QStringLiteral("excused"), 7).arg(QStringLiteral("failed"), 6);
    // The map is sorted by its key, so rows come in the order of the acts and, within an act, of
    // the phases; pairs that never came up have no row.
    for (auto it = tallies.cbegin(); it != tallies.cend(); ++it) {
        const Tally& t = it.value();
        text += QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9\n")
                    .arg(QLatin1String(traitsOf(Act(it.key().first)).name), -16)
                    .arg(QLatin1String(phaseName(Phase(it.key().second))), -12)
                    .arg(t.rounds, 6).arg(t.words[0], 6).arg(t.words[1], 8).arg(t.words[2], 6).arg(t.words[3], 9)
                    .arg(t.excusedLosses, 7).arg(t.failed, 6);
    }
    text += QStringLiteral("(the first save's word; \"excused\": rows of the other program lost where the user was told "
                           "or the log after the save took them)\n");
    for (const QString& said : excusedTexts)
        text += QStringLiteral("  told: \"%1\"\n").arg(said);
    return text;
}

} // namespace SaveRaceModel
