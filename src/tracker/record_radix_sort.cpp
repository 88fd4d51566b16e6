#include "tracker/record_radix_sort.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "shell/platform/dos.h"
#include "tracker/record_table.h"

namespace snt {

namespace {

// Ranges this small are finished by insertion sort.
constexpr std::uint32_t insertionSortBelow = 32;
// Tables smaller than this sort on one thread: starting threads would cost more than it saves.
constexpr std::uint32_t parallelFrom = 1u << 16;
// Buckets at least this large are handed to the thread pool instead of sorted at once.
constexpr std::uint32_t ownTaskFrom = 1u << 12;
constexpr unsigned threadLimit = 8;

// The records of a table by their 0-based number, wherever their block is. The block of record i
// is i divided by the records per block, worked out by a multiplication with a 2^64 reciprocal:
// with m = floor(2^64 / d) + 1, floor(i * m / 2^64) equals i div d for every 32-bit i.
class Records {
public:
    Records(const RecordTable& table, std::uint32_t count)
        : size_(table.recordSize), perBlock_(table.recordsPerBlock()), count_(count),
          reciprocal_(~std::uint64_t{0} / perBlock_ + 1) {
        for (const RecordBlock& block : table.blocks())
            starts_.push_back(block.bytes + firstRecordOffset);
    }

