/*
 * Turns a seed and a round number into one round of the race, and a finished plan into the
 * statements, description and row tags the runner needs. Plan::draw builds a PlanDice from the two
 * numbers and takes its values from it one after another, so a plan hangs on the order of the
 * draws as much as on the seed and the limits: a draw added in the middle shifts those after it.
 * The table of acts is what draw and describe consult to learn how an act bears on the file and
 * what it is called.
 */
#include "SaveRacePlan.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace SaveRaceModel {

namespace {

using A = AfterwardsRead;

// act, name, changes, blocks, putsOrBreaks, mayLoseInWindow, needsLink, afterwards
const ActTraits actTable[] = {
    {Act::None,            "None",            false, false, false, false, false, A::Name},
    {Act::Commit,          "Commit",          true,  false, false, false, false, A::Name},
    {Act::RenameOver,      "RenameOver",      true,  false, true,  true,  false, A::Nothing},
    {Act::Delete,          "Delete",          true,  false, false, false, false, A::Nothing},
    {Act::Recreate,        "Recreate",        true,  false, true,  true,  false, A::Nothing},
    {Act::Retarget,        "Retarget",        true,  false, true,  false, true,  A::Original},
    {Act::Truncate,        "Truncate",        true,  false, true,  false, false, A::Nothing},
    {Act::ChmodFile,       "ChmodFile",       false, true,  false, false, false, A::Name},
    {Act::ChmodFolder,     "ChmodFolder",     false, true,  false, false, false, A::Name},
    {Act::ImmutableFile,   "ImmutableFile",   false, true,  false, false, false, A::Name},
    {Act::ImmutableFolder, "ImmutableFolder", false, true,  false, false, false, A::Name},
    {Act::HoldRead,        "HoldRead",        false, false, false, false, false, A::Name},
};

// Draws from the raw output of the engine only, so that a seed means the same round wherever
// the standard library's distributions differ.
class PlanDice
{
public:
    PlanDice(quint64 seed, int round)
    {
        // Both halves of the 64-bit seed go in, so that its upper 32 bits count too.
        std::seed_seq sequence{quint32(seed), quint32(seed >> 32), quint32(round)};
        engine.seed(sequence);
    }
    // For n = 0 it answers 0 without drawing, so the engine does not move on.
    quint64 below(quint64 n) { return n == 0 ? 0 : engine() % n; }
    // Keeps the top 53 bits of a draw and scales them by 2^-53: the result can be 0 but never 1,
    // so chance(0) never holds and chance(1) always does.
    double unit() { return double(engine() >> 11) * 0x1.0p-53; }
    bool chance(double p) { return unit() < p; }
    // Both ends can come up: between(0, 20) takes a remainder by 21. `high` must not be below
    // `low`, since a negative count would turn huge as an unsigned number.
    int between(int low, int high) { return low + int(below(quint64(high - low + 1))); }
    int logBetween(int low, int high)
    {
        // Even steps in the logarithm make small values as likely as large ones: for 8 to 40000, a
        // draw of 0.5 gives the square root of 320000, about 566, not 20004. `low` must be above
        // 0.
        const double a = std::log(double(low)), b = std::log(double(high));
        return std::clamp(int(std::lround(std::exp(a + (b - a) * unit()))), low, high);
    }

private:
    std::mt19937_64 engine;
};

} // namespace

const ActTraits& traitsOf(Act act)
{
    // The act's value is the row's index, unchecked, so the rows of actTable must stand in the
    // order of the enum.
    return actTable[int(act)];
}

const QList<Act>& allActs()
{
    static const QList<Act> acts = [] {
        QList<Act> all;
        for (const ActTraits& row : actTable)
            all.append(row.act);
        return all;
    }();
    return acts;
}

const char* momentName(Moment moment)
{
    // Indexed by the moment's value: the names must keep the enum's order.
    static const char* const names[] = {"Started", "Locked", "JournalWritten", "PagesWritten",
                                        "JournalRemoved", "Finished"};
    return names[int(moment)];
}

const char* modeName(JournalMode mode)
{
    return mode == JournalMode::Wal ? "WAL" : "rollback";
}

