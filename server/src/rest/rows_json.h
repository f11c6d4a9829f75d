// JSON text for result rows, written directly from PostgreSQL's text output: the same JSON
// that json_agg gives for these column types, without the database doing the formatting.
// Used for large reads; any other column type makes the caller fall back to json_agg.
#pragma once

#include <libpq-fe.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pennix::rest {

// Number: digits as they are (text when not a JSON number: NaN, Infinity); String: escaped
// text; Plain: text whose output form never holds a character JSON escapes (uuid, date), copied
// as it is; Timestamptz: ISO 8601 with a full offset; Json: as it is; TextArray: one-dimensional
// text[] as an array of strings.
enum class JsonKind { Number, Bool, String, Plain, Timestamptz, Json, TextArray };

// The kind for a catalogue type name (format_type), or nullopt when not handled here.
std::optional<JsonKind> json_kind_for(const std::string& type_name);

struct OutputColumn {
  std::string name;  // key in the JSON object
  JsonKind kind;
};

// Builds the JSON array as rows arrive: whole results, the one-row results of a query read row
// by row, or the text rows of COPY … TO STDOUT.
class RowsJsonWriter {
 public:
  explicit RowsJsonWriter(const std::vector<OutputColumn>& columns);
  // Appends every row of `result` (whose columns are `columns`, in order). False when a value
  // has a shape not handled here; the writer is then not to be used further.
  bool append(const PGresult* result);
  // Appends one row as COPY … TO STDOUT writes it in text form (tab-separated, \N for NULL,
  // backslash escapes); false as for append.
  bool append_copy_row(const char* line, std::size_t n);
  long long rows() const { return rows_; }
  // The JSON array of every row appended.
  std::string finish();

 private:
  // Where to write up to n more bytes, in one piece. The text is kept in pieces that never
  // move once written, so a large answer is copied once (by finish), not at every growth.
  char* room(std::size_t n);
  char* end() { return piece_.data.get() + piece_.used; }
  bool append_value(JsonKind kind, const char* v, std::size_t n);
  bool append_field(std::size_t column, const char* v, std::size_t n, bool null);
  void open_row();
  void close_row();

  struct Piece {
    std::unique_ptr<char[]> data;  // not initialised: only the written part is read
    std::size_t size = 0, used = 0;
  };
  std::vector<OutputColumn> columns_;
  std::vector<std::string> prefixes_;  // ,"name": (the first column's opens the object)
  std::vector<Piece> full_;            // pieces written before the current one
  Piece piece_;
  std::size_t full_bytes_ = 0;
  std::string scratch_;  // a COPY value with its escapes undone
  long long rows_ = 0;
};

}  // namespace pennix::rest
