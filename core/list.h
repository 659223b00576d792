#pragma once
// Intrusive doubly linked lists of records with prev and next links, kept
// through a head and a tail pointer.

template <typename T>
void ListAppend(T*& head, T*& tail, T* item)
{
    item->prev = tail;
    item->next = nullptr;
    if (tail)
        tail->next = item;
    else
        head = item;
    tail = item;
}

// Unlinks item and clears its links.
template <typename T>
void ListUnlink(T*& head, T*& tail, T* item)
{
    if (item->prev)
        item->prev->next = item->next;
    else
        head = item->next;
    if (item->next)
        item->next->prev = item->prev;
    else
        tail = item->prev;
    item->prev = item->next = nullptr;
}
