#pragma once
#include "PlatformInterface.h"
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>

namespace Kiln
{
// Growable list of 8-byte elements (doubles for messages and ramp segments,
// 64-bit integers for start-up orders). Storage comes from the platform
// allocator and grows in steps of eight so pushes on the audio thread rarely
// reallocate. Accesses past the end never fail: they land in a spare element
// and report "list index out of range" once per process.
template <typename T>
class listbase
{
    static_assert (sizeof (T) == 8, "list elements are 8 bytes wide");

public:
    listbase() noexcept = default;

    listbase (std::initializer_list<T> values)
    {
        for (const T& v : values)
            push (v);
    }

    listbase (const listbase& other) { copyFrom (other.values, other.count); }

    listbase (listbase&& other) noexcept
        : count (other.count), values (other.values), capacity (other.capacity)
    {
        other.count = 0;
        other.values = nullptr;
        other.capacity = 0;
    }

    listbase& operator= (const listbase& other)
    {
        assign (other);
        return *this;
    }

    listbase& operator= (listbase&& other) noexcept
    {
        if (this != &other)
        {
            release();
            count = other.count;
            values = other.values;
            capacity = other.capacity;
            other.count = 0;
            other.values = nullptr;
            other.capacity = 0;
        }
        return *this;
    }

    ~listbase() { release(); }

    std::size_t size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }
    std::size_t getCapacity() const noexcept { return capacity; }
    T* data() noexcept { return values; }
    const T* data() const noexcept { return values; }

    // Appends x (0 when called without a value).
    void push (T x = T (0))
    {
        if (capacity < count + 1)
        {
            const std::size_t newCapacity = ((count + 1) & ~std::size_t (7)) + 8;
            auto* p = getPlatform();
            T* fresh = static_cast<T*> (p->malloc (newCapacity * sizeof (T)));
            if (values != nullptr)
            {
                if (count > 0)
                    p->memcpy (fresh, values, count * sizeof (T));
                p->free (values);
            }
            values = fresh;
            capacity = newCapacity;
        }
        values[count] = x;
        ++count;
    }

    // Makes room for n elements at least, keeping the contents: storage
    // taken here (when preparing) spares the audio thread a later growth.
    void reserve (std::size_t n)
    {
        if (capacity >= n)
            return;
        const std::size_t newCapacity = (n + 7) & ~std::size_t (7);
        auto* p = getPlatform();
        T* fresh = static_cast<T*> (p->malloc (newCapacity * sizeof (T)));
        if (values != nullptr)
        {
            if (count > 0)
                p->memcpy (fresh, values, count * sizeof (T));
            p->free (values);
        }
        values = fresh;
        capacity = newCapacity;
    }

    // Becomes a copy of other; old contents are not kept when storage grows.
    void assign (const listbase& other)
    {
        if (&other == this)
            return;
        auto* p = getPlatform();
        count = other.count;
        if (capacity < count)
        {
            const std::size_t newCapacity = (count & ~std::size_t (7)) + 8;
            if (values != nullptr)
                p->free (values);
            values = static_cast<T*> (p->malloc (newCapacity * sizeof (T)));
            capacity = newCapacity;
        }
        if (count > 0)
            p->memcpy (values, other.values, count * sizeof (T));
    }

    // Takes off the first min(3, size) elements and returns them as a new
    // list; the rest moves down to the front.
    listbase spliceFront()
    {
        const std::size_t n = count < 3 ? count : 3;
        listbase head;
        head.copyFrom (values, n);
        if (n > 0)
        {
            const std::size_t rest = count - n;
            if (rest > 0)
                getPlatform()->memmove (values, values + n, rest * sizeof (T));
            count = rest;
        }
        return head;
    }

    // Element access; past the end a read gives 0 and a write is absorbed.
    T& operator[] (std::size_t i) noexcept
    {
        if (i < count)
            return values[i];
        reportListIndexOutOfRange();
        spare = T (0);
        return spare;
    }

    T operator[] (std::size_t i) const noexcept
    {
        if (i < count)
            return values[i];
        reportListIndexOutOfRange();
        return T (0);
    }

private:
    void copyFrom (const T* src, std::size_t n)
    {
        count = n;
        if (n == 0)
            return;
        capacity = (n & ~std::size_t (7)) + 8;
        auto* p = getPlatform();
        values = static_cast<T*> (p->malloc (capacity * sizeof (T)));
        p->memcpy (values, src, n * sizeof (T));
    }

    void release() noexcept
    {
        if (values != nullptr)
            getPlatform()->free (values);
        values = nullptr;
        count = 0;
        capacity = 0;
    }

    std::size_t count = 0;
    T* values = nullptr;
    std::size_t capacity = 0;
    T spare = T (0);
};

using list = listbase<double>;
using indexlist = listbase<std::int64_t>;
}
