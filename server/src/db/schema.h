// The exposed part of the live schema (tables and views of `public`, their columns and primary
// keys), read from the catalogue. REST requests name tables and columns only through it.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "db/pg.h"

namespace pennix::db {

struct TableInfo {
  std::string name;
  std::vector<std::string> columns;          // in table order
  std::map<std::string, std::string> types;  // column → type name
  std::vector<std::string> primary_key;
  bool has_column(const std::string& c) const { return types.count(c) > 0; }
};

class SchemaCache {
 public:
  void load(Connection& conn);
  std::shared_ptr<const TableInfo> table(const std::string& name) const;

 private:
  mutable std::mutex mu_;
  std::map<std::string, std::shared_ptr<const TableInfo>> tables_;
};

}  // namespace pennix::db
