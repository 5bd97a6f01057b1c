#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace pixadj {

// A zero-filled block of count elements of T, allocated once and owned.
// Allocation never throws: a block that cannot be had (or whose byte size
// overflows) is empty, which its owner checks with valid().
template <typename T>
class ZeroBlock {
public:
    ZeroBlock() = default;
    // valid() tells whether the block could be had.
    explicit ZeroBlock(uint64_t count) { (void)allocate(count); }
    ~ZeroBlock() { std::free(data_); }
    ZeroBlock(const ZeroBlock&) = delete;
    ZeroBlock& operator=(const ZeroBlock&) = delete;

    [[nodiscard]] bool allocate(uint64_t count)
    {
        std::free(data_);
        data_ = nullptr;
        count_ = 0;
        if (count == 0 || count > SIZE_MAX / sizeof(T))
            return false;
        data_ = static_cast<T*>(std::calloc(static_cast<std::size_t>(count), sizeof(T)));
        if (data_)
            count_ = static_cast<std::size_t>(count);
        return data_ != nullptr;
    }

    bool valid() const { return data_ != nullptr; }
    T* data() { return data_; }
    const T* data() const { return data_; }
    std::size_t size() const { return count_; }
    std::size_t bytes() const { return count_ * sizeof(T); }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }

private:
    T* data_ = nullptr;
    std::size_t count_ = 0;
};

} // namespace pixadj