    std::uint8_t* at(std::uint32_t i) const {
        const auto block =
            static_cast<std::uint32_t>((static_cast<unsigned __int128>(i) * reciprocal_) >> 64);
        return starts_[block] + std::size_t{i - block * perBlock_} * size_;
    }
    // Calls visit(record) for the records low to high - 1 in order, a block at a time.
    template <class Visit> void visit(std::uint32_t low, std::uint32_t high, Visit visit) const {
        std::uint32_t block = low / perBlock_;
        std::uint32_t inBlock = low - block * perBlock_;
        while (low < high) {
            const std::uint8_t* record = starts_[block] + std::size_t{inBlock} * size_;
            const std::uint32_t here = std::min(high - low, perBlock_ - inBlock);
            for (std::uint32_t k = 0; k < here; ++k, record += size_)
                visit(record);
            low += here;
            ++block;
            inBlock = 0;
        }
    }
    std::size_t recordSize() const { return size_; }
    std::uint32_t count() const { return count_; }

private:
    std::vector<std::uint8_t*> starts_;
    std::size_t size_;
    std::uint32_t perBlock_;
    std::uint32_t count_;
    std::uint64_t reciprocal_;
};

struct Range {
    std::uint32_t low = 0, high = 0; // records low to high - 1
    std::uint32_t depth = 0;         // key bytes before this one are equal in the whole range
};

// Ranges waiting for a thread, and how many are handed out but not finished.
class TaskPool {
public:
    void push(const Range& range) {
        std::lock_guard lock(mutex_);
        ranges_.push_back(range);
        ++unfinished_;
        ready_.notify_one();
    }
    // False once every range is finished.
    bool pop(Range& range) {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return !ranges_.empty() || unfinished_ == 0; });
        if (ranges_.empty()) return false;
        range = ranges_.back();
        ranges_.pop_back();
        return true;
    }
    void finished() {
        std::lock_guard lock(mutex_);
        if (--unfinished_ == 0) ready_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<Range> ranges_;
    std::size_t unfinished_ = 0;
};

// `Size` is the record size where it is known here (0: as the records say): a copy of a known
// size is a few moves, not a call.
template <std::size_t Size> class RadixSorter {
public:
    RadixSorter(const Records& records, std::span<const std::uint8_t> keyOrder)
        : records_(records), order_(keyOrder), size_(Size != 0 ? Size : records.recordSize()) {}

    // Sorts the range; with a pool, buckets of their own size go to it.
    void sort(Range range, TaskPool* pool) const {
        while (range.high - range.low >= insertionSortBelow) {
            std::array<std::uint32_t, 256> count{};
            // Key bytes that every record of the range shares decide nothing: pass over them.
            for (;; ++range.depth) {
                if (range.depth == order_.size()) return; // the records are all the same bytes
                count.fill(0);
                const std::uint8_t offset = order_[range.depth];
                records_.visit(range.low, range.high,
                               [&](const std::uint8_t* record) { ++count[record[offset]]; });
                if (std::find(count.begin(), count.end(), range.high - range.low) == count.end())
                    break;
            }
            std::array<std::uint32_t, 256> next{}, end{};
            std::uint32_t start = range.low;
            for (std::size_t b = 0; b < 256; ++b) {
                next[b] = start;
                start += count[b];
                end[b] = start;
            }
            permute(range.depth, next, end);
            // Every bucket but the largest is sorted apart; the loop goes on with the largest, so
            // the recursion stays shallow.
            Range largest{};
            std::uint32_t from = range.low;
            for (std::size_t b = 0; b < 256; ++b) {
                Range bucket{from, end[b], range.depth + 1};
                from = end[b];
                if (bucket.high - bucket.low < 2 || bucket.depth == order_.size()) continue;
                if (bucket.high - bucket.low > largest.high - largest.low)
                    std::swap(bucket, largest);
                if (bucket.high - bucket.low < 2) continue;
                if (pool != nullptr && bucket.high - bucket.low >= ownTaskFrom)
                    pool->push(bucket);
                else
                    sort(bucket, pool);
            }
            range = largest;
            if (range.high - range.low < 2) return;
        }
        insertionSort(range);
    }

private:
    std::uint8_t keyByte(const std::uint8_t* record, std::uint32_t depth) const {
        return record[order_[depth]];
    }

    // Every record into its bucket: a record out of place is exchanged with the one at the next
    // free place of its own bucket, which it then keeps.
    void permute(std::uint32_t depth, std::array<std::uint32_t, 256>& next,
                 const std::array<std::uint32_t, 256>& end) const {
        std::array<std::uint8_t, 256> aside{};
        for (std::size_t b = 0; b < 256; ++b) {
            while (next[b] < end[b]) {
                std::uint8_t* record = records_.at(next[b]);
                const std::uint8_t digit = keyByte(record, depth);
                if (digit == b) {
                    ++next[b];
                    continue;
                }
                std::uint8_t* other = records_.at(next[digit]++);
                copy(aside.data(), record);
                copy(record, other);
                copy(other, aside.data());
            }
        }
    }

    int compareFrom(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t depth) const {
        for (std::size_t k = depth; k < order_.size(); ++k) {
            const std::uint8_t offset = order_[k];
            if (a[offset] != b[offset]) return a[offset] < b[offset] ? -1 : 1;
        }
        return 0;
    }

    void insertionSort(const Range& range) const {
        std::array<std::uint8_t, 256> held{};
        for (std::uint32_t i = range.low + 1; i < range.high; ++i) {
            std::uint8_t* record = records_.at(i);
            if (compareFrom(records_.at(i - 1), record, range.depth) <= 0) continue;
            copy(held.data(), record);
            std::uint32_t j = i;
            for (; j > range.low && compareFrom(records_.at(j - 1), held.data(), range.depth) > 0;
                 --j)
                copy(records_.at(j), records_.at(j - 1));
            copy(records_.at(j), held.data());
        }
    }

    void copy(std::uint8_t* to, const std::uint8_t* from) const {
        if constexpr (Size != 0)
            std::memcpy(to, from, Size);
        else
            std::memcpy(to, from, size_);
    }

    const Records& records_;
    std::span<const std::uint8_t> order_;
    std::size_t size_;
};

template <std::size_t Size>
void sortRecords(const Records& records, std::span<const std::uint8_t> keyOrder, unsigned threads) {
    const RadixSorter<Size> sorter(records, keyOrder);
    const std::uint32_t n = records.count();
    if (threads == 1) {
        sorter.sort(Range{0, n, 0}, nullptr);
        return;
    }
    TaskPool pool;
    pool.push(Range{0, n, 0});
    auto work = [&] {
        Range range;
        while (pool.pop(range)) {
            sorter.sort(range, &pool);
            pool.finished();
        }
    };
    std::vector<std::thread> helpers;
    try {
        for (unsigned t = 1; t < threads; ++t)
            helpers.emplace_back(work);
    } catch (const std::system_error&) {
        // The system gives no more threads: those there are (this one at least) do the work.
    }
    work();
    for (std::thread& helper : helpers)
        helper.join();
}

} // namespace

void radixSortTable(RecordTable& table, std::span<const std::uint8_t> keyOrder, unsigned threads) {
    table.tableFlags |= TableDescriptor::Sorted;
    if (!table.exists()) return;
    const std::uint32_t n = static_cast<std::uint32_t>(std::min<std::uint64_t>(
        table.recordCount, std::uint64_t{table.recordsPerBlock()} * table.blocks().size()));
    table.cursor = TableCursor{0, firstRecordOffset};
    if (n < 2 || keyOrder.size() != table.recordSize) return;

    const Records records(table, n);
    if (threads == 0)
        threads = n < parallelFrom ? 1 : std::min(Dos::processorsAvailable(), threadLimit);
    // The scan's two tables: file entries and directory entries.
    if (table.recordSize == 24)
        sortRecords<24>(records, keyOrder, threads);
    else if (table.recordSize == 80)
        sortRecords<80>(records, keyOrder, threads);
    else
        sortRecords<0>(records, keyOrder, threads);
}

} // namespace snt
