#pragma once

#include <QThreadPool>
#include <QtGlobal>

#include <algorithm>
#include <exception>
#include <future>
#include <memory>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

// Work split over a few threads for builds over thousands of rows. Whatever the work
// touches on more than one thread must be read there only (const access, no detaching
// copies written to); a SQLite connection belongs to the thread that opened it.

// How many threads a long build splits into: the machine's cores, at most four.
inline int parallel_thread_count() {
    constexpr unsigned kMaxThreads = 4;
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads));
}

// Starts work() on a thread of its own; its result (or its exception) comes from get().
// When no thread can be started, work runs at get() on the calling thread instead.
template <class Work>
std::future<std::invoke_result_t<Work &>> start_beside(Work work) {
    try {
        return std::async(std::launch::async, work);
    } catch (const std::system_error &) {
        return std::async(std::launch::deferred, std::move(work));
    }
}

// Starts work() on a thread of the process's pool, for work so short that starting a thread
// of its own would cost about as much; runs it at once on the calling thread when the pool
// has no thread free. Its result (or its exception) comes from get(). The caller waits for
// the future before anything work refers to goes.
template <class Work>
std::future<std::invoke_result_t<Work &>> start_pooled(Work work) {
    using Result = std::invoke_result_t<Work &>;
    const auto promise = std::make_shared<std::promise<Result>>();
    std::future<Result> future = promise->get_future();
    auto task = [promise, work]() mutable {
        try {
            if constexpr (std::is_void_v<Result>) {
                work();
                promise->set_value();
            } else {
                promise->set_value(work());
            }
        } catch (...) {
            promise->set_exception(std::current_exception());
        }
    };
    if (!QThreadPool::globalInstance()->tryStart(task))
        task();
    return future;
}

// How many consecutive chunks for_each_chunk splits count items into: each of at least
// min_chunk items, at most parallel_thread_count() of them, and at least one.
inline qsizetype chunk_count(qsizetype count, qsizetype min_chunk) {
    return std::clamp<qsizetype>(count / std::max<qsizetype>(min_chunk, 1), 1, parallel_thread_count());
}

// Runs work(chunk, begin, end) for each of the chunk_count(count, min_chunk) chunks of
// [0, count), in order of the chunk number from 0, the first on the calling thread and
// each other on a thread of its own; returns when every chunk is done. A chunk's
// exception goes on to the caller, the first chunk's first.
template <class Work>
void for_each_chunk(qsizetype count, qsizetype min_chunk, const Work &work) {
    const qsizetype chunks = chunk_count(count, min_chunk);
    if (chunks <= 1) {
        work(qsizetype(0), qsizetype(0), count);
        return;
    }
    const qsizetype size = (count + chunks - 1) / chunks;
    std::vector<std::future<void>> others;
    others.reserve(size_t(chunks - 1));
    for (qsizetype chunk = 1; chunk < chunks; ++chunk) {
        const qsizetype begin = std::min(count, chunk * size);
        const qsizetype end = std::min(count, begin + size);
        others.push_back(start_beside([&work, chunk, begin, end] { work(chunk, begin, end); }));
    }
    // The futures wait for their threads when they go, also when the first chunk throws.
    work(qsizetype(0), qsizetype(0), std::min(count, size));
    for (std::future<void> &other : others)
        other.get();
}
