// A file table in memory, for tests and fuzz targets: files by name, handles with their own
// file pointer, counters of the system calls the bit file makes, and a capacity past which
// writes come up short.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vidkit/util/file_ops.h"

namespace vidkit {

class MemoryFiles {
 public:
  struct Calls {
    uint32_t opens = 0, reads = 0, writes = 0, seeks = 0, sizes = 0, commits = 0;
  };

  MemoryFiles();
  MemoryFiles(const MemoryFiles&) = delete;
  MemoryFiles& operator=(const MemoryFiles&) = delete;

  const FileOps& ops() const { return ops_; }

  void put(const std::string& name, std::vector<uint8_t> bytes);
  bool exists(const std::string& name) const { return files_.count(name) != 0; }
  // The bytes of a file; empty when there is no such file.
  std::vector<uint8_t> bytes(const std::string& name) const;
  uint64_t write_time(const std::string& name) const;
  uint64_t access_time(const std::string& name) const;
  uint64_t creation_time(const std::string& name) const;

  // Files never grow past this many bytes: writes beyond it are short.
  void set_capacity(uint64_t bytes) { capacity_ = bytes; }
  // Where a handle's file pointer stands.
  static uint64_t position(FileHandle file);
  size_t open_handles() const { return open_handles_; }
  Calls calls;

 private:
  struct File {
    std::vector<uint8_t> bytes;
    uint64_t creation_time = 0, access_time = 0, write_time = 0;
  };
  struct Handle {
    MemoryFiles* owner;
    std::shared_ptr<File> file;
    uint64_t position;
    bool writable;
  };

  static FileHandle open(void* context, const char* name, FileOpenKind kind);
  static void close(FileHandle file);
  static uint32_t read(FileHandle file, void* destination, uint32_t count);
  static uint32_t write(FileHandle file, const void* source, uint32_t count);
  static bool seek(FileHandle file, uint64_t position);
  static bool size(FileHandle file, uint64_t* size);
  static bool commit(FileHandle file);
  static bool get_write_time(FileHandle file, uint64_t* time);
  static bool set_times(FileHandle file, uint64_t time);
  static FileNameResult erase(void* context, const char* name);
  static FileNameResult rename(void* context, const char* new_name, const char* existing_name);

  std::map<std::string, std::shared_ptr<File>> files_;
  uint64_t capacity_ = uint64_t{1} << 32;
  size_t open_handles_ = 0;
  FileOps ops_;
};

}  // namespace vidkit
