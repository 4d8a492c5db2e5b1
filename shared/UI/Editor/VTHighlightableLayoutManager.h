#pragma once

#include "VTHighlightable.h"

class QAbstractTextDocumentLayout;
class QTextDocument;

// Colours an editor on screen only: the formats go into the display-only formats of
// each block's QTextLayout (as QSyntaxHighlighter does), never into the document, so
// they are not part of the text read back, not an edit, and not in the undo stack.
// Changes are in the layout at once. Within beginEditing and endEditing the touched
// lines are laid out again once, at the end, rather than after every change; a change
// that leaves a line's formats as they were lays out nothing, so that colouring the
// same text again (as every draw does for long tokens) does not ask for another draw.
// The layout is not owned: the editor's document owns it, and a target lives for one
// colouring pass.
class VTHighlightableLayoutManager : public VTHighlightable
{
public:
    explicit VTHighlightableLayoutManager(QAbstractTextDocumentLayout* layoutManager)
        : m_internalLayoutManager(layoutManager)
    {
    }
    ~VTHighlightableLayoutManager() override { markDirty(); }

    void beginEditing() override { ++m_editingDepth; }
    void endEditing() override;
    // Characters of the document, without the end-of-document mark.
    [[nodiscard]] qsizetype length() const override;
    void addAttribute(int attribute, const QVariant& value, VTRange range) override;
    void removeAttribute(int attribute, VTRange range) override;
    // Block breaks read as "\n", as in the editor's plain text.
    [[nodiscard]] QString substringWithRange(VTRange range) const override;

    [[nodiscard]] QAbstractTextDocumentLayout* internalLayoutManager() const { return m_internalLayoutManager; }
    void setInternalLayoutManager(QAbstractTextDocumentLayout* layoutManager)
    {
        m_internalLayoutManager = layoutManager;
    }

private:
    [[nodiscard]] QTextDocument* document() const;
    template<typename Change>
    void changeBlocks(VTRange range, Change change);
    void markDirty();

    QAbstractTextDocumentLayout* m_internalLayoutManager;
    int m_editingDepth = 0;
    // The lines changed and not yet laid out again; start -1 for none.
    qsizetype m_dirtyStart = -1;
    qsizetype m_dirtyEnd = -1;
};
