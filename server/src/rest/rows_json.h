// JSON text for result rows, written directly from PostgreSQL's text output: the same JSON
// that json_agg gives for these column types, without the database doing the formatting.
// Used for large reads; any other column type makes the caller fall back to json_agg.
#pragma once

#include <libpq-fe.h>

#include <optional>
#include <string>
#include <vector>

namespace pennix::rest {

enum class JsonKind { Number, Bool, String, Timestamptz, Json, TextArray };

// The kind for a catalogue type name (format_type), or nullopt when not handled here.
std::optional<JsonKind> json_kind_for(const std::string& type_name);

struct OutputColumn {
  std::string name;  // key in the JSON object
  JsonKind kind;
};

// A JSON array of objects, one per row; nullopt when a value has a shape not handled here.
std::optional<std::string> rows_to_json(const PGresult* result,
                                        const std::vector<OutputColumn>& columns);

}  // namespace pennix::rest
