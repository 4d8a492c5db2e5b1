/*
 * Turns a seed into a scenario and a list of steps. The steps come from one random engine read in
 * a fixed order, draws before kind, so equal arguments give equal steps.
 */
#include "GridUserGenerator.h"

#include <random>

namespace GridUserModel {

Sequence Generator::sequence(quint64 seed, int maxSteps, Focus focus)
{
    // How often a user does each thing, out of 100.
    static const QList<QPair<StepKind, int>> weights{
        {StepKind::ShowObject, 9}, {StepKind::RunQuery, 6}, {StepKind::EditCell, 38}, {StepKind::DeleteRow, 8},
        {StepKind::AddRow, 7},     {StepKind::SortBy, 8},   {StepKind::SwitchDates, 7}, {StepKind::Save, 3},
        {StepKind::OutsideChange, 8}, {StepKind::Reopen, 3}, {StepKind::EditCell, 3},
    };
    // Where rows go and come by SQLite's own conflict resolution, what changes rows counts most.
    static const QList<QPair<StepKind, int>> replaceWeights{
        {StepKind::ShowObject, 9}, {StepKind::RunQuery, 6}, {StepKind::EditCell, 40}, {StepKind::DeleteRow, 13},
        {StepKind::AddRow, 14},    {StepKind::SortBy, 5},   {StepKind::SwitchDates, 2}, {StepKind::Save, 3},
        {StepKind::OutsideChange, 5}, {StepKind::Reopen, 3},
    };
    Sequence sequence;
    sequence.seed = seed;
    sequence.scenario = Scenario::generate(seed, focus);
    // Folding the upper half into the lower lets seeds that differ just in their high bits start
    // the engine differently.
    std::mt19937 rng(quint32(seed ^ (seed >> 32)) + 7);
    // With 28 this gives 12 + (0 to 16). With 5 the minimum drops to 5, so the modulus stays 1 and
    // not negative.
    const int minimum = std::min(12, maxSteps);
    const int count = minimum + int(rng() % quint32(maxSteps - minimum + 1));
    for (int i = 0; i < count; ++i) {
        Step step;
        for (quint32& draw : step.draws)
            draw = rng();
        if (i == 0) {
            step.kind = rng() % 10 < 7 ? StepKind::ShowObject : StepKind::RunQuery;
        } else {
            // Each table adds up to 100, so a pick lands. With `weights`, 20 loses 9, then 6, and
            // the remaining 5 is below 38: EditCell.
            int pick = int(rng() % 100);
            for (const auto& [kind, weight] : focus == Focus::Replace ? replaceWeights : weights) {
                if (pick < weight) {
                    step.kind = kind;
                    break;
                }
                pick -= weight;
            }
        }
        sequence.steps << step;
    }
    return sequence;
}

} // namespace GridUserModel
