/*
 * Collects records in a memory queue, writes them to SQLite in batches on one thread, and answers
 * queries through a second connection. An Add only takes mutex_ and queues; run moves a batch out,
 * and commit numbers it per device, stores it in one transaction and then calls the listener.
 * mutex_ guards the queue, the stop flag and the listener, while readMutex_ guards reader_.
 * writer_ and devices_ have no lock: the constructor, the writer thread, and Stop after the join
 * use them in turn.
 */
#include "Store.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

namespace ctlrd {
namespace {

// Samples and events are stored in (device, seq) order, which suits the queries that walk one
// device by seq. UNIQUE(device, key) is what keeps a recording from being stored twice. Each
// statement has IF NOT EXISTS, so the script can run at every opening.
constexpr const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS devices (
  id INTEGER PRIMARY KEY, line TEXT NOT NULL, name TEXT NOT NULL,
  sample_seq INTEGER NOT NULL DEFAULT 0, event_seq INTEGER NOT NULL DEFAULT 0,
  published_seq INTEGER NOT NULL DEFAULT 0, UNIQUE(line, name));
CREATE TABLE IF NOT EXISTS samples (
  device INTEGER NOT NULL, seq INTEGER NOT NULL, time INTEGER NOT NULL, channel INTEGER NOT NULL,
  measured REAL, target REAL, state TEXT NOT NULL, PRIMARY KEY(device, seq)) WITHOUT ROWID;
CREATE INDEX IF NOT EXISTS samples_time ON samples(device, time);
CREATE TABLE IF NOT EXISTS events (
  device INTEGER NOT NULL, seq INTEGER NOT NULL, time INTEGER NOT NULL, kind TEXT NOT NULL,
  text TEXT NOT NULL, PRIMARY KEY(device, seq)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS recordings (
  id INTEGER PRIMARY KEY AUTOINCREMENT, device INTEGER NOT NULL, time INTEGER NOT NULL,
  program INTEGER NOT NULL, key TEXT NOT NULL, points TEXT NOT NULL, UNIQUE(device, key));
)";

// Three codes count as success because prepare returns OK while a step returns ROW or DONE.
void Check(sqlite3* db, int rc, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)));
}

void Exec(sqlite3* db, const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        // The message belongs to SQLite, so it is copied before it is freed.
        std::string text = error ? error : "error";
        sqlite3_free(error);
        throw std::runtime_error(std::string("sqlite: ") + text);
    }
}

// One prepared statement, finalized when it goes.
class Statement {
public:
    // If this throws, the destructor does not run, but a failed prepare leaves no statement to
    // finalize. Parameters count from 1, result columns from 0.
    Statement(sqlite3* db, const char* sql) : db_(db) { Check(db, sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr), sql); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int i, std::int64_t v) { sqlite3_bind_int64(stmt_, i, v); return *this; }
    Statement& Bind(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite copy the text, so the string may change or go before the
        // step.
        sqlite3_bind_text(stmt_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& Bind(int i, std::optional<double> v) {
        if (v) sqlite3_bind_double(stmt_, i, *v);
        else sqlite3_bind_null(stmt_, i);
        return *this;
    }
    // True when a row is ready, false at the end; errors throw.
    bool Step() {
        const int rc = sqlite3_step(stmt_);
        Check(db_, rc, "sqlite step");
        return rc == SQLITE_ROW;
    }
    // For statements that return no rows. The reset allows the next use in a batch, and clearing
    // the bindings keeps a value from carrying over to the next record.
    void Run() {
        Step();
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    std::int64_t Int(int col) const { return sqlite3_column_int64(stmt_, col); }
    std::optional<double> Real(int col) const {
        // Tested first because SQLite reads NULL as 0.0, which would pass for a real measurement.
        if (sqlite3_column_type(stmt_, col) == SQLITE_NULL) return std::nullopt;
        return sqlite3_column_double(stmt_, col);
    }
    std::string Text(int col) const {
        const auto* text = sqlite3_column_text(stmt_, col);
        return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col))) : "";
    }

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
};

sqlite3* Open(const std::string& path) {
    sqlite3* db = nullptr;
    // Without the CREATE flag the file has to exist already, which the constructor sees to.
    // NOMUTEX means that SQLite does not guard the connection, so two threads must not use it at
    // once.
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        // SQLite can hand out a handle even when opening fails; it is closed after its message has
        // been copied.
        sqlite3_close(db);
        throw std::runtime_error(path + ": " + text);
    }
    // Waits up to 5 seconds for a lock held by the other connection, since both of them write.
    sqlite3_busy_timeout(db, 5000);
    return db;
}

