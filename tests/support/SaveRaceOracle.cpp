#include "SaveRaceOracle.h"

namespace SaveRaceModel {

namespace {

enum class Tri
{
    No,
    Yes,
    Unknown,
};

// The facts of one step the rules are judged on.
struct Case
{
    const Plan& plan;
    const StepFacts& step;
    bool clean = false;        // nothing unsaved (A6)
    bool changed = false;
    bool blocking = false;
    Tri holds = Tri::Unknown;
    QString damage;            // the user's own file, where damaged
    QStringList unexcusedLost; // tags
};

using Kind = Word::Kind;

struct Rule
{
    const char* name;
    const char* says;
    bool (*keeps)(const Case&);
};

const Rule rules[] = {
    {"SavedHolds", "\"Saved\" was said while the file the name leads to does not hold the save",
     [](const Case& c) { return c.step.word.kind != Kind::Saved || c.clean || c.holds != Tri::No; }},
    {"CommitsKept", "rows the other program committed are lost, and nothing excuses it",
     [](const Case& c) { return c.unexcusedLost.isEmpty(); }},
    {"AskedOnlyWhenChanged", "\"changed by another program\" was said while nobody had changed the file",
     [](const Case& c) { return c.step.word.kind != Kind::AskedChanged || c.changed; }},
    {"KeptWhenNotSaved", "the word was not \"Saved\", and the document did not keep its changes",
     [](const Case& c) { return c.step.word.kind == Kind::Saved || c.clean || c.step.word.changesKept; }},
    {"NoFalseAlarm", "the changes were said not to have reached the file, which holds them",
     [](const Case& c) {
         return (c.step.word.kind != Kind::NotSaved && c.step.word.kind != Kind::KeptAside) || c.holds != Tri::Yes;
     }},
    {"QuietSaves", "nothing had changed the file or kept it from being written, yet the word was not \"Saved\"",
     [](const Case& c) {
         const bool asksFirst = c.step.step == Step::Close && !c.clean; // A9
         return c.changed || c.blocking || asksFirst || c.step.word.kind == Kind::Saved;
     }},
    {"NoDamage", "the user's own file was left damaged or partly saved",
     [](const Case& c) { return c.damage.isEmpty(); }},
};

Tri holdsSave(const FileFacts& file, const Plan& plan)
{
    return file.exists && file.readable && file.sound && file.initialOk && file.added == plan.rows ? Tri::Yes : Tri::No;
}

} // namespace

const char* phaseName(Phase phase)
{
    static const char* const names[] = {"before lock", "locked", "journal", "committed", "after", "not done"};
    return names[int(phase)];
}

const char* stepName(Step step)
{
    static const char* const names[] = {"save", "save again", "close"};
    return names[int(step)];
}

const char* wordName(Word::Kind kind)
{
    static const char* const names[] = {"Saved", "NotSaved", "AskedChanged", "KeptAside"};
    return names[int(kind)];
}

Oracle::Oracle(const Plan& plan, const OtherProgram::Files& files, const ActRecord& act, const MomentLog& moments,
               qint64 finishMarginNs)
    : plan(plan), files(files), act(act), moments(moments), marginNs(finishMarginNs), where(placeAct())
{
}

Phase Oracle::placeAct() const
{
    if (act.status != ActRecord::Status::Done)
        return Phase::NotDone;
    if (act.triggeredAt < 0)
        return Phase::After;
    if (act.inCallback) {
        static const Phase byMoment[] = {Phase::BeforeLock, Phase::Locked,    Phase::Journal,
                                         Phase::Journal,    Phase::Committed, Phase::After};
        return byMoment[act.triggeredAt];
    }
    // The first of these moments the save reached; the save's end where it reached none.
    const auto firstOf = [this](std::initializer_list<Moment> candidates) {
        for (Moment moment : candidates)
            if (moments.entryNs[int(moment)] != 0)
                return moments.entryNs[int(moment)];
        return moments.endNs;
    };
    using M = Moment;
    const qint64 done = act.endNs;
    if (done >= firstOf({M::Finished}) - marginNs)
        return Phase::After;
    if (done < firstOf({M::Locked, M::JournalWritten, M::PagesWritten, M::JournalRemoved, M::Finished}))
        return Phase::BeforeLock;
    if (done < firstOf({M::JournalWritten, M::PagesWritten, M::JournalRemoved, M::Finished}))
        return Phase::Locked;
    if (done < firstOf({M::JournalRemoved, M::Finished}))
        return Phase::Journal;
    return Phase::Committed;
}

QList<Finding> Oracle::judge(const StepFacts& step)
{
    const ActTraits& traits = traitsOf(plan.act);
    const bool took = act.status == ActRecord::Status::Done;
    const bool wal = plan.mode == JournalMode::Wal;
    if (step.word.kind != Kind::Saved && !step.word.text.trimmed().isEmpty())
        told = true;

    Case c{plan, step, savedOnce, false, false, Tri::Unknown, {}, {}};
    if (step.word.kind == Kind::Saved)
        savedOnce = true;
    // An act under way before the step ended may have been seen by it.
    const bool before = took && act.startNs <= step.endNs;
    c.changed = before && traits.changes;
    c.blocking = before && step.step == Step::Save && traits.blocks && act.blocksWrites;

    const FileFacts* judged = &step.atName;
    if (step.step == Step::Save && took && where == Phase::After)
        judged = traits.afterwards == AfterwardsRead::Name       ? &step.atName
            : traits.afterwards == AfterwardsRead::Original ? &step.original
                                                             : nullptr;
    c.holds = judged ? holdsSave(*judged, plan) : Tri::Unknown;

    // The user's own file: the one at the name unless the other program put it there or cut
    // it; after a Retarget, the file the link left.
    const FileFacts* own = took && plan.act == Act::Retarget ? &step.original
        : took && traits.putsOrBreaks                        ? nullptr
                                                             : &step.atName;
    if (own && own->exists
        && !(own->readable && own->sound && own->initialOk && (own->added == 0 || own->added == plan.rows)))
        c.damage = own->describe();

    const bool window = where == Phase::Locked || where == Phase::Journal || (wal && where == Phase::Committed);
    for (const CommitFacts& row : step.commits) {
        if (row.intact)
            continue;
        const bool excusable = traits.mayLoseInWindow && row.commit.path == files.file
            && ((window && told) || (wal && where == Phase::After));
        if (!excusable)
            c.unexcusedLost.append(row.commit.tag);
        else if (!excusedTags.contains(row.commit.tag)) {
            excusedTags.insert(row.commit.tag);
            ++excused;
        }
    }

    QList<Finding> findings;
    for (const Rule& rule : rules) {
        if (rule.keeps(c))
            continue;
        const QString name = QString::fromUtf8(rule.name);
        QString says = QString::fromUtf8(rule.says);
        if (name == QLatin1String("CommitsKept"))
            says += QStringLiteral(": ") + c.unexcusedLost.join(QStringLiteral(", "));
        if (name == QLatin1String("NoDamage"))
            says += QStringLiteral(": ") + c.damage;
        findings.append({name, says});
    }
    return findings;
}

} // namespace SaveRaceModel
