// Several threads scanning one stream: each fscanf_s call holds the stream for itself, so every number in the
// file is read exactly once and none is cut in two.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

#include "bounds_checked.h"

namespace {

TEST(ScanStreamLock, ThreadsSharingAStreamReadEveryNumberExactlyOnce) {
    constexpr int kNumbers = 20000;
    constexpr int kThreads = 4;
    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    for (int i = 1; i <= kNumbers; ++i)
        fprintf(file, "%d ", i);
    rewind(file);

    std::vector<std::vector<int>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([file, &seen, t] {
            int value = 0;
            while (fscanf_s(file, "%d", &value) == 1)
                seen[t].push_back(value);
        });
    }
    for (auto& thread : threads)
        thread.join();
    fclose(file);

    std::vector<int> all;
    for (const auto& part : seen)
        all.insert(all.end(), part.begin(), part.end());
    std::sort(all.begin(), all.end());
    ASSERT_EQ(all.size(), static_cast<size_t>(kNumbers));
    for (int i = 0; i < kNumbers; ++i)
        ASSERT_EQ(all[i], i + 1);
}

}  // namespace
