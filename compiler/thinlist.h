// ThinList: a growable array in one pointer, for the lists of the tree (most nodes have
// none, and a std::vector takes three pointers even when empty). The elements live in a
// heap block that starts with the size and the capacity; an empty list has no block.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

// Elements are copied by plain assignment into malloc'd memory and are never destroyed, which is
// only sound for trivially copyable types.
template <class T> class ThinList {
    static_assert(std::is_trivially_copyable_v<T>, "ThinList holds plain values: pointers and strings");

  public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;
    using size_type = size_t;

    ThinList() = default;
    ThinList(std::initializer_list<T> init) { assign(init.begin(), init.end()); }
    template <class It> ThinList(It first, It last) { assign(first, last); }
    ThinList(const ThinList& o) { assign(o.begin(), o.end()); }
    ThinList(const std::vector<T>& v) { assign(v.begin(), v.end()); }
    // The moved-from list is left empty, with no block.
    ThinList(ThinList&& o) noexcept : block_(std::exchange(o.block_, nullptr)) {}
    ThinList& operator=(const ThinList& o) {
        if (this != &o) assign(o.begin(), o.end());
        return *this;
    }
    // The old block is freed before the other's block is taken, and the other list is left empty.
    ThinList& operator=(ThinList&& o) noexcept {
        if (this != &o) {
            std::free(block_);
            block_ = std::exchange(o.block_, nullptr);
        }
        return *this;
    }
    ThinList& operator=(std::initializer_list<T> init) {
        assign(init.begin(), init.end());
        return *this;
    }
    ThinList& operator=(const std::vector<T>& v) {
        assign(v.begin(), v.end());
        return *this;
    }
    ~ThinList() { std::free(block_); }

    size_t size() const { return block_ ? block_->size : 0; }
    bool empty() const { return size() == 0; }
    size_t capacity() const { return block_ ? block_->cap : 0; }
    T* data() { return block_ ? block_->items() : nullptr; }
    const T* data() const { return block_ ? block_->items() : nullptr; }
    T* begin() { return data(); }
    T* end() { return data() + size(); }
    const T* begin() const { return data(); }
    const T* end() const { return data() + size(); }
    T& operator[](size_t i) { return data()[i]; }
    const T& operator[](size_t i) const { return data()[i]; }
    T& front() { return data()[0]; }
    const T& front() const { return data()[0]; }
    T& back() { return data()[size() - 1]; }
    const T& back() const { return data()[size() - 1]; }

    void reserve(size_t n) {
        if (n > capacity()) grow(n);
    }
    // Growth doubles the capacity from a floor of 4, so successive blocks hold 4, 8, 16, …
    // elements.
    void push_back(const T& v) {
        if (size() == capacity()) {
            T copy = v;  // v may live in this list
            grow(std::max<size_t>(4, capacity() * 2));
            block_->items()[block_->size++] = copy;
            return;
        }
        block_->items()[block_->size++] = v;
    }
    template <class... A> T& emplace_back(A&&... a) {
        push_back(T(std::forward<A>(a)...));
        return back();
    }
    void pop_back() { block_->size--; }
    void clear() {
        if (block_) block_->size = 0;
    }
    // New slots from the old size up to n are filled with v, and a smaller n just lowers the size.
    // With n of 0 on an empty list, no block is made.
    void resize(size_t n, const T& v = T()) {
        reserve(n);
        for (size_t i = size(); i < n; i++) block_->items()[i] = v;
        if (block_) block_->size = static_cast<uint32_t>(n);
    }
    // The range is walked twice, once by std::distance and once to copy, so It must be at least a
    // forward iterator. clear keeps the block, so reserve only reallocates when n exceeds the old
    // capacity.
    template <class It> void assign(It first, It last) {
        size_t n = static_cast<size_t>(std::distance(first, last));
        clear();
        reserve(n);
        for (; first != last; ++first) block_->items()[block_->size++] = *first;
    }
    // The index is taken before push_back because growing may move the block and leave `at`
    // dangling. The new value is appended, then rotated into place: [a,b,c] with x at 1 becomes
    // [a,b,c,x] and then [a,x,b,c].
    T* insert(const T* at, const T& v) {
        size_t i = static_cast<size_t>(at - begin());
        push_back(v);
        std::rotate(begin() + i, end() - 1, end());
        return begin() + i;
    }
    // The whole range is appended first. The rotate then moves the old tail, [i, before), behind
    // the new elements.
    template <class It> T* insert(const T* at, It first, It last) {
        size_t i = static_cast<size_t>(at - begin());
        size_t before = size();
        for (; first != last; ++first) push_back(*first);
        std::rotate(begin() + i, begin() + before, end());
        return begin() + i;
    }
    // Non-const pointers are rebuilt from begin() by offset. The tail is shifted down over the
    // erased range, and the size becomes the new end's offset.
    T* erase(const T* first, const T* last) {
        T* f = begin() + (first - begin());
        if (first == last) return f;  // an empty list has no block
        T* l = begin() + (last - begin());
        T* e = std::move(l, end(), f);
        block_->size = static_cast<uint32_t>(e - begin());
        return f;
    }
    T* erase(const T* at) { return erase(at, at + 1); }
    void swap(ThinList& o) noexcept { std::swap(block_, o.block_); }

    friend bool operator==(const ThinList& a, const ThinList& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

  private:
    // The header sits at the start of the one allocation, and the elements follow right after it.
    struct Block {
        uint32_t size;
        uint32_t cap;
        T* items() { return reinterpret_cast<T*>(this + 1); }
    };
    // This check ensures that elements placed right after the 8-byte header are properly aligned.
    static_assert(alignof(T) <= alignof(Block) * 2 && sizeof(Block) % alignof(T) == 0);

    // Size and capacity are 32-bit, so larger capacities throw. The old elements are copied into
    // the new block before the old block is freed.
    void grow(size_t cap) {
        if (cap > UINT32_MAX) throw std::bad_alloc();
        size_t n = size();
        auto* b = static_cast<Block*>(std::malloc(sizeof(Block) + cap * sizeof(T)));
        if (!b) throw std::bad_alloc();
        b->size = static_cast<uint32_t>(n);
        b->cap = static_cast<uint32_t>(cap);
        if (n) std::copy(block_->items(), block_->items() + n, b->items());
        std::free(block_);
        block_ = b;
    }

    Block* block_ = nullptr;
};

// The matching elements are moved to the end and cut off. The return value is how many were
// removed.
template <class T, class P> size_t erase_if(ThinList<T>& list, P pred) {
    T* e = std::remove_if(list.begin(), list.end(), pred);
    size_t n = static_cast<size_t>(list.end() - e);
    list.erase(e, list.end());
    return n;
}