// Each point becomes [time, channel, measured, target], such as [946684860000,0,37.1,null].
// RecordingOf reads the values by position, so the order must stay the same in both.
nlohmann::json PointsJson(const std::vector<RecordingPoint>& points) {
    auto out = nlohmann::json::array();
    for (const auto& p : points)
        out.push_back({p.time, p.channel, p.measured ? nlohmann::json(*p.measured) : nlohmann::json(),
                       p.target ? nlohmann::json(*p.target) : nlohmann::json()});
    return out;
}

} // namespace

Store::Store(Options options) : options_(std::move(options)) {
    // Made 0600 before SQLite opens it; its -wal and -shm files take the same mode.
    const int fd = ::open(options_.path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // The mode given to open applies only to a new file; the fchmod below sets it on an existing
    // one too.
    if (fd < 0) throw std::runtime_error(options_.path + ": cannot be created");
    ::fchmod(fd, 0600);
    ::close(fd);
    writer_ = Open(options_.path);
    // WAL lets queries go on while a batch is being written. With NORMAL, a power loss may cost
    // the latest commits but does not corrupt the database.
    Exec(writer_, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
    Exec(writer_, kSchema);
    reader_ = Open(options_.path);
    // The numbers go on from the highest ever given, stored or kept in the device's row.
    Statement rows(writer_, "SELECT d.id, d.line, d.name, max(d.sample_seq, coalesce((SELECT max(seq) FROM samples WHERE device = d.id), 0)),"
                            " max(d.event_seq, coalesce((SELECT max(seq) FROM events WHERE device = d.id), 0)) FROM devices d");
    while (rows.Step()) devices_[{rows.Text(1), rows.Text(2)}] = {rows.Int(0), rows.Int(3), rows.Int(4)};
}

Store::~Store() {
    // The last commit needs writer_, so the connections close after it.
    Stop();
    sqlite3_close(reader_);
    sqlite3_close(writer_);
}

void Store::SetListener(Listener listener) {
    std::lock_guard lock(mutex_);
    listener_ = std::move(listener);
}

void Store::Start() {
    std::lock_guard lock(mutex_);
    // A second Start does nothing while the thread exists; after Stop the store can be started
    // again.
    if (thread_.joinable()) return;
    stop_ = false;
    thread_ = std::thread([this] { run(); });
}

void Store::Stop() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so that the writer cannot miss it between testing its condition and
        // going to sleep.
        stop_ = true;
    }
    wake_.notify_all();
    // Joined without holding mutex_, which the thread needs in order to finish.
    if (thread_.joinable()) thread_.join();
    // Whatever came after the thread ended.
    std::deque<Item> rest;
    {
        std::lock_guard lock(mutex_);
        rest.swap(queue_);
    }
    // Runs on the caller's thread, as the writer has ended or was never started. The listener is
    // then called from here too.
    if (!rest.empty()) commit(rest);
}

namespace {
// The caller holds mutex_. With a max of 500000, the next record pushes out the oldest one and
// dropped grows by one; max must be at least 1.
template <class Queue, class T> void Push(Queue& queue, T&& item, std::size_t max, std::atomic<std::uint64_t>& dropped) {
    if (queue.size() >= max) {
        queue.pop_front();
        dropped.fetch_add(1);
    }
    queue.push_back(std::forward<T>(item));
}
} // namespace

void Store::Add(Sample sample) {
    {
        // No wake-up is sent: a sample waits for the writer's next timed pass.
        std::lock_guard lock(mutex_);
        Push(queue_, Item(std::move(sample)), options_.queueMax, dropped_);
    }
}

void Store::Add(Event event) {
    {
        std::lock_guard lock(mutex_);
        Push(queue_, Item(std::move(event)), options_.queueMax, dropped_);
    }
    wake_.notify_one(); // events are rare: no reason to wait for the batch
}

void Store::Add(Recording recording) {
    {
        std::lock_guard lock(mutex_);
        Push(queue_, Item(std::move(recording)), options_.queueMax, dropped_);
    }
    wake_.notify_one();
}

