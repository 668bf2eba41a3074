#pragma once

#include <concepts>
#include <exception>
#include <functional>
#include <utility>

// Keeps exceptions out of Qt's event dispatch. Every slot and event handler that
// can throw runs its body through Guard::run; what escapes goes to the handler of
// uncaught exceptions (the application's), and the event loop goes on.
namespace Guard {

// Receives an escaped exception; null for one that is not a std::exception.
using Handler = std::function<void(const std::exception *)>;
void setHandler(Handler handler);
void report(const std::exception *exception) noexcept;

template<typename F>
void run(F &&body) noexcept
{
    try {
        std::forward<F>(body)();
    } catch (const std::exception &e) {
        report(&e);
    } catch (...) {
        report(nullptr);
    }
}

// A slot whose body is guarded. The body takes the signal's arguments, or the
// first few of them, or none, as with any functor connected to a signal.
template<typename F>
auto slot(F body)
{
    return [body = std::move(body)](auto &&...args) mutable
        requires std::invocable<F &, decltype(args)...>
    {
        run([&] { body(std::forward<decltype(args)>(args)...); });
    };
}

} // namespace Guard