Plan Plan::draw(quint64 seed, int round, const PlanLimits& limits)
{
    PlanDice dice(seed, round);
    const QList<Act>& acts = limits.acts.isEmpty() ? allActs() : limits.acts;
    Plan plan;
    plan.seed = seed;
    plan.round = round;
    // Every value is drawn in this order whatever the act, so that a round reads the same
    // when the acts drawn from are narrowed.
    plan.act = acts[int(dice.below(quint64(acts.size())))];
    plan.mode = dice.chance(0.5) ? JournalMode::Wal : JournalMode::Rollback;
    plan.pages = dice.logBetween(std::max(limits.minPages, 4), std::max(limits.maxPages, limits.minPages));
    // The dice come first in the condition: were needsLink tested first, Retarget would skip a
    // draw and shift every value after it.
    plan.viaLink = dice.chance(0.3) || traitsOf(plan.act).needsLink;
    plan.initialRows = dice.between(0, 20);
    plan.rows = dice.between(1, std::max(1, limits.maxRows));
    // Ids from 1000 to 1999 stay clear of the rows already there, which are 20 at most and
    // numbered from 1.
    plan.firstId = 1000 + dice.between(0, 999);
    plan.moment = Moment(dice.below(6));
    const bool inCallback = dice.chance(0.45);
    // Started with a delay spreads the acts over the whole save (its length guessed from the
    // file's size); later moments get short delays that land inside the step that follows.
    const int spread = 1500 + plan.pages * 20;
    // Either branch takes exactly one draw. With 1000 pages the spread is 21500, so an act planned
    // from Started falls 1 to 21500 us after it.
    const int delay = plan.moment == Moment::Started ? dice.between(1, spread) : dice.logBetween(5, 3000);
    // The delay is drawn even when it is dropped here, to keep the draws in step. A kept delay is
    // at least 1, so 0 can only mean the callback.
    plan.delayUs = inCallback ? 0 : delay;
    // Here too the dice are rolled before the act is looked at, and the result counts only for
    // acts that put another file at the name.
    plan.commitAfter = dice.chance(0.5)
        && (traitsOf(plan.act).mayLoseInWindow || plan.act == Act::Retarget);
    plan.commitBytes = dice.logBetween(8, 40000);
    // At most pages - 1, so a Truncate always takes at least one page off.
    plan.truncatePages = dice.chance(0.3) ? 0 : dice.between(0, plan.pages - 1);
    plan.holdMs = dice.between(20, 600);
    plan.saveAgain = dice.chance(limits.saveAgainShare);
    // Drawn last, so that every value before it reads as it did before it was drawn.
    if (limits.userChanges && dice.chance(0.25))
        plan.userChange = dice.chance(0.5) ? UserChange::PageSize : UserChange::JournalMode;
    return plan;
}

QStringList Plan::userStatements() const
{
    switch (userChange) {
    case UserChange::None:
        break;
    case UserChange::PageSize:
        // The order matters: on an existing database the new page size takes hold only when VACUUM
        // rebuilds the file.
        return {QStringLiteral("PRAGMA page_size = 8192"), QStringLiteral("VACUUM")};
    case UserChange::JournalMode:
        return {mode == JournalMode::Wal ? QStringLiteral("PRAGMA journal_mode = DELETE")
                                         : QStringLiteral("PRAGMA journal_mode = WAL")};
    }
    return {};
}

QString Plan::describe() const
{
    QString text = QStringLiteral("seed %1 round %2: %3, %4 pages%5, %6 rows before, the document adds %7 from id %8; ")
                       .arg(seed).arg(round).arg(QLatin1String(modeName(mode))).arg(pages)
                       .arg(viaLink ? QStringLiteral(", opened through link.db") : QString())
                       .arg(initialRows).arg(rows).arg(firstId);
    if (userChange != UserChange::None)
        text += QStringLiteral("the user runs %1; ").arg(userStatements().join(QStringLiteral("; ")));
    text += QStringLiteral("act %1").arg(QLatin1String(traitsOf(act).name));
    if (act == Act::Commit || commitAfter)
        text += QStringLiteral(" (rows of %1 bytes)").arg(commitBytes);
    if (act == Act::Truncate)
        text += QStringLiteral(" to %1 pages").arg(truncatePages);
    if (act == Act::HoldRead)
        text += QStringLiteral(" for %1 ms").arg(holdMs);
    if (commitAfter)
        text += QStringLiteral(", then commits to the file it put there");
    // This is the moment as planned; a save that skips it meets the act later, and the runner's
    // report says where.
    text += delayUs == 0 ? QStringLiteral(" in the callback at %1").arg(QLatin1String(momentName(moment)))
                         : QStringLiteral(" %1 us after %2").arg(delayUs).arg(QLatin1String(momentName(moment)));
    text += saveAgain ? QStringLiteral("; saves again, then closes") : QStringLiteral("; then closes");
    return text;
}

QString Plan::tag(const char* what) const
{
    // Seed 7, round 3 and "x" give "s7-r3-x", so rows of different rounds cannot be mistaken for
    // each other.
    return QStringLiteral("s%1-r%2-%3").arg(seed).arg(round).arg(QLatin1String(what));
}

} // namespace SaveRaceModel
