/*
 * Hands each published message to every subscriber's own bounded queue, from which its client
 * drains batches at its own pace. Two locks are involved: the hub's guards the subscriber list,
 * each subscription's guards its queue, and where both are held the hub's is taken first.
 */
#include "Hub.h"

#include <algorithm>

namespace ctlrd {

// Once closed, this first returns what is still queued and then returns empty at once without
// waiting, so a loop around it must check Closed().
std::vector<StreamMessage> Hub::Subscription::Next(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, timeout, [this] { return closed_ || !queue_.empty(); });
    std::vector<StreamMessage> out(std::make_move_iterator(queue_.begin()), std::make_move_iterator(queue_.end()));
    queue_.clear();
    return out;
}

bool Hub::Subscription::Closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

std::size_t Hub::Subscription::Lost() const {
    std::lock_guard lock(mutex_);
    return lost_;
}

std::shared_ptr<Hub::Subscription> Hub::Subscribe() {
    std::lock_guard lock(mutex_);
    // A closed hub refuses newcomers too, since nobody would ever close them.
    if (closed_ || subscribers_.size() >= maxSubscribers_) return nullptr;
    auto subscription = std::make_shared<Subscription>();
    subscribers_.push_back(subscription);
    return subscription;
}

void Hub::Unsubscribe(const std::shared_ptr<Subscription>& subscription) {
    std::lock_guard lock(mutex_);
    std::erase(subscribers_, subscription);
}

void Hub::Publish(StreamMessage message) {
    std::lock_guard lock(mutex_);
    for (const auto& s : subscribers_) {
        {
            std::lock_guard one(s->mutex_);
            if (s->queue_.size() >= queueMax_) {
                s->queue_.pop_front();
                ++s->lost_;
            }
            s->queue_.push_back(message);
        }
        s->wake_.notify_one();
    }
}

void Hub::Close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    for (const auto& s : subscribers_) {
        {
            std::lock_guard one(s->mutex_);
            s->closed_ = true;
        }
        s->wake_.notify_all();
    }
    subscribers_.clear();
}

std::size_t Hub::Subscribers() const {
    std::lock_guard lock(mutex_);
    return subscribers_.size();
}

} // namespace ctlrd
