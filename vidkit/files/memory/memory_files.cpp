/*
 * Keeps a table of named in-memory files behind the FileOps callbacks, so code written against
 * FileOps can run without a disk and be inspected afterwards. The constructor puts this object
 * into the table as the callbacks' context, so open, erase and rename reach the file map through
 * it. Each handle from open owns its own position but shares its File with the map and with other
 * handles. Tests seed files with put, run the code, then read back bytes, times, call counters and
 * open_handles. Writes stop short at the capacity.
 */
#include "vidkit/files/memory/memory_files.h"

#include <algorithm>
#include <cstring>

namespace vidkit {

// The ops table carries this as its context, so the table is only good while this object lives at
// this address.
MemoryFiles::MemoryFiles()
    : ops_{this, open, close, read, write, seek, size, commit, get_write_time, set_times, erase, rename} {}

// Replaces any file of that name with a new File whose times are all zero; handles already open
// keep the old File.
void MemoryFiles::put(const std::string& name, std::vector<uint8_t> bytes) {
  auto file = std::make_shared<File>();
  file->bytes = std::move(bytes);
  files_[name] = file;
}

std::vector<uint8_t> MemoryFiles::bytes(const std::string& name) const {
  auto found = files_.find(name);
  return found == files_.end() ? std::vector<uint8_t>{} : found->second->bytes;
}

// Missing files report 0, like a file whose times were never set. write never changes the times;
// only set_times does.
uint64_t MemoryFiles::write_time(const std::string& name) const {
  auto found = files_.find(name);
  return found == files_.end() ? 0 : found->second->write_time;
}
uint64_t MemoryFiles::access_time(const std::string& name) const {
  auto found = files_.find(name);
  return found == files_.end() ? 0 : found->second->access_time;
}
uint64_t MemoryFiles::creation_time(const std::string& name) const {
  auto found = files_.find(name);
  return found == files_.end() ? 0 : found->second->creation_time;
}

uint64_t MemoryFiles::position(FileHandle file) { return static_cast<Handle*>(file)->position; }

// Creating an existing file reuses its File and empties it, so handles already open on it see the
// bytes vanish but keep their times.
FileHandle MemoryFiles::open(void* context, const char* name, FileOpenKind kind) {
  auto* self = static_cast<MemoryFiles*>(context);
  ++self->calls.opens;
  auto found = self->files_.find(name);
  bool creating = kind == FileOpenKind::kCreate || kind == FileOpenKind::kCreateSharedRead;
  std::shared_ptr<File> file;
  if (creating) {
    file = found == self->files_.end() ? std::make_shared<File>() : found->second;
    file->bytes.clear();
    self->files_[name] = file;
  } else {
    // Opening a missing file for reading or read-write fails, and no handle is counted.
    if (found == self->files_.end()) return kNoFile;
    file = found->second;
  }
  ++self->open_handles_;
  // Only kReadOnly handles refuse writes; every other kind is writable.
  return new Handle{self, file, 0, kind != FileOpenKind::kReadOnly};
}

// The handle must come from open on a MemoryFiles; its owner's count goes down before the handle
// is freed.
void MemoryFiles::close(FileHandle file) {
  auto* handle = static_cast<Handle*>(file);
  --handle->owner->open_handles_;
  delete handle;
}

uint32_t MemoryFiles::read(FileHandle file, void* destination, uint32_t count) {
  auto* handle = static_cast<Handle*>(file);
  ++handle->owner->calls.reads;
  const std::vector<uint8_t>& bytes = handle->file->bytes;
  // A position at or past the end, which seek allows, reads nothing.
  if (handle->position >= bytes.size()) return 0;
  uint32_t got = static_cast<uint32_t>(std::min<uint64_t>(count, bytes.size() - handle->position));
  std::memcpy(destination, bytes.data() + handle->position, got);
  handle->position += got;
  return got;
}

uint32_t MemoryFiles::write(FileHandle file, const void* source, uint32_t count) {
  auto* handle = static_cast<Handle*>(file);
  ++handle->owner->calls.writes;
  if (!handle->writable) return 0;
  uint64_t capacity = handle->owner->capacity_;
  if (handle->position >= capacity) return 0;
  // With capacity 100, position 98 and count 10, put is 2 and the write comes up short.
  uint32_t put = static_cast<uint32_t>(std::min<uint64_t>(count, capacity - handle->position));
  std::vector<uint8_t>& bytes = handle->file->bytes;
  // Writing past the end fills the gap with zeros: size 10, position 20, 4 bytes gives size 24
  // with bytes 10 to 19 zero.
  if (bytes.size() < handle->position + put) bytes.resize(handle->position + put);
  if (put) std::memcpy(bytes.data() + handle->position, source, put);
  handle->position += put;
  return put;
}

bool MemoryFiles::seek(FileHandle file, uint64_t position) {
  auto* handle = static_cast<Handle*>(file);
  ++handle->owner->calls.seeks;
  // Same limit as the POSIX back end, so a seek test behaves alike on both.
  if (position > uint64_t(INT64_MAX)) return false;
  handle->position = position;
  return true;
}

bool MemoryFiles::size(FileHandle file, uint64_t* size) {
  auto* handle = static_cast<Handle*>(file);
  ++handle->owner->calls.sizes;
  *size = handle->file->bytes.size();
  return true;
}

bool MemoryFiles::commit(FileHandle file) {
  ++static_cast<Handle*>(file)->owner->calls.commits;
  return true;
}

bool MemoryFiles::get_write_time(FileHandle file, uint64_t* time) {
  *time = static_cast<Handle*>(file)->file->write_time;
  return true;
}

bool MemoryFiles::set_times(FileHandle file, uint64_t time) {
  File& target = *static_cast<Handle*>(file)->file;
  target.creation_time = target.access_time = target.write_time = time;
  return true;
}

FileNameResult MemoryFiles::erase(void* context, const char* name) {
  auto* self = static_cast<MemoryFiles*>(context);
  // Open handles keep their File alive, so they go on working on the detached file after erase.
  return self->files_.erase(name) ? kNameDone : kNameMissing;
}

FileNameResult MemoryFiles::rename(void* context, const char* new_name, const char* existing_name) {
  auto* self = static_cast<MemoryFiles*>(context);
  auto found = self->files_.find(existing_name);
  if (found == self->files_.end()) return kNameMissing;
  // A missing source is checked first, so it wins over an existing target. The target is never
  // replaced.
  if (self->files_.count(new_name)) return kNameFailed;
  auto file = found->second;
  self->files_.erase(found);
  self->files_[new_name] = file;
  return kNameDone;
}

}  // namespace vidkit
