#include "SaveRacePlan.h"

#include <algorithm>
#include <cmath>
#include <random>

#include <QStringList>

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
    // A second name is a change of what the file is (another program writes through it).
    {Act::HardLink,        "HardLink",        true,  false, false, false, false, A::Name},
};

// Draws from the raw output of the engine only, so that a seed means the same round wherever
// the standard library's distributions differ.
class PlanDice
{
public:
    PlanDice(quint64 seed, int round)
    {
        std::seed_seq sequence{quint32(seed), quint32(seed >> 32), quint32(round)};
        engine.seed(sequence);
    }
    quint64 below(quint64 n) { return n == 0 ? 0 : engine() % n; }
    double unit() { return double(engine() >> 11) * 0x1.0p-53; }
    bool chance(double p) { return unit() < p; }
    int between(int low, int high) { return low + int(below(quint64(high - low + 1))); }
    int logBetween(int low, int high)
    {
        const double a = std::log(double(low)), b = std::log(double(high));
        return std::clamp(int(std::lround(std::exp(a + (b - a) * unit()))), low, high);
    }

private:
    std::mt19937_64 engine;
};

} // namespace

const ActTraits& traitsOf(Act act)
{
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

const QList<Act>& firstActs()
{
    static const QList<Act> acts = [] {
        QList<Act> first = allActs();
        first.removeAll(Act::HardLink);
        return first;
    }();
    return acts;
}

const char* fileModeName(FileMode mode)
{
    static const char* const names[] = {"writable", "read-only before opening", "read-only while open",
                                        "another user's"};
    return names[int(mode)];
}

const char* roadName(Road road)
{
    static const char* const names[] = {"page writer", "backup", "copy renamed over", "WAL in place"};
    return names[int(road)];
}

const char* momentName(Moment moment)
{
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
    const QList<Act>& acts = !limits.acts.isEmpty() ? limits.acts : limits.wider ? allActs() : firstActs();
    Plan plan;
    plan.seed = seed;
    plan.round = round;
    // Every value is drawn in this order whatever the act, so that a round reads the same
    // when the acts drawn from are narrowed.
    plan.act = acts[int(dice.below(quint64(acts.size())))];
    plan.mode = dice.chance(0.5) ? JournalMode::Wal : JournalMode::Rollback;
    plan.pages = dice.logBetween(std::max(limits.minPages, 4), std::max(limits.maxPages, limits.minPages));
    plan.viaLink = dice.chance(0.3) || traitsOf(plan.act).needsLink;
    plan.initialRows = dice.between(0, 20);
    plan.rows = dice.between(1, std::max(1, limits.maxRows));
    plan.firstId = 1000 + dice.between(0, 999);
    plan.moment = Moment(dice.below(6));
    const bool inCallback = dice.chance(0.45);
    // Started with a delay spreads the acts over the whole save (its length guessed from the
    // file's size); later moments get short delays that land inside the step that follows.
    const int spread = 1500 + plan.pages * 20;
    const int delay = plan.moment == Moment::Started ? dice.between(1, spread) : dice.logBetween(5, 3000);
    plan.delayUs = inCallback ? 0 : delay;
    plan.commitAfter = dice.chance(0.5)
        && (traitsOf(plan.act).mayLoseInWindow || plan.act == Act::Retarget || plan.act == Act::HardLink);
    plan.commitBytes = dice.logBetween(8, 40000);
    plan.truncatePages = dice.chance(0.3) ? 0 : dice.between(0, plan.pages - 1);
    plan.holdMs = dice.between(20, 600);
    plan.saveAgain = dice.chance(limits.saveAgainShare);
    if (!limits.wider)
        return plan;

    // The wider dimensions, drawn after the others so that these read as they did.
    const double modeDraw = dice.unit();
    plan.fileMode = modeDraw < 0.55 ? FileMode::Writable
        : modeDraw < 0.70           ? FileMode::ReadOnly
        : modeDraw < 0.85           ? FileMode::ReadOnlyWhileOpen
                                    : FileMode::OtherOwner;
    plan.longName = dice.chance(0.25);
    static const int pageSizes[] = {1024, 2048, 8192, 16384, 65536};
    const bool settings = dice.chance(0.4);
    const bool pageSize = dice.chance(0.5);
    const int size = pageSizes[dice.below(5)];
    plan.pageSize = settings && pageSize ? size : 0;
    plan.switchMode = settings && !pageSize ? true : settings && dice.chance(0.5);
    const int more = dice.between(1, 12);
    plan.moreRows = settings || dice.chance(0.35) ? more : 0;
    // A file the user cannot write is saved again once it can be; a second edit is saved too.
    plan.saveAgain = plan.saveAgain || plan.readOnlyAtSave() || plan.moreRows > 0;
    return plan;
}

QString Plan::userStatements() const
{
    QStringList statements;
    const bool wal = mode == JournalMode::Wal;
    if (pageSize) {
        // SQLite changes the page size of a WAL file only out of WAL mode.
        if (wal)
            statements << QStringLiteral("PRAGMA journal_mode=DELETE;");
        statements << QStringLiteral("PRAGMA page_size=%1;").arg(pageSize) << QStringLiteral("VACUUM;");
        if (expectedMode() == JournalMode::Wal)
            statements << QStringLiteral("PRAGMA journal_mode=WAL;");
    } else if (switchMode) {
        statements << (wal ? QStringLiteral("PRAGMA journal_mode=DELETE;") : QStringLiteral("PRAGMA journal_mode=WAL;"));
    }
    return statements.join(QLatin1Char('\n'));
}

Road Plan::road() const
{
    const bool walAtSave = expectedMode() == JournalMode::Wal;
    if (longName && !walAtSave)
        return Road::CopyRenamedOver;
    if (pageSize || switchMode)
        return Road::Backup;
    return walAtSave ? Road::WalInPlace : Road::PageWriter;
}

QString Plan::fileName() const
{
    // 250 characters: "-wal" and "-shm" still fit in a name of at most 255, "-journal" does not.
    return longName ? QString(247, QLatin1Char('u')) + QStringLiteral(".db") : QStringLiteral("a.db");
}

QString Plan::describe() const
{
    QString text = QStringLiteral("seed %1 round %2: %3, %4 pages%5, %6 rows before, the document adds %7 from id %8; ")
                       .arg(seed).arg(round).arg(QLatin1String(modeName(mode))).arg(pages)
                       .arg(viaLink ? QStringLiteral(", opened through link.db") : QString())
                       .arg(initialRows).arg(rows).arg(firstId);
    text += QStringLiteral("act %1").arg(QLatin1String(traitsOf(act).name));
    if (act == Act::Commit || commitAfter)
        text += QStringLiteral(" (rows of %1 bytes)").arg(commitBytes);
    if (act == Act::Truncate)
        text += QStringLiteral(" to %1 pages").arg(truncatePages);
    if (act == Act::HoldRead)
        text += QStringLiteral(" for %1 ms").arg(holdMs);
    if (commitAfter)
        text += act == Act::HardLink ? QStringLiteral(", then commits through hard.db at once")
                                     : QStringLiteral(", then commits to the file it put there");
    text += delayUs == 0 ? QStringLiteral(" in the callback at %1").arg(QLatin1String(momentName(moment)))
                         : QStringLiteral(" %1 us after %2").arg(delayUs).arg(QLatin1String(momentName(moment)));
    if (fileMode != FileMode::Writable || longName || !userStatements().isEmpty() || moreRows)
        text += QStringLiteral("; the file %1%2, the user's statements [%3], road %4")
                    .arg(QLatin1String(fileModeName(fileMode)))
                    .arg(longName ? QStringLiteral(", its name 250 characters long") : QString())
                    .arg(QString(userStatements()).replace(QLatin1Char('\n'), QLatin1Char(' ')))
                    .arg(QLatin1String(roadName(road())));
    if (moreRows)
        text += QStringLiteral("; after the save the user adds %1 rows from id %2").arg(moreRows).arg(firstId + rows);
    text += saveAgain ? QStringLiteral("; saves again, then closes") : QStringLiteral("; then closes");
    return text;
}

QString Plan::tag(const char* what) const
{
    return QStringLiteral("s%1-r%2-%3").arg(seed).arg(round).arg(QLatin1String(what));
}

} // namespace SaveRaceModel
