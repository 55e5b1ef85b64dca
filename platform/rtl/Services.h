// A replaceable service: the one place where a narrow interface to the
// system (shut-down, event log, alternate data streams, ...) is looked up.
//
// TService<T> owns the default implementation, a T that calls the system,
// and points to the one in use. Set installs another (a test's double) and
// returns the previously installed one, nullptr when the default was in use;
// Set(nullptr) restores the default. So a scope that installs a double saves
// what Set returns and hands it back to Set when it ends.
//
// Threads: the copy threads call some services from worker threads. Get and
// Set are atomic, so a worker always sees either the old or the new
// service, never a torn pointer. Set does not wait for calls already under
// way: install and remove a service only while no other thread uses it
// (tests do so between runs), and keep it alive until it has been replaced.
//
// An instance is a namespace-scope object in the service's source file,
// constant-initialised (constinit), so it is usable during the start-up of
// other static objects.
#pragma once
#include <atomic>

template <class T>
class TService {
 public:
  constexpr TService() = default;
  TService(const TService&) = delete;
  TService& operator=(const TService&) = delete;

  // The installed service, else the default.
  T& Get() {
    T* installed = FInstalled.load(std::memory_order_acquire);
    return installed ? *installed : FDefault;
  }
  // Installs Service (nullptr: the default); returns the previously
  // installed one (nullptr: it was the default).
  T* Set(T* Service) {
    if (Service == &FDefault) Service = nullptr;
    return FInstalled.exchange(Service, std::memory_order_acq_rel);
  }

 private:
  T FDefault;
  std::atomic<T*> FInstalled{nullptr};
};
