#pragma once

#include <QIcon>
#include <QRect>

class QPainter;

// How one row of a database tree is drawn behind its cells. The trees make one for a
// row and hand it their outline's dark flag. Dark rows draw the selection with an image
// of their own and get light disclosure triangles; light rows draw no selection at all.
// The platform's own selection drawing is never used for a row that has a row view.
class VTTableRowView
{
public:
    enum class SelectionHighlightStyle { None, Regular, SourceList };

    VTTableRowView();

    [[nodiscard]] bool isDark() const { return m_isDark; }
    void setIsDark(bool isDark) { m_isDark = isDark; }
    [[nodiscard]] bool isSelected() const { return m_isSelected; }
    void setSelected(bool selected) { m_isSelected = selected; }
    [[nodiscard]] bool isGroupRowStyle() const { return m_isGroupRowStyle; }
    void setGroupRowStyle(bool groupRow) { m_isGroupRowStyle = groupRow; }
    [[nodiscard]] SelectionHighlightStyle selectionHighlightStyle() const { return m_selectionHighlightStyle; }
    void setSelectionHighlightStyle(SelectionHighlightStyle style) { m_selectionHighlightStyle = style; }

    // The row behind its cells: a group row draws nothing; any other row draws its
    // selection when it is selected.
    void drawRect(QPainter* painter, const QRect& rect) const;
    // The selection image stretched over `rect`, only for a dark, non-group row whose
    // highlight style is not none.
    void drawSelectionInRect(QPainter* painter, const QRect& rect) const;

    // The disclosure triangle of a row whose children are shown (`expanded`) or hidden:
    // the dark images when dark, else a null icon (the platform draws its own).
    [[nodiscard]] QIcon disclosureImage(bool expanded) const;

    // The shared images, loaded once; each must exist.
    [[nodiscard]] static const QIcon& selectionImage();
    [[nodiscard]] static const QIcon& triangleRightImage();
    [[nodiscard]] static const QIcon& triangleDownImage();

private:
    struct Images;
    static const Images& images();

    bool m_isDark = false;
    bool m_isSelected = false;
    bool m_isGroupRowStyle = false;
    SelectionHighlightStyle m_selectionHighlightStyle = SelectionHighlightStyle::Regular;
};
