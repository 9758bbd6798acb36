/*
 * Serves the load jobs of the wave players on one shared thread. Submit marks a job and wakes Run,
 * which goes through the registered jobs under the mutex and lets Serve answer those marked
 * REQUESTED. A job therefore has to be registered before it is submitted, and must stay alive
 * until Unregister returns.
 */
#include "modules/wave/WaveFileLoader.h"

#include <algorithm>

namespace tw {

WaveFileLoader& WaveFileLoader::Instance() {
  static WaveFileLoader loader;
  return loader;
}

WaveFileLoader::WaveFileLoader() { sem_init(&m_wake, 0, 0); }

WaveFileLoader::~WaveFileLoader() {
  if (m_thread.joinable()) {
    m_quit.store(true);
    sem_post(&m_wake);
    m_thread.join();
  }
  sem_destroy(&m_wake);
}

void WaveFileLoader::Register(WaveLoadJob* job) {
  std::thread finished;
  {
    std::lock_guard<std::mutex> lock(m_jobsMutex);
    if (std::find(m_jobs.begin(), m_jobs.end(), job) != m_jobs.end()) return;
    m_jobs.push_back(job);
    if (m_jobs.size() == 1) {
      // A thread that was told to quit (the last job went) but not yet
      // joined is replaced.
      if (m_thread.joinable()) finished = std::move(m_thread);
      m_quit.store(false);
      m_thread = std::thread([this] { Run(); });
    }
  }
  // Joined after the mutex is released, because the old thread may still be waiting for that mutex
  // in Run.
  if (finished.joinable()) finished.join();
}

void WaveFileLoader::Unregister(WaveLoadJob* job) {
  std::thread finished;
  {
    // Taking the mutex waits for a load of this job in progress.
    std::lock_guard<std::mutex> lock(m_jobsMutex);
    auto it = std::find(m_jobs.begin(), m_jobs.end(), job);
    if (it == m_jobs.end()) return;
    m_jobs.erase(it);
    if (m_jobs.empty()) {
      m_quit.store(true);
      sem_post(&m_wake);
      finished = std::move(m_thread);
    }
  }
  if (finished.joinable()) finished.join();
}

void WaveFileLoader::Submit(WaveLoadJob* job) {
  // The release store publishes the filled request; the loader's acquire load in Run pairs with
  // it.
  job->state.store(WaveLoadJob::REQUESTED, std::memory_order_release);
  sem_post(&m_wake);
}

void WaveFileLoader::Run() {
  for (;;) {
    // A wait cut short by a signal is simply repeated.
    while (sem_wait(&m_wake) != 0) {
    }
    if (m_quit.load()) return;
    std::lock_guard<std::mutex> lock(m_jobsMutex);
    for (WaveLoadJob* job : m_jobs)
      if (job->state.load(std::memory_order_acquire) == WaveLoadJob::REQUESTED) Serve(job);
  }
}

void WaveFileLoader::Serve(WaveLoadJob* job) {
  // Freed before any load, so a player that finds the job DONE also finds this slot empty and can
  // put its old data there.
  job->retired.reset();
  if (!job->load) {
    job->state.store(WaveLoadJob::IDLE, std::memory_order_release);
    return;
  }
  try {
    if (job->nameTooLong) {
      job->result = WaveLoadResult();
      job->result.error = LE_CANT_OPEN;
    } else {
      job->result = LoadWave(job->master, job->name);
    }
  } catch (const std::exception&) {
    // Out of memory for the data: the file cannot be played.
    job->result = WaveLoadResult();
    job->result.error = LE_CANT_OPEN;
  }
  job->state.store(WaveLoadJob::DONE, std::memory_order_release);
}

}  // namespace tw
