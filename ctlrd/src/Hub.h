// Fan-out of what the service learns (stored samples and events, device
// states) to the stream's clients and to any other listener. Publishing never
// waits: a client that does not keep up loses its oldest messages.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ctlrd {

struct StreamMessage {
    std::string event; // "sample", "event", "state"
    std::string data;  // JSON
};

class Hub {
public:
    class Subscription {
    public:
        // The next messages, waiting up to `timeout`; empty on time-out or close.
        std::vector<StreamMessage> Next(std::chrono::milliseconds timeout);
        bool Closed() const;
        std::size_t Lost() const;

    private:
        friend class Hub;
        mutable std::mutex mutex_;
        std::condition_variable wake_;
        std::deque<StreamMessage> queue_;
        std::size_t lost_ = 0;
        bool closed_ = false;
    };

    explicit Hub(std::size_t maxSubscribers = 16, std::size_t queueMax = 10000)
        : maxSubscribers_(maxSubscribers), queueMax_(queueMax) {}
    ~Hub() { Close(); }

    // nullptr when there are too many clients already.
    std::shared_ptr<Subscription> Subscribe();
    void Unsubscribe(const std::shared_ptr<Subscription>&);
    void Publish(StreamMessage message);
    // Ends every subscription (they see Closed()).
    void Close();
    std::size_t Subscribers() const;

private:
    const std::size_t maxSubscribers_, queueMax_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<Subscription>> subscribers_;
    bool closed_ = false;
};

} // namespace ctlrd
