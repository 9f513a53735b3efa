/*
 * Checks start_pooled, which runs work on Qt's global thread pool and hands back a std::future,
 * and for_each_chunk, which splits a range of indices into numbered chunks. Results and errors
 * come back to the calling thread, through get() in the first case and out of the call itself in
 * the second. The tests share the process-wide QThreadPool::globalInstance(), so a test that
 * changes its size has to restore it before it ends.
 */
#include "services/parallel_work.h"

#include "errors.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

TEST(ParallelWorkTest, PooledWorkGivesItsResultOrItsError) {
    EXPECT_EQ(start_pooled([] { return 41 + 1; }).get(), 42);

    std::atomic<bool> ran = false;
    start_pooled([&] { ran = true; }).get();
    EXPECT_TRUE(ran);

    // The explicit int return type is needed: a lambda that only throws would be deduced as void,
    // and its future would not convert to std::future<int>.
    std::future<int> failing = start_pooled([]() -> int { throw DataStorageError(QStringLiteral("занято")); });
    try {
        failing.get();
        ADD_FAILURE() << "no error";
    } catch (const DataStorageError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("занято"));
    }
}

TEST(ParallelWorkTest, PooledWorkRunsOnTheCallingThreadWhenThePoolHasNoThreadFree) {
    QThreadPool *pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> busy;
    pool->start([&busy, released] {
        busy.set_value();
        released.wait();
    });
    // Waits until the pool's single thread is occupied; otherwise start_pooled could still find it
    // free.
    busy.get_future().wait();

    std::future<std::thread::id> where = start_pooled([] { return std::this_thread::get_id(); });
    // A zero wait that reports ready means the work already ran inside start_pooled, neither
    // queued nor deferred.
    EXPECT_EQ(where.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(where.get(), std::this_thread::get_id());

    // Must precede waitForDone(), which would otherwise wait forever for the task blocked on
    // released.
    release.set_value();
    pool->waitForDone();
    pool->setMaxThreadCount(threads);
    EXPECT_NE(start_pooled([] { return std::this_thread::get_id(); }).get(), std::this_thread::get_id());
}

TEST(ParallelWorkTest, ChunksCoverEveryItemOnceAndPassOnAnError) {
    for (const qsizetype count : {qsizetype(0), qsizetype(1), qsizetype(15), qsizetype(16), qsizetype(1000)}) {
        std::vector<int> seen(size_t(count), 0);
        std::mutex chunks_lock;
        std::vector<qsizetype> chunks;
        for_each_chunk(count, 16, [&](qsizetype chunk, qsizetype begin, qsizetype end) {
            for (qsizetype i = begin; i < end; ++i)
                ++seen[size_t(i)];
            // Chunks may run at the same time. Distinct elements of seen can be written without a
            // lock, but push_back changes the vector as a whole.
            const std::lock_guard lock(chunks_lock);
            chunks.push_back(chunk);
        });
        // A skipped item stays 0 and a repeated one reaches 2, so either would bring the tally of
        // ones below count.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), count) << count;
        EXPECT_EQ(qsizetype(chunks.size()), chunk_count(count, 16)) << count;
    }
    EXPECT_THROW(for_each_chunk(1000, 16,
                                [](qsizetype chunk, qsizetype, qsizetype) {
                                    if (chunk == chunk_count(1000, 16) - 1)
                                        throw std::runtime_error("last chunk");
                                }),
                 std::runtime_error);
}

} // namespace
