#include "GridUserGenerator.h"

#include <random>

namespace GridUserModel {

Sequence Generator::sequence(quint64 seed, int maxSteps)
{
    // How often a user does each thing, out of 100.
    static const QList<QPair<StepKind, int>> weights{
        {StepKind::ShowObject, 9}, {StepKind::RunQuery, 6}, {StepKind::EditCell, 38}, {StepKind::DeleteRow, 8},
        {StepKind::AddRow, 7},     {StepKind::SortBy, 8},   {StepKind::SwitchDates, 7}, {StepKind::Save, 3},
        {StepKind::OutsideChange, 8}, {StepKind::Reopen, 3}, {StepKind::EditCell, 3},
    };
    Sequence sequence;
    sequence.seed = seed;
    sequence.scenario = Scenario::generate(seed);
    std::mt19937 rng(quint32(seed ^ (seed >> 32)) + 7);
    const int minimum = std::min(12, maxSteps);
    const int count = minimum + int(rng() % quint32(maxSteps - minimum + 1));
    for (int i = 0; i < count; ++i) {
        Step step;
        for (quint32& draw : step.draws)
            draw = rng();
        if (i == 0) {
            step.kind = rng() % 10 < 7 ? StepKind::ShowObject : StepKind::RunQuery;
        } else {
            int pick = int(rng() % 100);
            for (const auto& [kind, weight] : weights) {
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
