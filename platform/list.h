#pragma once
// Internal to the platform layer: the doubly linked lists of records with
// prev and next links (windows, pseudo-terminals).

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
