#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <coroutine>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// A result that any number of coroutines can await, set once from any thread. Awaiting
// coroutines are resumed later through the event loop of the context object's thread, never
// inside set(), so the setter's own stack is finished first. When the context object is gone
// by then, nobody is resumed.
template <typename T> class AsyncResult final
{
    struct State
    {
        std::mutex mutex;
        std::optional<T> value;
        std::vector<std::coroutine_handle<>> waiters;
        QPointer<QObject> context;
    };

public:
    explicit AsyncResult(QObject* context) : m_state(std::make_shared<State>()) { m_state->context = context; }

    void set(T value) const
    {
        std::vector<std::coroutine_handle<>> waiters;
        QPointer<QObject> context;
        {
            std::lock_guard lock(m_state->mutex);
            if (m_state->value)
                return;
            m_state->value = std::move(value);
            waiters.swap(m_state->waiters);
            context = m_state->context;
        }
        if (!context)
            return;
        for (std::coroutine_handle<> waiter : waiters)
            QMetaObject::invokeMethod(
                context.data(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }

    bool isSet() const
    {
        std::lock_guard lock(m_state->mutex);
        return m_state->value.has_value();
    }

    struct Awaiter
    {
        std::shared_ptr<State> state;
        bool await_ready() const
        {
            std::lock_guard lock(state->mutex);
            return state->value.has_value();
        }
        bool await_suspend(std::coroutine_handle<> waiter)
        {
            std::lock_guard lock(state->mutex);
            if (state->value)
                return false; // set in the meantime: go on at once
            state->waiters.push_back(waiter);
            return true;
        }
        T await_resume() const
        {
            std::lock_guard lock(state->mutex);
            return *state->value;
        }
    };

    Awaiter operator co_await() const { return Awaiter{m_state}; }

private:
    std::shared_ptr<State> m_state;
};
