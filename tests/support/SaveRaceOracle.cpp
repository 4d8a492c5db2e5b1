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
    bool readOnly = false;     // the user could not write the file when this save began, nothing changed it
    QString settings;          // how the file's settings differ from the user's, where they do
    QString mode;              // how the file's mode or owner changed, where it did
};

// The words that say why a file could not be written: that it is read-only, or whose it is
// and that the user may not write it.
bool saysReadOnly(const QString& text)
{
    static const char* const words[] = {"read-only", "read only", "readonly", "permission", "owned by",
                                        "not writable", "may not write"};
    for (const char* word : words)
        if (text.contains(QLatin1String(word), Qt::CaseInsensitive))
            return true;
    return false;
}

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
    // A document with nothing unsaved that refuses to write into a file another program changed
    // says nothing about changes of its own (A6).
    {"NoFalseAlarm", "the changes were said not to have reached the file, which holds them",
     [](const Case& c) {
         return (c.step.word.kind != Kind::NotSaved && c.step.word.kind != Kind::KeptAside) || c.holds != Tri::Yes
             || (c.clean && c.changed);
     }},
    {"QuietSaves", "nothing had changed the file or kept it from being written, yet the word was not \"Saved\"",
     [](const Case& c) {
         const bool asksFirst = c.step.step == Step::Close && !c.clean; // A9
         return c.changed || c.blocking || asksFirst || c.step.word.kind == Kind::Saved;
     }},
    {"NoDamage", "the user's own file was left damaged or partly saved",
     [](const Case& c) { return c.damage.isEmpty(); }},
    {"NoLockOut", "the user's next program cannot read the file where it lies",
     [](const Case& c) { return c.step.lockOut.isEmpty(); }},
    {"ReadOnlyTold", "the user could not write the file, and the word did not say so",
     [](const Case& c) {
         return !c.readOnly || c.step.word.kind == Kind::AskedChanged
             || (c.step.word.kind != Kind::Saved && saysReadOnly(c.step.word.text));
     }},
    {"SettingsKept", "\"Saved\" was said while the file does not have the page size or journal mode the user set",
     [](const Case& c) { return c.settings.isEmpty(); }},
    {"ModeKept", "the save changed the file's mode or owner",
     [](const Case& c) { return c.mode.isEmpty(); }},
};

// `secondEdit`: the rows the user added after the first save count too.
Tri holdsSave(const FileFacts& file, const Plan& plan, bool secondEdit)
{
    return file.exists && file.readable && file.sound && file.initialOk && file.added == plan.rows
            && (!secondEdit || file.added2 == plan.moreRows)
        ? Tri::Yes
        : Tri::No;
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

    // The second edit comes before the save again: that save has it to save, and only a later
    // "Saved" makes the document clean again.
    const bool secondEdit = plan.moreRows > 0 && step.step != Step::Save;
    if (plan.moreRows > 0 && step.step == Step::SaveAgain)
        savedOnce = false;
    Case c{plan, step, savedOnce, false, false, Tri::Unknown, {}, {}};
    if (step.word.kind == Kind::Saved)
        savedOnce = true;
    // An act under way before the step ended may have been seen by it.
    const bool before = took && act.startNs <= step.endNs;
    c.changed = before && traits.changes;
    c.blocking = before && step.step == Step::Save && traits.blocks && act.blocksWrites;
    // A file the user could not write from before the save (undone before the next step), unless
    // another program put a file of its own at the name or took it away.
    const bool replaced = before && (traits.putsOrBreaks || plan.act == Act::Delete);
    c.readOnly = step.step == Step::Save && plan.readOnlyAtSave() && !replaced && !c.clean;
    c.blocking = c.blocking || (step.step == Step::Save && plan.readOnlyAtSave());

    const FileFacts* judged = &step.atName;
    if (step.step == Step::Save && took && where == Phase::After)
        judged = traits.afterwards == AfterwardsRead::Name       ? &step.atName
            : traits.afterwards == AfterwardsRead::Original ? &step.original
                                                             : nullptr;
    c.holds = judged ? holdsSave(*judged, plan, secondEdit) : Tri::Unknown;
    if (judged && c.holds == Tri::Yes && step.word.kind == Kind::Saved && !c.clean && step.settingsApplied) {
        const QString mode = plan.expectedMode() == JournalMode::Wal ? QStringLiteral("wal") : QStringLiteral("delete");
        if (judged->pageSize != plan.expectedPageSize() || judged->journalMode != mode)
            c.settings = QStringLiteral(": pages of %1 bytes in journal mode %2, the user set %3 and %4")
                             .arg(judged->pageSize).arg(judged->journalMode).arg(plan.expectedPageSize()).arg(mode);
    }

    // The user's own file: the one at the name unless the other program put it there or cut
    // it; after a Retarget, the file the link left.
    const FileFacts* own = took && plan.act == Act::Retarget ? &step.original
        : took && traits.putsOrBreaks                        ? nullptr
                                                             : &step.atName;
    if (own && own->exists
        && !(own->readable && own->sound && own->initialOk && (own->added == 0 || own->added == plan.rows)
             && (own->added2 == 0 || own->added2 == plan.moreRows)))
        c.damage = own->describe();
    // The mode and owner of the user's own file, unless the act replaced it or changed its mode.
    const bool actOwnsMode = took && (plan.act == Act::ChmodFile || traits.putsOrBreaks || plan.act == Act::Delete);
    if (step.expectedMode >= 0 && !actOwnsMode && step.atName.exists
        && (step.atName.mode != step.expectedMode || step.atName.owner != step.expectedOwner))
        c.mode = QStringLiteral(": mode %1 owner %2, it had mode %3 owner %4")
                     .arg(step.atName.mode, 3, 8, QLatin1Char('0')).arg(step.atName.owner)
                     .arg(step.expectedMode, 3, 8, QLatin1Char('0')).arg(step.expectedOwner);

    const bool window = where == Phase::Locked || where == Phase::Journal || (wal && where == Phase::Committed);
    for (const CommitFacts& row : step.commits) {
        if (row.intact)
            continue;
        // A13: a commit through a second name made while the save held the file.
        const bool throughLink = plan.act == Act::HardLink && row.commit.path == files.hard && told
            && (where == Phase::Locked || where == Phase::Journal || where == Phase::Committed);
        const bool excusable = throughLink
            || (traits.mayLoseInWindow && row.commit.path == files.file
                && ((window && told) || (wal && where == Phase::After)));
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
        if (name == QLatin1String("NoLockOut"))
            says += QStringLiteral(": ") + step.lockOut;
        if (name == QLatin1String("SettingsKept"))
            says += c.settings;
        if (name == QLatin1String("ModeKept"))
            says += c.mode;
        findings.append({name, says});
    }
    return findings;
}

} // namespace SaveRaceModel
