#pragma once
// Ground shared by the fuzz targets: the simulated PC without adapters
// installed as the process's machine, with its console kept off standard
// output, and a private directory for the files a target writes or its
// input names, so that they stay out of the caller's way (in memory, under
// /dev/shm, where the system has it). Set up once per process by the first
// call; the directory goes when the process ends.

#include <filesystem>

#include "sim/machine/SimMachine.h"

namespace velmoran_fuzz {

class FuzzGround {
 public:
  // The process's ground, made on first use.
  static FuzzGround& Get();
  ~FuzzGround();
  FuzzGround(const FuzzGround&) = delete;
  FuzzGround& operator=(const FuzzGround&) = delete;

  // Makes the ground's directory the working directory for its lifetime
  // (libFuzzer reads and writes its corpus by the caller's paths, so the
  // change lasts only while one input runs).
  class Inside {
   public:
    Inside();
    ~Inside();
    Inside(const Inside&) = delete;
    Inside& operator=(const Inside&) = delete;

   private:
    std::filesystem::path previous_;
  };

  sim::SimMachine& machine() { return *machine_; }
  const std::filesystem::path& directory() const { return directory_; }

 private:
  FuzzGround();

  sim::SimMachine* machine_;
  std::filesystem::path directory_;
};

}  // namespace velmoran_fuzz
