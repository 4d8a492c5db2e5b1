#pragma once

#include <functional>

class QKeyEvent;

// Return and Delete in the lists and grids whose delegates hear them.
namespace VTListKeyEvents {

// For Return (or Enter) and Delete (or Backspace), whatever modifiers are held: consumes
// the key and calls `onReturn` or `onDelete` when `canTell` (a row is selected and there
// is a delegate), else `beep`; answers true. Answers false for every other key, which the
// view then handles as usual.
bool dispatch(QKeyEvent* event, bool canTell, const std::function<void()>& onReturn,
              const std::function<void()>& onDelete, const std::function<void()>& beep);

} // namespace VTListKeyEvents
