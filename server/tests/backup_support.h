// What the backup suites share: signing a real account in through the outbox, writing rows
// over REST with its token, and reading a data folder's tables straight from its cluster.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "backend_process.h"

namespace pennix::testing {

struct SignedIn {
  std::string id, access;
};

httplib::Headers rest_headers(const std::string& token,
                              std::vector<std::pair<std::string, std::string>> extra = {});

// Signs `email` in with a magic link read from the backend's outbox.
SignedIn sign_in(const BackendProcess& backend, const std::string& email);

// The superuser's connection to a data folder's cluster, over its socket.
std::string folder_conninfo(const std::string& data_dir);

// Every row of every table of the project's schemas, as text, sorted: table → rows.
std::map<std::string, std::vector<std::string>> all_rows(const std::string& conninfo);

// A fresh temporary folder (removed by the caller).
std::string temporary_folder(const std::string& stem);

// The whole text of a file; empty when it cannot be read.
std::string read_text(const std::string& path);

}  // namespace pennix::testing
