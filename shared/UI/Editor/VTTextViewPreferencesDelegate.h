#pragma once

// Where an editor reads the switches users turn on and off. An editor without one
// behaves as if every switch were off. Read on the main thread, when needed, so that a
// changed switch counts from the next key stroke on.
class VTTextViewPreferencesDelegate
{
public:
    virtual ~VTTextViewPreferencesDelegate() = default;

    // The completion list opens by itself while the user types.
    [[nodiscard]] virtual bool isAutocompleteEnabled() const = 0;
    // A new line starts with the indentation of the line above.
    [[nodiscard]] virtual bool shouldAutoIndent() const = 0;
    // Typing an opening bracket or quote also inserts its partner.
    [[nodiscard]] virtual bool shouldInsertClosingBracketsAndQuotes() const = 0;
};