void Store::run() {
    ::pthread_setname_np(::pthread_self(), "ctlrd-store");
    std::unique_lock lock(mutex_);
    while (true) {
        // The condition is tested before waiting, so a backlog drains without pauses: 12000 queued
        // records with a batchMax of 5000 go as 5000, 5000 and, after a wait, 2000.
        wake_.wait_for(lock, options_.batchEvery, [this] { return stop_ || queue_.size() >= options_.batchMax; });
        // Leaves only once the queue is empty, so what was queued before Stop is still written.
        if (queue_.empty() && stop_) return;
        std::deque<Item> batch;
        const std::size_t n = std::min(queue_.size(), options_.batchMax);
        batch.insert(batch.end(), std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.begin() + static_cast<std::ptrdiff_t>(n)));
        queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
        // Released for the disk work so that Add does not wait for it; commit also locks mutex_
        // itself and would deadlock otherwise.
        lock.unlock();
        if (!batch.empty()) commit(batch);
        // Reached even after an empty batch, so old rows also go while no records arrive.
        if (std::chrono::steady_clock::now() - expiredAt_ > std::chrono::hours(1)) expire();
        lock.lock();
    }
}

std::int64_t Store::deviceId(sqlite3* db, const std::string& line, const std::string& device) {
    auto& counters = devices_[{line, device}];
    // SQLite numbers these rows from 1, so 0 marks a device not looked up yet. The insert ignores
    // an existing row because SetPublishedUpTo may have made it through the other connection.
    if (counters.id == 0) {
        Statement insert(db, "INSERT OR IGNORE INTO devices(line, name) VALUES(?, ?)");
        insert.Bind(1, line).Bind(2, device).Run();
        Statement id(db, "SELECT id FROM devices WHERE line = ? AND name = ?");
        id.Bind(1, line).Bind(2, device);
        if (id.Step()) counters.id = id.Int(0);
    }
    return counters.id;
}

void Store::commit(std::deque<Item>& batch) {
    const auto started = std::chrono::steady_clock::now();
    std::vector<Sample> samples;
    std::vector<Event> events;
    try {
        // Takes the write lock at once, so a busy database shows up here and not halfway through
        // the batch.
        Exec(writer_, "BEGIN IMMEDIATE");
        Statement sample(writer_, "INSERT INTO samples(device, seq, time, channel, measured, target, state) VALUES(?,?,?,?,?,?,?)");
        Statement event(writer_, "INSERT INTO events(device, seq, time, kind, text) VALUES(?,?,?,?,?)");
        Statement recording(writer_, "INSERT OR IGNORE INTO recordings(device, time, program, key, points) VALUES(?,?,?,?,?)");
        Statement seqs(writer_, "UPDATE devices SET sample_seq = ?, event_seq = ? WHERE id = ?");
        // Holds one entry per device, so its row is updated once however many records it has. The
        // pointers stay valid because a std::map does not move its elements when others are added.
        std::map<std::int64_t, Counters*> touched;
        std::uint64_t recordingsAdded = 0;
        for (Item& item : batch) {
            if (auto* s = std::get_if<Sample>(&item)) {
                const auto id = deviceId(writer_, s->line, s->device);
                auto& c = devices_[{s->line, s->device}];
                // The first record of a device gets 1. The number is also written into the sample,
                // which the listener receives later.
                s->seq = ++c.sampleSeq;
                sample.Bind(1, id).Bind(2, s->seq).Bind(3, s->time).Bind(4, std::int64_t{s->channel})
                    .Bind(5, s->measured).Bind(6, s->target).Bind(7, s->state).Run();
                touched[id] = &c;
                samples.push_back(std::move(*s));
            } else if (auto* e = std::get_if<Event>(&item)) {
                const auto id = deviceId(writer_, e->line, e->device);
                auto& c = devices_[{e->line, e->device}];
                e->seq = ++c.eventSeq;
                event.Bind(1, id).Bind(2, e->seq).Bind(3, e->time).Bind(4, e->kind).Bind(5, e->text).Run();
                touched[id] = &c;
                events.push_back(std::move(*e));
            } else if (auto* r = std::get_if<Recording>(&item)) {
                // Recordings take no seq: their id comes from the table, and they are not passed
                // to the listener.
                const auto id = deviceId(writer_, r->line, r->device);
                recording.Bind(1, id).Bind(2, r->time).Bind(3, std::int64_t{r->program}).Bind(4, r->key)
                    .Bind(5, PointsJson(r->points).dump()).Run();
                ++recordingsAdded;
            }
        }
        // Keeps the numbering alive when expire deletes rows: with sample_seq at 120 and no
        // samples left, a restart takes max(120, 0) and goes on with 121.
        for (auto& [id, c] : touched) seqs.Bind(1, c->sampleSeq).Bind(2, c->eventSeq).Bind(3, id).Run();
        Exec(writer_, "COMMIT");
        // Counted after COMMIT, so a batch that is rolled back adds nothing here.
        samples_.fetch_add(samples.size());
        events_.fetch_add(events.size());
        recordings_.fetch_add(recordingsAdded);
        commits_.fetch_add(1);
    } catch (const std::exception&) {
        // Called directly, not through Exec, because a rollback fails when BEGIN itself did, and
        // throwing here would end the writer thread.
        sqlite3_exec(writer_, "ROLLBACK", nullptr, nullptr, nullptr);
        // The numbers given in the failed batch stay given: nothing reuses them.
        dropped_.fetch_add(batch.size());
        // Returns before the listener is called, so nobody is told of records that were not
        // stored.
        return;
    }
    commitNs_.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count());
    Listener listener;
    {
        std::lock_guard lock(mutex_);
        // Copied under the lock and called without it, so a listener may call Add or Stats without
        // a deadlock.
        listener = listener_;
    }
    if (listener && (!samples.empty() || !events.empty())) listener(samples, events);
}

