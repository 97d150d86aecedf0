// SPDX-License-Identifier: LGPL-2.1-or-later
#include "bench/bench_process.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

// fork, not posix_spawn: a child that shares the benchmark's memory until it
// starts the command (vfork) inherits the benchmark's peak resident size as
// its own, so every command would report at least the largest movie the
// benchmark ever held. A forked child starts from its own pages.
Run spawnAndMeasure(std::vector<std::string> arguments, int cpu) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    std::exit(1);
  }
  if (pid == 0) {
    if (cpu >= 0) {
      cpu_set_t set;
      CPU_ZERO(&set);
      CPU_SET(cpu, &set);
      if (sched_setaffinity(0, sizeof set, &set) != 0) _exit(126);
    }
    const int nothing = open("/dev/null", O_WRONLY);
    if (nothing < 0 || dup2(nothing, STDOUT_FILENO) < 0) _exit(126);
    execvp(argv[0], argv.data());
    std::fprintf(stderr, "cannot start %s\n", argv[0]);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0]);
    std::exit(1);
  }
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
  return {elapsed.count(), usage.ru_maxrss / 1024.0, seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

namespace {

bool madeBefore(const std::string& path) { return std::ifstream(path).good(); }

}  // namespace

void makeOnce(const std::string& path, const std::string& command) {
  if (madeBefore(path)) return;
  std::fprintf(stderr, "making %s\n", path.c_str());
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "cannot make %s\n", path.c_str());
    std::exit(1);
  }
}

void writeOnce(const std::string& path, const std::function<std::vector<uint8_t>()>& make) {
  if (madeBefore(path)) return;
  std::fprintf(stderr, "making %s\n", path.c_str());
  const std::vector<uint8_t> bytes = make();
  std::ofstream file(path, std::ios::binary);
  if (!file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()))) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    file.close();
    std::remove(path.c_str());  // so that the next run does not take it as made
    std::exit(1);
  }
}
