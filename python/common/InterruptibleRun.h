// Analysis runs that Python can interrupt: Ctrl-C, or an exception raised by
// the message callback, stops the run and is raised to the caller.
//
// The analysis runs on a worker thread with the interpreter lock released,
// while the calling thread waits for it and, every kPollInterval, takes the
// lock back to run the pending signal handlers (PyErr_CheckSignals: on the
// main thread, Ctrl-C raises KeyboardInterrupt there). An exception from a
// handler, or one that the message callback raised on the worker thread
// (RunInterruption::capture), is kept, the library is asked to stop, and once
// the analysis has returned the run raises that exception. The library checks
// for a stop request between the steps of its analyses, so the run returns
// within a fraction of a second in the usual case.
//
// When no worker thread can be started the analysis runs on the calling
// thread: it still stops for an exception of the callback, and Ctrl-C takes
// effect when it returns.
#pragma once

#include <pybind11/pybind11.h>

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace tarvolen_python {

namespace py = pybind11;

constexpr std::chrono::milliseconds kPollInterval{50};

// The exception that ends the run in progress. Every member is used with
// the interpreter lock held.
class RunInterruption {
public:
    // A run starts; stop() asks the library to stop it.
    void begin(std::function<void()> stop) {
        stop_ = std::move(stop);
        error_.reset();
        active_ = true;
    }
    bool active() const { return active_; }
    bool pending() const { return error_ != nullptr; }

    // Keeps the first exception of the run and asks the library to stop;
    // later ones go to the unraisable-exception hook.
    void capture(py::error_already_set&& error, const char* where) {
        if (!active_ || error_) {
            error.discard_as_unraisable(where);
            return;
        }
        error_ = std::make_unique<py::error_already_set>(std::move(error));
        if (stop_) stop_();
    }

    // The run has returned: raises the kept exception, if there is one.
    void end() {
        active_ = false;
        stop_ = nullptr;
        if (std::unique_ptr<py::error_already_set> error = std::move(error_)) throw std::move(*error);
    }

private:
    bool active_ = false;
    std::function<void()> stop_;
    std::unique_ptr<py::error_already_set> error_;
};

// Runs analysis() (returning the library's code) as described above. Called
// with the interpreter lock held; analysis() runs without it. Raises the
// exception that interrupted the run, if any; else returns the code.
template <class Analysis>
int runInterruptible(RunInterruption& interruption, std::function<void()> stop, Analysis analysis) {
    interruption.begin(std::move(stop));
    int code = 0;
    try {
        struct Shared {
            std::mutex mutex;
            std::condition_variable done;
            bool finished = false;
            std::exception_ptr failure;  // an exception of analysis(), raised by the caller
        };
        auto shared = std::make_shared<Shared>();
        std::thread worker;
        bool threaded = true;
        {
            py::gil_scoped_release release;
            try {
                worker = std::thread([&code, &analysis, shared] {
                    int result = 0;
                    std::exception_ptr failure;
                    try {
                        result = analysis();
                    } catch (...) {
                        failure = std::current_exception();
                    }
                    std::lock_guard<std::mutex> lock(shared->mutex);
                    code = result;
                    shared->failure = failure;
                    shared->finished = true;
                    shared->done.notify_all();
                });
            } catch (const std::system_error&) {
                threaded = false;
            }
            if (threaded) {
                std::unique_lock<std::mutex> lock(shared->mutex);
                while (!shared->done.wait_for(lock, kPollInterval, [&] { return shared->finished; })) {
                    lock.unlock();
                    {
                        py::gil_scoped_acquire gil;
                        if (PyErr_CheckSignals() != 0) interruption.capture(py::error_already_set(), "analysis run");
                    }
                    lock.lock();
                }
                lock.unlock();
                worker.join();
                if (shared->failure) std::rethrow_exception(shared->failure);
            } else {
                code = analysis();
            }
        }
    } catch (...) {
        interruption.end();
        throw;
    }
    interruption.end();
    return code;
}

}  // namespace tarvolen_python
