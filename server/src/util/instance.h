// One backend per port and per data folder: a probe for a port another socket listens on, and
// an advisory lock on the data folder that ends with the process, however it ends.
#pragma once

#include <memory>
#include <string>

namespace pennix::util {

// Whether another socket already listens on host:port (or the address cannot be bound).
bool port_taken(const std::string& host, int port);

class DataFolderLock {
 public:
  // Takes DIR/backend.lock without waiting; null when another process holds it.
  static std::unique_ptr<DataFolderLock> take(const std::string& data_dir);
  ~DataFolderLock();
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

 private:
  explicit DataFolderLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace pennix::util