void Store::expire() {
    // Set before the work, so a failed sweep also waits an hour.
    expiredAt_ = std::chrono::steady_clock::now();
    // 30 days make 2,592,000,000 ms, more than a 32-bit int holds, hence the 64-bit product.
    // Recordings are not deleted by age.
    const TimeMs cutoff = NowMs() - std::int64_t{options_.retentionDays} * 86'400'000;
    try {
        Statement samples(writer_, "DELETE FROM samples WHERE time < ?");
        samples.Bind(1, cutoff).Run();
        Statement events(writer_, "DELETE FROM events WHERE time < ?");
        events.Bind(1, cutoff).Run();
    } catch (const std::exception&) {
        // Tried again at the next hour.
    }
}

std::vector<Sample> Store::Samples(const std::string& device, std::optional<TimeMs> from, std::optional<TimeMs> to,
                                   std::size_t limit) {
    std::lock_guard lock(readMutex_);
    // The newest `limit` of the range, returned oldest first.
    Statement q(reader_, "SELECT * FROM (SELECT d.line, s.seq, s.time, s.channel, s.measured, s.target, s.state FROM samples s "
                         "JOIN devices d ON d.id = s.device WHERE d.name = ? AND s.time >= ? AND s.time <= ? "
                         "ORDER BY s.seq DESC LIMIT ?) ORDER BY seq");
    // Both bounds are inclusive, and a missing one leaves that side open from time 0 on. With seqs
    // 1 to 10 and a limit of 3, the inner query picks 10, 9, 8 and the outer one returns 8, 9, 10.
    q.Bind(1, device).Bind(2, from.value_or(0)).Bind(3, to.value_or(INT64_MAX)).Bind(4, static_cast<std::int64_t>(limit));
    std::vector<Sample> out;
    while (q.Step())
        out.push_back({q.Text(0), device, q.Int(1), q.Int(2), static_cast<int>(q.Int(3)), q.Real(4), q.Real(5), q.Text(6)});
    return out;
}

std::vector<Sample> Store::SamplesAfter(const std::string& line, const std::string& device, std::int64_t after,
                                        std::size_t limit) {
    std::lock_guard lock(readMutex_);
    Statement q(reader_, "SELECT s.seq, s.time, s.channel, s.measured, s.target, s.state FROM samples s "
                         "JOIN devices d ON d.id = s.device WHERE d.line = ? AND d.name = ? AND s.seq > ? "
                         "ORDER BY s.seq LIMIT ?");
    // For reading on in steps: the last seq received is the next after. Numbers can have gaps,
    // left by failed batches or expired rows, so a caller must not expect after + 1.
    q.Bind(1, line).Bind(2, device).Bind(3, after).Bind(4, static_cast<std::int64_t>(limit));
    std::vector<Sample> out;
    while (q.Step())
        out.push_back({line, device, q.Int(0), q.Int(1), static_cast<int>(q.Int(2)), q.Real(3), q.Real(4), q.Text(5)});
    return out;
}

