// ThinList: the tree's one-pointer list behaves as a vector, also when empty (no block).
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "compiler/thinlist.h"

namespace {

std::vector<int> items(const ThinList<int>& l) { return std::vector<int>(l.begin(), l.end()); }

TEST(ThinList, EditsLikeAVectorEvenWhenEmpty) {
    ThinList<int> l;
    // Erasing nothing from a list that has no block, as std::erase_if-style code does.
    l.erase(std::remove_if(l.begin(), l.end(), [](int) { return true; }), l.end());
    EXPECT_TRUE(l.empty());

    l = {1, 2, 3, 4, 5};
    l.erase(std::remove_if(l.begin(), l.end(), [](int v) { return v % 2 == 0; }), l.end());
    EXPECT_EQ(items(l), (std::vector<int>{1, 3, 5}));
    l.insert(l.begin() + 1, 9);
    std::vector<int> more{7, 8};
    l.insert(l.end(), more.begin(), more.end());
    EXPECT_EQ(items(l), (std::vector<int>{1, 9, 3, 5, 7, 8}));
    l.erase(l.begin(), l.end());
    EXPECT_TRUE(l.empty());
}

}  // namespace
