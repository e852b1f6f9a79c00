#ifndef AUTODELETEDEQUE_H
#define AUTODELETEDEQUE_H

#include <cstddef>
#include <deque>

#include <QtGlobal>

// A double-ended queue of pointers that, when its flag says so, owns them:
// clear and destruction delete the elements front to back.
template <typename T>
class AutoDeleteDeque
{
  public:
    using List = std::deque<T>;
    using iterator = typename List::iterator;
    using const_iterator = typename List::const_iterator;
    using reverse_iterator = typename List::reverse_iterator;

    explicit AutoDeleteDeque(bool auto_delete = true)
        : m_autodelete(auto_delete) {}
    ~AutoDeleteDeque() { clear(); }

    AutoDeleteDeque(const AutoDeleteDeque &) = delete;
    AutoDeleteDeque &operator=(const AutoDeleteDeque &) = delete;

    T operator[](uint index)
    {
        return index < m_list.size() ? m_list[index] : nullptr;
    }
    const T operator[](uint index) const
    {
        return index < m_list.size() ? m_list[index] : nullptr;
    }

    iterator begin(void) { return m_list.begin(); }
    iterator end(void) { return m_list.end(); }
    const_iterator begin(void) const { return m_list.begin(); }
    const_iterator end(void) const { return m_list.end(); }
    reverse_iterator rbegin(void) { return m_list.rbegin(); }
    reverse_iterator rend(void) { return m_list.rend(); }

    T take(uint i)
    {
        T item = m_list[i];
        m_list.erase(m_list.begin() + i);
        return item;
    }
    iterator erase(iterator it)
    {
        if (m_autodelete)
            delete *it;
        return m_list.erase(it);
    }
    void clear(void)
    {
        if (m_autodelete)
        {
            for (T item : m_list)
                delete item;
        }
        m_list.clear();
    }
    void push_front(T info) { m_list.push_front(info); }
    void push_back(T info) { m_list.push_back(info); }
    T front(void) { return m_list.front(); }
    T back(void) { return m_list.back(); }

    void setAutoDelete(bool auto_delete) { m_autodelete = auto_delete; }
    bool getAutoDelete(void) const { return m_autodelete; }
    size_t size(void) const { return m_list.size(); }
    size_t count(void) const { return m_list.size(); }
    bool empty(void) const { return m_list.empty(); }
    bool isEmpty(void) const { return m_list.empty(); }

  private:
    List m_list;
    bool m_autodelete;
};

#endif // AUTODELETEDEQUE_H