std::vector<Event> Store::Events(const std::string& device, std::size_t limit) {
    std::lock_guard lock(readMutex_);
    Statement q(reader_, "SELECT * FROM (SELECT d.line, e.seq, e.time, e.kind, e.text FROM events e "
                         "JOIN devices d ON d.id = e.device WHERE d.name = ? ORDER BY e.seq DESC LIMIT ?) ORDER BY seq");
    // The limit keeps the newest events, which come back oldest first.
    q.Bind(1, device).Bind(2, static_cast<std::int64_t>(limit));
    std::vector<Event> out;
    while (q.Step()) out.push_back({q.Text(0), device, q.Int(1), q.Int(2), q.Text(3), q.Text(4)});
    return out;
}

std::vector<Recording> Store::Recordings(const std::string& device) {
    std::lock_guard lock(readMutex_);
    Statement q(reader_, "SELECT d.line, r.id, r.time, r.program, r.key, json_array_length(r.points) FROM recordings r "
                         "JOIN devices d ON d.id = r.device WHERE d.name = ? ORDER BY r.id");
    q.Bind(1, device);
    std::vector<Recording> out;
    while (q.Step()) {
        Recording r{q.Text(0), device, q.Int(1), q.Int(2), static_cast<int>(q.Int(3)), q.Text(4), {}};
        // Only the number of points is real: the elements are blank and let a caller show the
        // count without loading the values. RecordingOf gives the contents.
        r.points.resize(static_cast<std::size_t>(q.Int(5)));
        out.push_back(std::move(r));
    }
    return out;
}

std::optional<Recording> Store::RecordingOf(const std::string& device, std::int64_t id) {
    std::lock_guard lock(readMutex_);
    Statement q(reader_, "SELECT d.line, r.id, r.time, r.program, r.key, r.points FROM recordings r "
                         "JOIN devices d ON d.id = r.device WHERE d.name = ? AND r.id = ?");
    q.Bind(1, device).Bind(2, id);
    if (!q.Step()) return std::nullopt;
    Recording r{q.Text(0), device, q.Int(1), q.Int(2), static_cast<int>(q.Int(3)), q.Text(4), {}};
    // Parsing does not throw here; text that is not valid JSON gives no usable row, and the
    // recording comes back without points.
    for (const auto& p : nlohmann::json::parse(q.Text(5), nullptr, false)) {
        if (!p.is_array() || p.size() != 4) continue;
        RecordingPoint point{p[0].get<TimeMs>(), p[1].get<int>(), std::nullopt, std::nullopt};
        if (p[2].is_number()) point.measured = p[2].get<double>();
        if (p[3].is_number()) point.target = p[3].get<double>();
        r.points.push_back(point);
    }
    return r;
}

bool Store::HasRecording(const std::string& device, const std::string& key) {
    std::lock_guard lock(readMutex_);
    Statement q(reader_, "SELECT 1 FROM recordings r JOIN devices d ON d.id = r.device WHERE d.name = ? AND r.key = ?");
    q.Bind(1, device).Bind(2, key);
    // Sees committed rows only, not the queue.
    return q.Step();
}

std::int64_t Store::PublishedUpTo(const std::string& line, const std::string& device) {
    std::lock_guard lock(readMutex_);
    Statement q(reader_, "SELECT published_seq FROM devices WHERE line = ? AND name = ?");
    q.Bind(1, line).Bind(2, device);
    // An unknown device gives 0, which as after in SamplesAfter means from the first sample.
    return q.Step() ? q.Int(0) : 0;
}

void Store::SetPublishedUpTo(const std::string& line, const std::string& device, std::int64_t seq) {
    // Writes through reader_, hence readMutex_, and may wait for a running batch to commit.
    std::lock_guard lock(readMutex_);
    Statement insert(reader_, "INSERT OR IGNORE INTO devices(line, name) VALUES(?, ?)");
    insert.Bind(1, line).Bind(2, device).Run();
    // The mark does not go back: with 50 stored, a call with 45 leaves 50. commit updates other
    // columns of the row and leaves this one alone.
    Statement q(reader_, "UPDATE devices SET published_seq = max(published_seq, ?) WHERE line = ? AND name = ?");
    q.Bind(1, seq).Bind(2, line).Bind(3, device).Run();
}

StoreStats Store::Stats() const {
    // The counters are loaded one by one, so they may differ by a batch; only the queue's size
    // needs the lock.
    StoreStats s;
    s.samples = samples_.load();
    s.events = events_.load();
    s.recordings = recordings_.load();
    s.commits = commits_.load();
    s.dropped = dropped_.load();
    s.commitSeconds = static_cast<double>(commitNs_.load()) / 1e9;
    std::lock_guard lock(mutex_);
    s.queued = queue_.size();
    return s;
}

} // namespace ctlrd
