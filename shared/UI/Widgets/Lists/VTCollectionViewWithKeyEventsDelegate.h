#pragma once

class VTCollectionViewWithKeyEvents;

// Hears Return and Delete on the selected item of a VTCollectionViewWithKeyEvents, and
// every change of its selection.
class VTCollectionViewWithKeyEventsDelegate
{
public:
    virtual ~VTCollectionViewWithKeyEventsDelegate() = default;

    virtual void collectionViewReturnKey(VTCollectionViewWithKeyEvents* collectionView) = 0;
    virtual void collectionViewDeleteKey(VTCollectionViewWithKeyEvents* collectionView) = 0;
    // After the selection was set, also when it stayed as it was, and after the user
    // changed it.
    virtual void VTCollectionViewSelectionDidChange(VTCollectionViewWithKeyEvents* collectionView) = 0;
};
