#pragma once

#include "VTHighlightable.h"

class QAbstractTextDocumentLayout;
class QTextDocument;

// Colours an editor on screen only: the formats go into the display-only formats of
// each block's QTextLayout (as QSyntaxHighlighter does), never into the document, so
// they are not part of the text read back, not an edit, and not in the undo stack.
// Changes show at once; beginEditing and endEditing do nothing. The layout is not
// owned: the editor's document owns it, and a target lives for one colouring pass.
class VTHighlightableLayoutManager : public VTHighlightable
{
public:
    explicit VTHighlightableLayoutManager(QAbstractTextDocumentLayout* layoutManager)
        : m_internalLayoutManager(layoutManager)
    {
    }

    void beginEditing() override {}
    void endEditing() override {}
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

    QAbstractTextDocumentLayout* m_internalLayoutManager;
};
